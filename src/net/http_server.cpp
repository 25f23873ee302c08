#include "net/http_server.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/beast/core.hpp>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "net/listener.h"

namespace tirvane_lib::net {
namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::awaitable;
using asio::use_awaitable;
using Strand = asio::strand<asio::io_context::executor_type>;

namespace {

std::string os_error(int error) {
  return fmt::format("{} (os error {})", std::strerror(error), error);
}

}  // namespace

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
  State(asio::io_context& io, tcp::acceptor l, Handlers h, ServerOptions o)
      : io(io),
        strand(asio::make_strand(io)),
        listener(std::move(l)),
        handlers(std::move(h)),
        options(o) {}

  asio::io_context& io;
  Strand strand;  // the listener's
  tcp::acceptor listener;
  Handlers handlers;
  ServerOptions options;
  std::atomic<bool> done{false};

  // One open connection; `busy` from a request's header to the end of its answer.
  struct Connection {
    explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
    beast::tcp_stream stream;
    bool busy = false;                                 // under `mutex`
    std::chrono::steady_clock::time_point idle_since;  // under `mutex`
  };

  std::mutex mutex;
  bool stopping = false;
  std::set<std::shared_ptr<Connection>> connections;

  awaitable<void> accept_loop();
  awaitable<void> session(std::shared_ptr<Connection> connection, tcp::endpoint peer);
  // Takes a named response: g++ 12 destroys temporaries in a co_await expression twice.
  awaitable<void> answer(beast::tcp_stream& stream, unsigned version, bool keep_alive,
                         const Response& response, bool head = false);
  awaitable<bool> send_file(beast::tcp_stream& stream, const FileBody& file);
  awaitable<ssize_t> read_chunk(const FileBody& file, std::uint64_t offset, char* data,
                                std::size_t size);
  void set_busy(Connection& connection, bool busy);
  // Under `mutex`, with the cap reached: closes the longest-idle connection, if any is idle.
  bool evict_idle();
  static void cut(const std::shared_ptr<Connection>& connection);
  void stop();
};

FileBody::~FileBody() {
  if (fd >= 0) ::close(fd);
}

Result<tcp::acceptor> bind_listener(asio::io_context& io, const tcp::endpoint& endpoint) {
  const int family = endpoint.protocol().family();
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) return fail(os_error(errno));
  const int on = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, endpoint.data(), socklen_t(endpoint.size())) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(os_error(error));
  }
  set_listener_no_inherit(fd);
  tcp::acceptor acceptor(io);
  boost::system::error_code ec;
  acceptor.assign(endpoint.protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    return fail(ec.message());
  }
  return acceptor;
}

std::shared_ptr<HttpServer> HttpServer::start(asio::io_context& io, tcp::acceptor listener,
                                              Handlers handlers, ServerOptions options) {
  boost::system::error_code ec;
  const auto port = listener.local_endpoint(ec).port();
  auto state = std::make_shared<State>(io, std::move(listener), std::move(handlers), options);
  asio::co_spawn(state->strand, state->accept_loop(), asio::detached);
  return std::shared_ptr<HttpServer>(new HttpServer(state, port));
}

HttpServer::~HttpServer() { stop(); }
void HttpServer::stop() { state_->stop(); }
bool HttpServer::stopped() const { return state_->done.load(); }

void HttpServer::stop_when_answered(std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  const auto answering = [&] {
    std::lock_guard lock(state_->mutex);
    return std::ranges::any_of(state_->connections, [](const auto& c) { return c->busy; });
  };
  while (answering() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  stop();
  // The listener closes on its strand: wait for it, so that the port is shut on return.
  const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!stopped() && std::chrono::steady_clock::now() < closing)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpServer::State::cut(const std::shared_ptr<Connection>& connection) {
  asio::post(connection->stream.get_executor(), [connection] {
    boost::system::error_code ec;
    connection->stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    connection->stream.socket().close(ec);
  });
}

void HttpServer::State::stop() {
  std::set<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(mutex);
    if (stopping) return;
    stopping = true;
    open = connections;
  }
  asio::post(strand, [self = shared_from_this()] {
    boost::system::error_code ec;
    self->listener.close(ec);
  });
  for (const auto& connection : open) cut(connection);
}

void HttpServer::State::set_busy(Connection& connection, bool busy) {
  std::lock_guard lock(mutex);
  connection.busy = busy;
  if (!busy) connection.idle_since = std::chrono::steady_clock::now();
}

