#pragma once
// A TCP server on 127.0.0.1 that writes scripted bytes as soon as a client connects, without
// reading anything, then closes: for what a real HTTP server never sends (headers cut off, an
// answer in plain text to a TLS handshake).
#include <atomic>
#include <string>
#include <thread>

#include "util/asio.h"

namespace tirvane_test {

class RawTcpServer {
 public:
  explicit RawTcpServer(std::string bytes)
      : bytes_(std::move(bytes)), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  ~RawTcpServer() {
    stopping_ = true;
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

 private:
  void serve() {
    while (!stopping_) {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stopping_) break;
      boost::asio::write(socket, boost::asio::buffer(bytes_), ec);
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }
  }

  std::string bytes_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace tirvane_test
