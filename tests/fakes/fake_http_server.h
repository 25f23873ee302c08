#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 with a port chosen by the system: one connection
// at a time, each answered by the handler and closed. It records every request head.
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/asio.h"

namespace tirvane_test {

struct FakeAnswer {
  std::string raw;     // the whole response, head and body
  bool stall = false;  // answer nothing; wait for the client to give up
};

inline std::string http_answer(int status, std::string_view reason, std::string_view body,
                               std::string_view extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(extra_headers) + "Connection: close\r\n\r\n" + std::string(body);
}

class FakeHttpServer {
 public:
  using Handler = std::function<FakeAnswer(const std::string& target, const std::string& head)>;

  explicit FakeHttpServer(Handler handler)
      : handler_(std::move(handler)),
        acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeHttpServer() {
    stopping_ = true;
    // Wakes the accept with a connection of our own.
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket poke(io_);
    poke.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }

  std::string base() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  std::vector<std::string> heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
  }

 private:
  void serve() {
    while (!stopping_) {
      boost::asio::ip::tcp::socket socket(io_);
      boost::system::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec || stopping_) break;
      std::string head;
      boost::asio::read_until(socket, boost::asio::dynamic_buffer(head), "\r\n\r\n", ec);
      if (ec) continue;
      head.resize(head.find("\r\n\r\n") + 4);
      {
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
      }
      const auto first_space = head.find(' ');
      const auto target =
          head.substr(first_space + 1, head.find(' ', first_space + 1) - first_space - 1);
      const FakeAnswer answer = handler_(target, head);
      if (answer.stall) {
        char byte;
        socket.read_some(boost::asio::buffer(&byte, 1), ec);  // until the client closes
        continue;
      }
      boost::asio::write(socket, boost::asio::buffer(answer.raw), ec);
      socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }
  }

  Handler handler_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace tirvane_test