bool HttpServer::State::evict_idle() {
  std::shared_ptr<Connection> oldest;
  for (const auto& connection : connections) {
    if (connection->busy) continue;
    if (!oldest || connection->idle_since < oldest->idle_since) oldest = connection;
  }
  if (!oldest) return false;
  // Gone from the count at once; its session ends on the cut.
  connections.erase(oldest);
  cut(oldest);
  return true;
}

awaitable<void> HttpServer::State::accept_loop() {
  auto self = shared_from_this();
  const int fd = listener.native_handle();
  for (;;) {
    boost::system::error_code ec;
    co_await listener.async_wait(tcp::acceptor::wait_read, asio::redirect_error(use_awaitable, ec));
    if (ec || !listener.is_open()) break;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // accept4 so that the connection is close-on-exec from its first moment.
    const int client =
        ::accept4(fd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
        continue;
      // Out of descriptors and the like: back off briefly instead of spinning.
      asio::steady_timer pause(strand, std::chrono::milliseconds(100));
      co_await pause.async_wait(asio::redirect_error(use_awaitable, ec));
      continue;
    }
    auto connection_strand = asio::make_strand(io);
    tcp::socket socket(connection_strand);
    const auto protocol = address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4();
    socket.assign(protocol, client, ec);
    if (ec) {
      ::close(client);
      continue;
    }
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    const tcp::endpoint local = socket.local_endpoint(ec);
    if (ec || (handlers.accept_peer && !handlers.accept_peer(local, peer))) continue;
    auto connection = std::make_shared<Connection>(std::move(socket));
    connection->idle_since = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex);
      if (stopping) break;
      // Slow or idle clients give way to a new one; busy answers are never cut for it.
      if (options.max_connections != 0 && connections.size() >= options.max_connections &&
          !evict_idle()) {
        continue;
      }
      connections.insert(connection);
    }
    asio::co_spawn(connection_strand, session(connection, peer), asio::detached);
  }
  done = true;
}

awaitable<void> HttpServer::State::answer(beast::tcp_stream& stream, unsigned version,
                                          bool keep_alive, const Response& response, bool head) {
  bool stopped_now;
  {
    std::lock_guard lock(mutex);
    stopped_now = stopping;
  }
  keep_alive = keep_alive && !response.close && !stopped_now;
  boost::system::error_code ec;
  stream.expires_after(options.io_timeout);
  if (!head && !response.file) {
    http::response<http::string_body> out{response.status, version};
    if (!response.content_type.empty()) out.set(http::field::content_type, response.content_type);
    for (const auto& [field, value] : response.headers) out.set(field, value);
    out.body() = response.body;
    out.keep_alive(keep_alive);
    out.prepare_payload();
    co_await http::async_write(stream, out, asio::redirect_error(use_awaitable, ec));
    co_return;
  }
  // The header alone, with the length of the body it stands for.
  http::response<http::empty_body> out{response.status, version};
  if (!response.content_type.empty()) out.set(http::field::content_type, response.content_type);
  for (const auto& [field, value] : response.headers) out.set(field, value);
  out.keep_alive(keep_alive);
  out.content_length(response.file ? response.file->size : response.body.size());
  http::response_serializer<http::empty_body> serializer(out);
  co_await http::async_write_header(stream, serializer, asio::redirect_error(use_awaitable, ec));
  if (ec || head || !response.file) co_return;
  if (!co_await send_file(stream, *response.file)) {
    // The length is promised: a short or failed read can only end the connection.
    stream.socket().close(ec);
  }
}

awaitable<ssize_t> HttpServer::State::read_chunk(const FileBody& file, std::uint64_t offset,
                                                char* data, std::size_t size) {
  const auto read = [&file, offset, data, size] {
    ssize_t n;
    do {
      n = ::pread(file.fd, data, size, off_t(offset));
    } while (n < 0 && errno == EINTR);
    return n;
  };
  if (!options.run_blocking) co_return read();
  auto executor = co_await asio::this_coro::executor;
  auto initiate = [this, read, executor](auto handler) {
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    options.run_blocking([read, executor, shared] {
      const ssize_t n = read();
      asio::post(executor, [shared, n]() mutable { std::move (*shared)(n); });
    });
  };
  // Named, not temporaries: g++ 12 destroys temporaries in a co_await expression twice.
  auto reading =
      asio::async_initiate<decltype(use_awaitable), void(ssize_t)>(std::move(initiate),
                                                                   use_awaitable);
  const ssize_t n = co_await std::move(reading);
  co_return n;
}

