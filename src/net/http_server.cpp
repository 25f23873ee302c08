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

#include "log/log.h"
#include "net/listener.h"

namespace tirvane_lib::net {
namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::awaitable;
using asio::use_awaitable;
using Strand = asio::strand<asio::io_context::executor_type>;

namespace {

constexpr std::string_view kTarget = "tirvane_lib::net::http_server";

std::string os_error(int error) {
  return fmt::format("{} (os error {})", std::strerror(error), error);
}

std::string_view sv(boost::beast::string_view v) { return {v.data(), v.size()}; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

Response too_large() {
  return {http::status::payload_too_large, std::string(kBodyTooLarge), "text/plain; charset=utf-8",
          true};
}

// Longest chunk-size line, extensions and all; real clients send a few hex digits.
constexpr std::size_t kChunkLineLimit = 1024;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

RequestReader::RequestReader(std::uint32_t header_limit) : header_limit_(header_limit) {
  // The parser counts its limit from where each part of the header starts, so how the bytes
  // arrive would change what passes; feed() holds the header to the limit instead.
  parser_.header_limit(std::numeric_limits<std::uint32_t>::max());
  // The limit depends on the route, known only once the header is in; the body is ours to read.
  parser_.body_limit(std::numeric_limits<std::uint64_t>::max());
}

void RequestReader::fail(Response answer) {
  failure_ = std::move(answer);
  failure_.close = true;
  stage_ = Stage::failed;
}

void RequestReader::fail_with(http::status status) { fail({status, {}, {}, true}); }

std::size_t RequestReader::feed(std::string_view bytes) {
  if (stage_ == Stage::body) return feed_body(bytes);
  if (stage_ != Stage::header) return 0;
  seen_bytes_ = seen_bytes_ || !bytes.empty();
  // The whole header, from the request line to its blank line, fits in the limit.
  const std::string_view allowed = bytes.substr(0, header_limit_ - header_bytes_);
  boost::system::error_code ec;
  const std::size_t used = parser_.put(asio::buffer(allowed.data(), allowed.size()), ec);
  header_bytes_ += used;
  // Wanting more with more in hand than the limit allows is a header too long.
  if (ec && (ec != http::error::need_more || allowed.size() < bytes.size())) {
    fail_with(http::status::bad_request);
  } else if (parser_.is_header_done()) {
    check_framing();
  }
  return used;
}

// How the body is delimited, refusing every header that two readers could read two ways.
void RequestReader::check_framing() {
  const RequestHeader& head = header();
  std::vector<std::string_view> codings;
  const auto fields = head.equal_range(http::field::transfer_encoding);
  for (auto field = fields.first; field != fields.second; ++field) {
    std::string_view list = sv(field->value());
    while (!list.empty()) {
      const auto comma = list.find(',');
      const std::string_view item = list.substr(0, comma);
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      // A coding's parameters do not change which coding it is.
      if (const auto name = trim(item.substr(0, item.find(';'))); !name.empty()) {
        codings.push_back(name);
      }
    }
  }
  if (head.count(http::field::transfer_encoding) == 0) {
    length_ = parser_.content_length().value_or(0);
    stage_ = Stage::headed;
    return;
  }
  const auto is_chunked = [](std::string_view c) {
    return boost::beast::iequals(boost::beast::string_view(c.data(), c.size()), "chunked");
  };
  // A length beside a coding, or a coding in HTTP/1.0, is how requests are smuggled; chunked
  // must come last and once, or the body has no knowable end.
  if (head.version() < 11 || head.count(http::field::content_length) != 0 || codings.empty() ||
      !is_chunked(codings.back()) ||
      std::count_if(codings.begin(), codings.end(), is_chunked) != 1) {
    return fail_with(http::status::bad_request);
  }
  if (codings.size() != 1) return fail_with(http::status::not_implemented);
  chunked_ = true;
  stage_ = Stage::headed;
}

void RequestReader::start_body(std::size_t limit) {
  if (stage_ != Stage::headed) return;
  room_ = limit;
  if (chunked_) {
    part_ = Part::size_line;
  } else if (length_ > limit) {
    return fail(too_large());
  } else if (length_ == 0) {
    stage_ = Stage::done;
    return;
  }
  stage_ = Stage::body;
}

void RequestReader::end() {
  if (stage_ == Stage::header && !seen_bytes_) {
    stage_ = Stage::ended;
  } else if (stage_ == Stage::header || stage_ == Stage::headed || stage_ == Stage::body) {
    fail_with(http::status::bad_request);  // cut short
  }
}

std::optional<std::string_view> RequestReader::line(std::string_view bytes, std::size_t limit) {
  const std::string_view window = bytes.substr(0, limit + 2);
  const auto lf = window.find('\n');
  const auto cr = window.find('\r');
  // A CR must end its line and a line feed needs its CR: refused at once, not waited out.
  const bool stray_cr =
      cr != std::string_view::npos && cr + 1 < window.size() && window[cr + 1] != '\n';
  const bool bare_lf = lf != std::string_view::npos && (lf == 0 || window[lf - 1] != '\r');
  if (stray_cr || bare_lf || (lf == std::string_view::npos && window.size() == limit + 2)) {
    fail_with(http::status::bad_request);
    return std::nullopt;
  }
  if (lf == std::string_view::npos) return std::nullopt;
  return window.substr(0, lf - 1);
}

void RequestReader::chunk_size(std::string_view text) {
  std::uint64_t size = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && hex_digit(text[digits]) >= 0; ++digits) {
    if (size > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
      return fail_with(http::status::bad_request);
    }
    size = (size << 4) | std::uint64_t(hex_digit(text[digits]));
  }
  // After the size only extensions may follow, which are ignored.
  const std::string_view rest = trim(text.substr(digits));
  const bool printable = std::all_of(rest.begin(), rest.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b != 0x7F);
  });
  if (digits == 0 || !printable || (!rest.empty() && rest.front() != ';')) {
    return fail_with(http::status::bad_request);
  }
  if (size > room_) return fail(too_large());
  room_ -= size;
  length_ = size;
  part_ = size == 0 ? Part::trailer : Part::data;
}

