#pragma once
// A small HTTP/1.1 server for the program's local endpoints. Each request's header is read
// first and shown to `admit`, which may refuse it before a byte of its body is read (so a
// refused request never costs its body) and sets the body limit for the rest. Listeners and
// accepted connections are close-on-exec; every read and write has a time limit; a handler that
// throws ends its request with 500, and every connection's socket is closed however it ends.
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/asio.h"
#include "util/result.h"

namespace tirvane_lib::net {

namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

using RequestHeader = http::request_header<>;

// An open file sent as a body, in chunks, without holding it in memory.
struct FileBody {
  FileBody(int fd, std::uint64_t size) : fd(fd), size(size) {}
  ~FileBody();
  FileBody(const FileBody&) = delete;
  FileBody& operator=(const FileBody&) = delete;
  int fd;              // owned; read with pread from offset 0
  std::uint64_t size;  // the Content-Length; a file that ends early cuts the connection
};

struct Response {
  http::status status = http::status::ok;
  std::string body;  // empty with an empty content type: the status alone
  std::string content_type;
  bool close = false;  // end the connection after this answer
  // Further header fields, in order.
  std::vector<std::pair<std::string, std::string>> headers = {};
  // When set, the body is this file instead of `body`.
  std::shared_ptr<FileBody> file = nullptr;
};

struct Admission {
  std::optional<Response> refusal;  // answered at once, the body unread, the connection closed
  std::size_t body_limit = 65536;   // a longer body is answered 413
};

struct Handlers {
  // Before anything is read from a new connection; false closes it. Empty: every peer.
  std::function<bool(const tcp::endpoint& local, const tcp::endpoint& peer)> accept_peer;
  // After the header; required.
  std::function<Admission(const RequestHeader&, const tcp::endpoint& peer)> admit;
  // After the whole body; required. Runs on a runtime worker. A HEAD request is answered
  // with the header of the response, its body left out.
  std::function<Response(const RequestHeader&, std::string body, const tcp::endpoint& peer)> handle;
};

struct ServerOptions {
  std::chrono::milliseconds io_timeout{10'000};  // per read of a header or body, per write
  std::uint32_t header_limit = 16 * 1024;
  // At most this many open connections (0: no cap). A connection over the cap closes the one
  // that has waited longest for a request; with every connection busy answering, it is closed.
  std::size_t max_connections = 0;
  // Where file bodies are read, off the runtime's workers; empty: in place.
  std::function<void(std::function<void()>)> run_blocking;
};

// The text of a 413 answer: what the body reader reports.
inline constexpr std::string_view kBodyTooLarge =
    "Failed to buffer the request body: length limit exceeded";

// The framing of one request, fed its bytes as they come: the header through the HTTP parser,
// then the body by its declared length or as chunks. Both are read strictly, so that no request
// ends where a differently reading peer or proxy would not end it: a transfer coding other than
// chunked, a length beside a coding, bad chunk sizes and bare line feeds are all refused.
// Pure, so that tests and the fuzzer can drive it without sockets.
class RequestReader {
 public:
  enum class Stage {
    header,  // reading the header
    headed,  // the header is in: admit it, then start_body()
    body,    // reading the body
    done,    // the whole request is in
    failed,  // answer failure(), then close
    ended,   // the peer ended before a request began
  };

  explicit RequestReader(std::uint32_t header_limit);

  // Takes what it can of `bytes` and says how much it took; the rest must be offered again with
  // more behind it. Stops after the header, and after the request (the rest is the next one's).
  std::size_t feed(std::string_view bytes);
  // The peer sends no more.
  void end();
  // Once headed: reads a body of at most `limit` bytes.
  void start_body(std::size_t limit);

  Stage stage() const { return stage_; }
  const RequestHeader& header() const { return parser_.get().base(); }
  bool keep_alive() const { return parser_.keep_alive(); }
  std::string take_body() { return std::move(body_); }
  const Response& failure() const { return failure_; }

 private:
  enum class Part { length, size_line, data, data_end, trailer };
  void fail(Response answer);
  void fail_with(http::status status);
  void check_framing();
  std::size_t feed_body(std::string_view bytes);
  // A whole line at the front of `bytes`, without its CRLF; none while it is still coming.
  std::optional<std::string_view> line(std::string_view bytes, std::size_t limit);
  void chunk_size(std::string_view line);

  http::request_parser<http::empty_body> parser_;
  std::uint32_t header_limit_;
  Stage stage_ = Stage::header;
  bool seen_bytes_ = false;
  std::size_t header_bytes_ = 0;  // taken by the parser so far
  bool chunked_ = false;
  std::uint64_t length_ = 0;  // declared, or of the chunk being read
  std::uint64_t room_ = 0;    // body bytes still allowed
  std::size_t trailer_bytes_ = 0;
  Part part_ = Part::length;
  std::string body_;
  Response failure_;
};

// A listening socket on `endpoint`, close-on-exec from birth, with SO_REUSEADDR (so a restart
// can bind while old connections linger in TIME_WAIT) and never SO_REUSEPORT (which would let
// another process share the port). Error: the system's text, "… (os error N)".
Result<tcp::acceptor> bind_listener(boost::asio::io_context& io, const tcp::endpoint& endpoint);

class HttpServer {
 public:
  // Serves `listener` on `io`'s threads until stop() or destruction.
  static std::shared_ptr<HttpServer> start(boost::asio::io_context& io, tcp::acceptor listener,
                                           Handlers handlers, ServerOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Closes the listener and every open connection, idle or answering; returns at once.
  void stop();
  // Whether the listener has stopped accepting (after stop(), or when it failed for good).
  bool stopped() const;

  struct State;

 private:
  explicit HttpServer(std::shared_ptr<State> state, std::uint16_t port)
      : state_(std::move(state)), port_(port) {}
  std::shared_ptr<State> state_;
  std::uint16_t port_;
};

}  // namespace tirvane_lib::net
