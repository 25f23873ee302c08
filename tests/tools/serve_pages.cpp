// Serves the embedded pages over HTTP on 127.0.0.1 exactly as the web views get them, so page
// tests in a browser load them under the real content security policy. Prints its base URL as the
// first line of standard output and runs until SIGTERM or SIGINT, or until standard input closes.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <csignal>
#include <iostream>
#include <string_view>

#include "app/assets.h"
#include "util/asio.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using namespace std::chrono_literals;

http::response<http::string_body> answer(const http::request<http::string_body>& request) {
  if (request.method() != http::verb::get) {
    http::response<http::string_body> refused{http::status::method_not_allowed, request.version()};
    refused.set(http::field::allow, "GET");
    return refused;
  }
  auto target = request.target();
  auto served = tirvane_lib::app::serve(std::string_view(target.data(), target.size()));
  http::response<http::string_body> response{static_cast<http::status>(served.status),
                                             request.version()};
  for (const auto& [name, value] : served.headers) response.set(name, value);
  response.body() = std::move(served.body);
  return response;
}

asio::awaitable<void> serve_connection(beast::tcp_stream stream) {
  beast::flat_buffer buffer;
  for (;;) {
    beast::error_code error;
    http::request<http::string_body> request;
    stream.expires_after(30s);
    co_await http::async_read(stream, buffer, request,
                              asio::redirect_error(asio::use_awaitable, error));
    if (error) break;  // closed, timed out or malformed: nothing more to answer
    auto response = answer(request);
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
    if (error || !response.keep_alive()) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> accept_all(tcp::acceptor& acceptor) {
  for (;;) {
    beast::error_code error;
    tcp::socket socket =
        co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
    if (error == asio::error::operation_aborted) co_return;
    if (error) continue;
    asio::co_spawn(acceptor.get_executor(), serve_connection(beast::tcp_stream(std::move(socket))),
                   asio::detached);
  }
}

// Standard input closing means whoever started us is gone.
asio::awaitable<void> watch_stdin(asio::posix::stream_descriptor& input, asio::io_context& io) {
  char discard[256];
  beast::error_code error;
  while (!error) {
    co_await input.async_read_some(asio::buffer(discard),
                                   asio::redirect_error(asio::use_awaitable, error));
  }
  io.stop();
}

}  // namespace

int main() {
  asio::io_context io;
  tcp::acceptor acceptor(io);
  // Opened close-on-exec, as every listening socket of ours.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    std::cerr << "serve_pages: cannot open a socket\n";
    return 1;
  }
  acceptor.assign(tcp::v4(), listener);
  acceptor.bind({asio::ip::make_address_v4("127.0.0.1"), 0});
  acceptor.listen();

  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const beast::error_code&, int) { io.stop(); });

  // Only a pipe or a terminal tells that whoever started us is gone; any other input (a file,
  // /dev/null) leaves the signals to end the server.
  asio::posix::stream_descriptor input(io);
  struct stat in {};
  const bool watchable = ::fstat(STDIN_FILENO, &in) == 0 && (S_ISFIFO(in.st_mode) ||
                                                              S_ISSOCK(in.st_mode) ||
                                                              ::isatty(STDIN_FILENO));
  if (int fd = watchable ? ::dup(STDIN_FILENO) : -1; fd >= 0) {
    beast::error_code error;
    input.assign(fd, error);
    if (error) {
      ::close(fd);
    } else {
      asio::co_spawn(io, watch_stdin(input, io), asio::detached);
    }
  }

  asio::co_spawn(io, accept_all(acceptor), asio::detached);
  // Only now, with the signals caught, may whoever started us rely on the address.
  std::cout << "http://127.0.0.1:" << acceptor.local_endpoint().port() << std::endl;
  io.run();
  return 0;
}