std::size_t RequestReader::feed_body(std::string_view bytes) {
  std::size_t used = 0;
  while (stage_ == Stage::body) {
    const std::string_view rest = bytes.substr(used);
    switch (part_) {
      case Part::length:
      case Part::data: {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(length_, rest.size()));
        body_.append(rest.substr(0, n));
        used += n;
        length_ -= n;
        if (length_ != 0) return used;
        if (part_ == Part::length) {
          stage_ = Stage::done;
        } else {
          part_ = Part::data_end;
        }
        break;
      }
      case Part::data_end:
        if (rest.size() < 2) {
          if (!rest.empty() && rest[0] != '\r') fail_with(http::status::bad_request);
          return used;
        }
        if (!rest.starts_with("\r\n")) {
          fail_with(http::status::bad_request);
          return used;
        }
        used += 2;
        part_ = Part::size_line;
        break;
      case Part::size_line: {
        const auto text = line(rest, kChunkLineLimit);
        if (!text) return used;
        used += text->size() + 2;
        chunk_size(*text);
        break;
      }
      case Part::trailer: {
        // Trailer fields are read and dropped, within the header's limit; an empty line ends.
        const auto text =
            line(rest, header_limit_ - std::min<std::size_t>(header_limit_, trailer_bytes_));
        if (!text) return used;
        used += text->size() + 2;
        trailer_bytes_ += text->size() + 2;
        if (text->empty()) {
          stage_ = Stage::done;
        } else if (text->find(':') == std::string_view::npos || text->front() == ':' ||
                   text->front() == ' ' || text->front() == '\t') {
          fail_with(http::status::bad_request);
        }
        break;
      }
    }
  }
  return used;
}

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
  bool accepted(const tcp::endpoint& local, const tcp::endpoint& peer);
  awaitable<void> session(std::shared_ptr<Connection> connection, tcp::endpoint peer);
  awaitable<void> serve(Connection& connection, const tcp::endpoint& peer);
  // Feeds `reader` from the connection until it leaves `stage`; false when the connection
  // broke or stalled first, which ends it without an answer.
  awaitable<bool> read_past(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                            RequestReader& reader, RequestReader::Stage stage);
  Response handler_failed();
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

