// The server's framing over raw sockets: how a request's body is delimited, what is refused and
// with which status, and that no request hides inside another's body; handlers that throw; and
// that every connection's descriptor is given back.
#include "net/http_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support.h"

namespace {

using namespace tirvane_lib;
using namespace tirvane_test;
namespace asio = boost::asio;
using testing::HasSubstr;

// A server on a port of the system's choosing whose handler answers with the body it read and
// counts the requests it saw; bodies up to 64 bytes. A body of "throw" makes the handler throw.
class Server {
 public:
  // The listener is bound before the thread starts, so `port()` is usable as soon as the
  // constructor returns, and a client may connect before the loop is running.
  explicit Server(net::ServerOptions options = {}) {
    net::Handlers handlers;
    handlers.admit = [](const net::RequestHeader&, const net::tcp::endpoint&) {
      return net::Admission{std::nullopt, 64};
    };
    handlers.handle = [this](const net::RequestHeader& header, std::string body,
                             const net::tcp::endpoint&) {
      // Handlers run on the server's thread while the test thread calls `targets()`, hence the
      // lock. The target is recorded before the throw, so a request whose handler fails is counted
      // too.
      std::lock_guard lock(mutex_);
      targets_.emplace_back(header.target());
      if (body == "throw") throw std::runtime_error("the handler failed");
      return net::Response{net::http::status::ok, body, "text/plain", false};
    };
    auto listener = net::bind_listener(io_, {asio::ip::address_v4::loopback(), 0});
    server_ = net::HttpServer::start(io_, std::move(*listener), std::move(handlers), options);
    thread_ = std::thread([this] { io_.run(); });
  }
  // The thread must be joined before the members go: it runs `io_`, and the handler uses the mutex
  // and the list. A `std::thread` destroyed while still joinable would also end the process.
  ~Server() {
    server_->stop();
    work_.reset();
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return server_->port(); }
  // Returns a copy made under the lock, so a test can inspect it while the server keeps running.
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  asio::io_context io_;
  // Keeps `io_.run()` from returning while no connection is pending. It needs `io_` to be built
  // first, so the order of these two members matters.
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::shared_ptr<net::HttpServer> server_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
};

// Leaves the header open: a case adds its own fields and then the blank line that ends it.
constexpr std::string_view kHead = "POST /a HTTP/1.1\r\nHost: localhost\r\n";

// Takes what follows the first blank line. An answer without one gives an empty string, which
// looks the same as an empty body.
std::string body_of(std::string_view answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string_view::npos ? "" : std::string(answer.substr(end + 4));
}

TEST(HttpServer, FramingTable) {
  // A request that must stay a body, never be served: seeing it served means smuggling.
  const std::string hidden = "GET /hidden HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n";
  const std::string h(kHead);
  struct Case {
    std::string name, request;
    int status;
    std::string body;  // what the handler read, for 200
  };
  // Conflicting or malformed framing gets 400, a coding list that ends in chunked but also names
  // gzip 501, and a size beyond the 64-byte limit 413. Size 10000000000000005 is 2^64 + 5 in hex;
  // cut to 64 bits it would read as 5 and fit "hello". FFFFFFFFFFFFFFFF still fits 64 bits, so it
  // is valid but too large. In "coding and length" the length is 65, covering the 5 bytes of the
  // empty chunked body and the 60 of `hidden`: read by length, `hidden` is body, but read by
  // chunks it is a second request.
  const std::vector<Case> cases = {
      {"length", h + "Content-Length: 5\r\n\r\nhello", 200, "hello"},
      {"no body", h + "\r\n", 200, ""},
      {"equal lengths", h + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
      {"two lengths", h + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", 400, ""},
      {"a length list", h + "Content-Length: 5, 6\r\n\r\nhello!", 400, ""},
      {"chunked", h + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1;ext=1\r\n!\r\n0\r\n\r\n",
       200, "hello!"},
      {"chunked, upper case", h + "Transfer-Encoding: CHUNKED\r\n\r\n1\r\nA\r\n0\r\n\r\n", 200,
       "A"},
      {"trailer fields", h + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\nX-T: 1\r\n\r\n", 200,
       "x"},
      {"chunked then gzip",
       h + "Transfer-Encoding: chunked, gzip\r\nContent-Length: 0\r\n\r\n" + hidden, 400, ""},
      {"chunked then gzip, no length", h + "Transfer-Encoding: chunked, gzip\r\n\r\n" + hidden, 400,
       ""},
      {"an unknown coding alone", h + "Transfer-Encoding: x-mine\r\n\r\n" + hidden, 400, ""},
      {"gzip then chunked", h + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + hidden, 501,
       ""},
      {"gzip then chunked, two fields",
       h + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden, 501,
       ""},
      {"chunked twice", h + "Transfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n" + hidden, 400,
       ""},
      {"coding and length",
       h + "Transfer-Encoding: chunked\r\nContent-Length: " + std::to_string(hidden.size() + 5) +
           "\r\n\r\n0\r\n\r\n" + hidden,
       400, ""},
      {"length and coding",
       h + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden, 400, ""},
      {"a coding in HTTP/1.0",
       "POST /a HTTP/1.0\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
           hidden,
       400, ""},
      {"size not hex", h + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", 400, ""},
      {"negative size", h + "Transfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n0\r\n\r\n", 400, ""},
      {"size with junk", h + "Transfer-Encoding: chunked\r\n\r\n5 x\r\nhello\r\n0\r\n\r\n", 400,
       ""},
      {"overflowing size",
       h + "Transfer-Encoding: chunked\r\n\r\n10000000000000005\r\nhello\r\n0\r\n\r\n", 400, ""},
      {"size over the limit", h + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\nhello\r\n",
       413, ""},
      {"bare LF after the size", h + "Transfer-Encoding: chunked\r\n\r\n5\nhello\n0\n\n", 400, ""},
      {"bare CR after the size", h + "Transfer-Encoding: chunked\r\n\r\n5\rhello", 400, ""},
      {"no CRLF after the data", h + "Transfer-Encoding: chunked\r\n\r\n5\r\nhelloX0\r\n\r\n", 400,
       ""},
      {"bare LF in the trailer", h + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\n\n", 400, ""},
  };
  for (const auto& c : cases) {
    // A new server for each case, so `targets()` holds only what this case's request led to.
    Server server;
    // A refused request's client keeps its side open: the refusal must come at once, not after
    // a time-out. The others end theirs, so that the kept-alive connection closes.
    const auto started = std::chrono::steady_clock::now();
    const std::string answer = raw_exchange(server.port(), c.request, c.status == 200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(status_of(answer), c.status) << c.name << "\n" << answer;
    if (c.status == 200) {
      EXPECT_EQ(body_of(answer), c.body) << c.name;
      // Exactly one entry: leftover bytes taken for a second request would add another.
      EXPECT_THAT(server.targets(), testing::ElementsAre("/a")) << c.name;
    } else {
      // The refusal comes before the handler runs, and the connection closes because the start of
      // a next request can no longer be told.
      EXPECT_THAT(server.targets(), testing::IsEmpty()) << c.name;
      EXPECT_THAT(answer, HasSubstr("Connection: close\r\n")) << c.name;
    }
  }
}

TEST(HttpServer, CutShortRequestsGetABadRequest) {
  const std::string h(kHead);
  // The requests stop at different points: 3 bytes into a body of 5, inside a chunk, after a whole
  // chunk but before the zero-size one, and within the header. None may reach the handler with a
  // partial body.
  for (const std::string request :
       {h + "Content-Length: 5\r\n\r\nhel", h + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel",
        h + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
        std::string("POST /a HTTP/1.1\r\nHost: loc")}) {
    Server server;
    EXPECT_EQ(status_of(raw_exchange(server.port(), request)), 400) << request;
    EXPECT_THAT(server.targets(), testing::IsEmpty());
  }
  Server server;
  EXPECT_EQ(raw_exchange(server.port(), ""), "");  // a connection that asked for nothing
}

TEST(HttpServer, AThrowingHandlerAnswers500AndTheServerGoesOn) {
  Server server;
  const std::string h(kHead);
  const std::string bad = h + "Content-Length: 5\r\n\r\nthrow";
  const std::string good = h + "Content-Length: 2\r\n\r\nok";
  // Both requests travel on one connection. The second is valid, yet must go unserved because the
  // first one's failure closes the connection.
  const std::string answer = raw_exchange(server.port(), bad + good, false);
  EXPECT_EQ(status_of(answer), 500);
  EXPECT_THAT(answer, HasSubstr("Connection: close\r\n"));
  // The exception's text stays inside the server and is not sent to the client.
  EXPECT_THAT(answer, testing::Not(HasSubstr("the handler failed")));
  EXPECT_EQ(server.targets().size(), 1u);  // the connection ended with the failed request
  // A new connection to the same server still works, so the exception did not end the thread
  // running the loop.
  EXPECT_EQ(body_of(raw_exchange(server.port(), good)), "ok");
}

TEST(HttpServer, EveryConnectionGivesItsDescriptorBack) {
  // A short limit, because the last request of the burst leaves its header unfinished and would
  // otherwise hold its connection for the default time.
  Server server(net::ServerOptions{.io_timeout = std::chrono::milliseconds(300)});
  const std::string h(kHead);
  // Covers different ways for a connection to end: a throwing handler, refused framing, a body of
  // 99 bytes over the limit of 64, a normal answer, bytes that are no request, and a stall.
  const std::vector<std::string> burst = {
      h + "Content-Length: 5\r\n\r\nthrow",
      h + "Transfer-Encoding: chunked, gzip\r\n\r\n",
      h + "Transfer-Encoding: chunked\r\n\r\n5\nhello",
      h + "Content-Length: 99\r\n\r\n",
      h + "Content-Length: 2\r\n\r\nok",
      "\x16\x03\x01 not HTTP at all",
      h,  // stalls until the time limit
  };
  // Counted with the server already running, so its own descriptors are part of the baseline.
  const std::size_t before = open_descriptors();
  for (int round = 0; round < 4; ++round) {
    // Even rounds pass true and odd rounds false as the last argument, so the seven requests run
    // both ways, 28 exchanges in all.
    for (const auto& request : burst) (void)raw_exchange(server.port(), request, round % 2 == 0);
  }
  // Connections end a moment after their answer, once the peer has gone.
  std::size_t after = 0;
  // Polls for up to 5 seconds, 50 times 100 ms, and stops as soon as the count is back. A leaked
  // descriptor keeps the counts apart until the tries run out.
  for (int i = 0; i < 50 && (after = open_descriptors()) != before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(body_of(raw_exchange(server.port(), h + "Content-Length: 2\r\n\r\nok")), "ok");
}

// Any split of the bytes gives the same reading as all of them at once.
TEST(RequestReader, ReadsTheSameHoweverTheBytesArrive) {
  using Stage = net::RequestReader::Stage;
  // Two chunks, "hello" and ", w", the second with an extension, then a trailer field and the
  // start of another request. Those last bytes show whether the reader stops exactly at the end of
  // its own message.
  const std::string request = std::string(kHead) +
                              "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;x=y\r\n, w\r\n"
                              "0\r\nX-T: 1\r\n\r\nGET /next HTTP/1.1\r\n";
  // Step 1 puts a break between any two bytes, including inside CRLF pairs and chunk sizes; the
  // last step delivers the whole text at once.
  for (const std::size_t step : {std::size_t(1), std::size_t(2), std::size_t(7), request.size()}) {
    net::RequestReader reader(16 * 1024);
    std::string pending;
    for (std::size_t at = 0; at < request.size(); at += step) {
      pending += request.substr(at, step);
      // Keeps feeding without new input, as one piece may hold the header and the body together.
      // Once the header is complete, `start_body` has to set the body limit before reading goes
      // on. The loop ends when nothing was consumed or the reader is in a stage other than the
      // body.
      for (;;) {
        const std::size_t used = reader.feed(pending);
        pending.erase(0, used);
        if (reader.stage() == Stage::headed) {
          reader.start_body(64);
        } else if (used == 0 || reader.stage() != Stage::body) {
          break;
        }
      }
    }
    EXPECT_EQ(reader.stage(), Stage::done) << step;
    EXPECT_EQ(reader.take_body(), "hello, w") << step;
    // `feed` is still called after the message is done when the steps are small, and it must then
    // consume nothing, or part of the next request would be lost.
    EXPECT_EQ(pending, "GET /next HTTP/1.1\r\n") << step;
  }
}

// The header limit holds for the whole header, however its bytes arrive: the parser alone
// counted it from where each part starts.
TEST(RequestReader, TheHeaderLimitIsTheWholeHeadersHoweverItArrives) {
  using Stage = net::RequestReader::Stage;
  const std::string start = "GET / HTTP/1.1\r\nX-Pad: ";
  // Builds a header of exactly `size` bytes, counting the closing four. With the 23 bytes of
  // `start`, 1024 leaves 997 letters of padding; a size below 27 would wrap the subtraction.
  const auto header_of = [&](std::size_t size) {
    return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
  };
  // One size on the limit and one a byte over it, so an off-by-one in either direction fails.
  for (const std::size_t size : {std::size_t(1024), std::size_t(1025)}) {
    const std::string header = header_of(size);
    for (const std::size_t step : {std::size_t(1), std::size_t(20), header.size()}) {
      net::RequestReader reader(1024);
      std::string pending;
      // Stops as soon as the reader leaves the header stage, whether it finished or failed, so a
      // reader that has failed is not fed again.
      for (std::size_t at = 0; at < header.size() && reader.stage() == Stage::header; at += step) {
        pending += header.substr(at, step);
        // Bytes that were not consumed stay in `pending` and are offered again together with the
        // next piece.
        pending.erase(0, reader.feed(pending));
      }
      EXPECT_EQ(reader.stage(), size <= 1024 ? Stage::headed : Stage::failed)
          << size << " by " << step;
    }
  }
}

}  // namespace