awaitable<bool> HttpServer::State::send_file(beast::tcp_stream& stream, const FileBody& file) {
  constexpr std::size_t kChunk = 1024 * 1024;
  std::vector<char> buffer(kChunk);
  for (std::uint64_t sent = 0; sent < file.size;) {
    const std::size_t want = std::size_t(std::min<std::uint64_t>(kChunk, file.size - sent));
    const ssize_t n = co_await read_chunk(file, sent, buffer.data(), want);
    if (n <= 0) co_return false;
    boost::system::error_code ec;
    stream.expires_after(options.io_timeout);
    co_await asio::async_write(stream, asio::buffer(buffer.data(), std::size_t(n)),
                               asio::redirect_error(use_awaitable, ec));
    if (ec) co_return false;
    sent += std::uint64_t(n);
  }
  co_return true;
}

awaitable<void> HttpServer::State::session(std::shared_ptr<Connection> connection,
                                           tcp::endpoint peer) {
  auto self = shared_from_this();
  beast::tcp_stream* stream = &connection->stream;
  beast::flat_buffer buffer;
  for (;;) {
    boost::system::error_code ec;
    http::request_parser<http::empty_body> head;
    head.header_limit(options.header_limit);
    // The limit depends on the route, known only once the header is in; checked below.
    head.body_limit(std::numeric_limits<std::uint64_t>::max());
    stream->expires_after(options.io_timeout);
    co_await http::async_read_header(*stream, buffer, head,
                                     asio::redirect_error(use_awaitable, ec));
    if (ec) {
      if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
          ec != asio::error::operation_aborted && ec != asio::error::connection_reset &&
          ec != asio::error::bad_descriptor) {
        const Response bad{http::status::bad_request, {}, {}, true};
        co_await answer(*stream, 11, false, bad);
      }
      break;
    }
    set_busy(*connection, true);
    const RequestHeader& header = head.get().base();
    const unsigned version = header.version();
    Admission admission = handlers.admit(header, peer);
    if (admission.refusal) {
      co_await answer(*stream, version, false, *admission.refusal);
      break;
    }
    const Response too_large{http::status::payload_too_large, std::string(kBodyTooLarge),
                             "text/plain; charset=utf-8", true};
    // A declared length is checked here; a chunked body is counted while it is read.
    if (const auto declared = head.content_length(); declared && *declared > admission.body_limit) {
      co_await answer(*stream, version, false, too_large);
      break;
    }
    if (beast::iequals(header[http::field::expect], "100-continue")) {
      http::response<http::empty_body> go_on{http::status::continue_, version};
      stream->expires_after(options.io_timeout);
      co_await http::async_write(*stream, go_on, asio::redirect_error(use_awaitable, ec));
      if (ec) break;
    }
    http::request_parser<http::string_body> full(std::move(head));
    full.body_limit(admission.body_limit);
    stream->expires_after(options.io_timeout);
    co_await http::async_read(*stream, buffer, full, asio::redirect_error(use_awaitable, ec));
    if (ec == http::error::body_limit) {
      co_await answer(*stream, version, false, too_large);
      break;
    }
    if (ec) break;
    auto request = full.release();
    const bool keep_alive = request.keep_alive();
    const bool is_head = request.method() == http::verb::head;
    Response response = handlers.handle(request.base(), std::move(request.body()), peer);
    const bool close = !keep_alive || response.close;
    co_await answer(*stream, version, keep_alive, response, is_head);
    response.file.reset();  // the file closes as soon as it is sent
    if (close || !stream->socket().is_open()) break;
    set_busy(*connection, false);
  }
  // Closing with unread bytes (a refused body) would reset the connection and could discard
  // our answer before the client reads it: end our side, then drain briefly.
  boost::system::error_code ec;
  stream->socket().shutdown(tcp::socket::shutdown_send, ec);
  stream->expires_after(std::chrono::seconds(1));
  char scratch[16384];
  for (std::size_t drained = 0; !ec && drained < 1024 * 1024;) {
    drained += co_await stream->async_read_some(asio::buffer(scratch),
                                                asio::redirect_error(use_awaitable, ec));
  }
  stream->socket().close(ec);
  std::lock_guard lock(mutex);
  connections.erase(connection);
}

}  // namespace tirvane_lib::net
