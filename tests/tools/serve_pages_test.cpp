/*
 * Starts the real serve_pages binary as a child on two pipes, talks to it over HTTP and checks how
 * it ends. Server owns the child and both pipe ends: the first line read from its output gives the
 * port, get() sends one request to that port on an io_context of its own, and the exit is observed
 * by polling waitpid. The order matters, since nothing may connect or signal before that first
 * line has arrived. Waits are bounded by kDeadline, so a hanging server fails a test instead of
 * blocking the run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "util/asio.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 20s;

// serve_pages on pipes; killed on destruction if it is still running.
class Server {
 public:
  Server() {
    int to_child[2], from_child[2];
    // Close-on-exec keeps the child from inheriting the parent's ends. If it held the write end of
    // its own standard input, closing ours would never give it end of file. The dup2 actions below
    // clear the flag on descriptors 0 and 1 alone.
    EXPECT_EQ(::pipe2(to_child, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(from_child, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(SERVE_PAGES_BINARY), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, SERVE_PAGES_BINARY, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_ = to_child[1];
    stdout_ = from_child[0];
  }
  ~Server() {
    if (stdin_ >= 0) ::close(stdin_);
    ::close(stdout_);
    // exit_status() comes first so that a child already reaped is not signalled, as its pid may by
    // then belong to another process. The pid_ > 0 test matters too, because kill with -1
    // addresses every process we may signal.
    if (pid_ > 0 && !exit_status()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The first line of output, or "" when none came in time.
  std::string first_line() {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    char c;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fd{stdout_, POLLIN, 0};
      // Waits in slices of 100 ms so that the loop condition is checked again even when the child
      // stays silent.
      if (::poll(&fd, 1, 100) <= 0) continue;
      // One byte at a time, so nothing after the newline is consumed. End of file or a read error
      // returns what has been gathered so far.
      if (::read(stdout_, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
    return "";
  }

  void close_stdin() {
    ::close(stdin_);
    // Marks the end as closed, or the destructor would close the same number again, possibly one
    // reused since.
    stdin_ = -1;
  }
  void signal(int number) { ::kill(pid_, number); }

  // The exit status once the process has ended, polled up to the deadline.
  std::optional<int> wait_for_exit() {
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto status = exit_status()) return status;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

 private:
  // Returns the raw wait status, to be read with WIFEXITED and WEXITSTATUS, or nullopt while the
  // child runs. The status is kept because a child can be reaped only once and a later waitpid
  // would fail.
  std::optional<int> exit_status() {
    if (reaped_) return reaped_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = status;
    return reaped_;
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::optional<int> reaped_;
};

http::response<http::string_body> get(unsigned short port, std::string target) {
  asio::io_context io;
  // The lambda is held in a local because the coroutine reaches its captures through it, so it
  // must outlive io.run().
  auto fetch = [&]() -> asio::awaitable<http::response<http::string_body>> {
    beast::tcp_stream stream(io);
    // Set once, so connecting, writing and reading share the one deadline.
    stream.expires_after(kDeadline);
    co_await stream.async_connect({asio::ip::make_address_v4("127.0.0.1"), port},
                                  asio::use_awaitable);
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    co_await http::async_write(stream, request, asio::use_awaitable);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    co_await http::async_read(stream, buffer, response, asio::use_awaitable);
    co_return response;
  };
  auto response = asio::co_spawn(io, fetch(), asio::use_future);
  // Must run before response.get(), which would otherwise wait forever on this same thread. An
  // exception thrown in the coroutine travels through the future and is rethrown there.
  io.run();
  return response.get();
}

std::string field(const http::response<http::string_body>& response, std::string_view name) {
  auto value = response[beast::string_view(name.data(), name.size())];
  return std::string(value.data(), value.size());
}

}  // namespace

TEST(ServePages, AnswersWithTheServedPagesAndEndsWhenStdinCloses) {
  Server server;
  std::string url = server.first_line();
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  auto port = static_cast<unsigned short>(std::stoi(url.substr(url.rfind(':') + 1)));

  auto page = get(port, "/control-center");
  EXPECT_EQ(page.result(), http::status::ok);
  EXPECT_EQ(field(page, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(field(page, "Content-Security-Policy").starts_with("default-src 'self'; "));
  EXPECT_NE(page.body().find("<style nonce=\""), std::string::npos);

  auto missing = get(port, "/assets/missing.js");
  EXPECT_EQ(missing.result(), http::status::not_found);

  server.close_stdin();
  auto status = server.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(ServePages, EndsOnSigterm) {
  Server server;
  // The line is printed after the signal handlers are in place. A SIGTERM sent earlier could kill
  // the process by default, and WIFEXITED would then be false.
  ASSERT_FALSE(server.first_line().empty());
  server.signal(SIGTERM);
  auto status = server.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}