bool HttpServer::State::accepted(const tcp::endpoint& local, const tcp::endpoint& peer) {
  if (!handlers.accept_peer) return true;
  try {
    return handlers.accept_peer(local, peer);
  } catch (...) {
    // The loop must go on accepting; this one peer is turned away.
    logging::error(kTarget, "a connection check failed; the connection was closed");
    return false;
  }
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
    if (ec || !accepted(local, peer)) continue;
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
  auto reading = asio::async_initiate<decltype(use_awaitable), void(ssize_t)>(std::move(initiate),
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

awaitable<bool> HttpServer::State::read_past(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                             RequestReader& reader, RequestReader::Stage stage) {
  constexpr std::size_t kReadSize = 16384;
  // One time limit for the whole header or body, so a trickle of bytes cannot hold it open.
  stream.expires_after(options.io_timeout);
  for (;;) {
    const auto data = buffer.data();
    buffer.consume(reader.feed({static_cast<const char*>(data.data()), data.size()}));
    if (reader.stage() != stage) co_return true;
    boost::system::error_code ec;
    const std::size_t n = co_await stream.async_read_some(buffer.prepare(kReadSize),
                                                          asio::redirect_error(use_awaitable, ec));
    buffer.commit(n);
    if (ec == asio::error::eof) {
      reader.end();
      co_return true;
    }
    if (ec) co_return false;
  }
}

// A handler that throws ends its request, never the connection's bookkeeping. What it threw
// is not logged: its text may quote the request.
Response HttpServer::State::handler_failed() {
  logging::error(kTarget, "a request handler failed; answered 500");
  return {http::status::internal_server_error, {}, {}, true};
}

awaitable<void> HttpServer::State::serve(Connection& connection, const tcp::endpoint& peer) {
  using Stage = RequestReader::Stage;
  beast::tcp_stream& stream = connection.stream;
  beast::flat_buffer buffer;
  for (;;) {
    RequestReader reader(options.header_limit);
    if (!co_await read_past(stream, buffer, reader, Stage::header)) co_return;
    if (reader.stage() == Stage::ended) co_return;
    set_busy(connection, true);
    if (reader.stage() == Stage::failed) {
      co_await answer(stream, 11, false, reader.failure());
      co_return;
    }
    const RequestHeader& header = reader.header();
    const unsigned version = header.version();
    Admission admission;
    try {
      admission = handlers.admit(header, peer);
    } catch (...) {
      admission.refusal = handler_failed();
    }
    if (admission.refusal) {
      co_await answer(stream, version, false, *admission.refusal);
      co_return;
    }
    reader.start_body(admission.body_limit);
    if (reader.stage() == Stage::body) {
      if (beast::iequals(header[http::field::expect], "100-continue")) {
        http::response<http::empty_body> go_on{http::status::continue_, version};
        boost::system::error_code ec;
        stream.expires_after(options.io_timeout);
        co_await http::async_write(stream, go_on, asio::redirect_error(use_awaitable, ec));
        if (ec) co_return;
      }
      if (!co_await read_past(stream, buffer, reader, Stage::body)) co_return;
    }
    if (reader.stage() == Stage::failed) {
      co_await answer(stream, version, false, reader.failure());
      co_return;
    }
    const bool keep_alive = reader.keep_alive();
    const bool is_head = header.method() == http::verb::head;
    Response response;
    try {
      response = handlers.handle(header, reader.take_body(), peer);
    } catch (...) {
      response = handler_failed();
    }
    const bool close = !keep_alive || response.close;
    co_await answer(stream, version, keep_alive, response, is_head);
    response.file.reset();  // the file closes as soon as it is sent
    if (close || !stream.socket().is_open()) co_return;
    set_busy(connection, false);
  }
}

awaitable<void> HttpServer::State::session(std::shared_ptr<Connection> connection,
                                           tcp::endpoint peer) {
  auto self = shared_from_this();
  // However the session ends, even by an exception, its socket closes and it leaves the set.
  struct Release {
    State& state;
    std::shared_ptr<Connection> connection;
    ~Release() {
      boost::system::error_code ec;
      connection->stream.socket().close(ec);
      std::lock_guard lock(state.mutex);
      state.connections.erase(connection);
    }
  } release{*this, connection};
  try {
    co_await serve(*connection, peer);
  } catch (...) {
    // Out of memory and the like: this connection ends here.
  }
  // Closing with unread bytes (a refused body) would reset the connection and could discard
  // our answer before the client reads it: end our side, then drain briefly.
  beast::tcp_stream& stream = connection->stream;
  boost::system::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.expires_after(std::chrono::seconds(1));
  char scratch[16384];
  for (std::size_t drained = 0; !ec && drained < 1024 * 1024;) {
    drained += co_await stream.async_read_some(asio::buffer(scratch),
                                               asio::redirect_error(use_awaitable, ec));
  }
}

}  // namespace tirvane_lib::net
