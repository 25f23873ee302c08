// The loopback endpoint over real sockets: the guard, the routes, the body limits, the peer
// check, the refusal log and the bind loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "commands/claude_activity.h"
#include "commands/claude_settings.h"
#include "fakes/fake_app.h"
#include "net/local_guard.h"
#include "net/peer_user.h"
#include "support.h"

namespace {

using namespace tirvane_lib;
using namespace tirvane_test;
using testing::HasSubstr;
namespace fs = std::filesystem;
namespace asio = boost::asio;

// The endpoint on a port of the system's choosing.
struct Endpoint {
  // Replaces the caller's bind, whatever it was, and keeps the other settings. Port 0 lets the
  // system choose, so tests don't collide with a running program or each other. Waiting on the
  // future blocks this thread until the listener is up, so port() is valid as soon as the
  // constructor returns; the io context therefore has to run on another thread.
  explicit Endpoint(commands::ActivityServerConfig config = {}) {
    auto& io = fake.app->runtime().io();
    config.bind = [&io] { return net::bind_listener(io, {asio::ip::address_v4::loopback(), 0}); };
    server =
        asio::co_spawn(io, commands::serve_activity(fake.app, std::move(config)), asio::use_future)
            .get();
  }
  // Also runs after a test has stopped the server itself, so stop() has to accept a second call.
  ~Endpoint() { server->stop(); }
  std::uint16_t port() const { return server->port(); }
  std::vector<fakes::FakeAppBackend::Emitted> emitted() const { return fake.backend->emitted(); }

  // Declared before the server, so it is built first and destroyed last: the server runs on the io
  // context that this app owns.
  fakes::FakeApp fake;
  std::shared_ptr<net::HttpServer> server;
};

// Each header in `headers` must end with its own line break, since the Content-Length line follows
// directly. The length is taken from the body, and "Connection: close" asks the server to end the
// connection after its answer.
std::string request(std::string_view method, std::string_view path, std::string_view headers,
                    std::string_view body = "{}") {
  return fmt::format("{} {} HTTP/1.1\r\n{}Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                     method, path, headers, body.size(), body);
}

// Carries its line break, so it can be joined to other headers as it is.
constexpr std::string_view kJson = "Content-Type: application/json\r\n";

// Shows the guard's rules and their order. A request with a foreign Origin, a bad Host and no type
// is refused for its Origin. A GET without the JSON type gets 415 and with it 405, so the type is
// judged before the method. Host must appear exactly once; its port may be missing or have five
// digits, but not six. The 404 and 405 rows have no reason because the guard let them through, and
// they log no refusal.
TEST(ActivityServer, GuardTable) {
  struct Case {
    std::string method, path, headers;
    int status;
    std::string_view reason;  // empty: not refused
  };
  const std::string json(kJson);
  const std::vector<Case> cases = {
      {"POST", "/claude-activity", "Host: 127.0.0.1:7422\r\n" + json, 200, {}},
      {"POST", "/claude-activity", "Host: localhost:7422\r\n" + json, 200, {}},
      {"POST", "/claude-activity", "Host: 127.0.0.1\r\n" + json, 200, {}},
      {"POST", "/claude-activity", "Host: [::1]:7422\r\n" + json, 200, {}},
      {"POST",
       "/claude-activity",
       "Host: localhost\r\nContent-Type: application/json; charset=utf-8\r\n",
       200,
       {}},
      {"POST",
       "/claude-activity",
       "Host: localhost\r\nContent-Type:   application/json\r\n",
       200,
       {}},
      {"POST", "/claude-activity", "Host: LOCALHOST:7422\r\n" + json, 403, net::kHostReason},
      {"POST", "/claude-activity", "Host: 127.0.0.2:7422\r\n" + json, 403, net::kHostReason},
      {"POST", "/claude-activity", "Host: [::1\r\n" + json, 403, net::kHostReason},
      {"POST", "/claude-activity", "Host: 127.0.0.1:7422@evil.example\r\n" + json, 403,
       net::kHostReason},
      {"POST", "/claude-activity", "Host: [::1]evil.example\r\n" + json, 403, net::kHostReason},
      {"POST", "/claude-activity", "Host: localhost:74220\r\n" + json, 200, {}},
      {"POST", "/claude-activity", "Host: localhost:742200\r\n" + json, 403, net::kHostReason},
      {"POST", "/claude-activity", "Host: localhost:80:80\r\n" + json, 403, net::kHostReason},
      {"POST", "/claude-activity", "Host: localhost.evil.example\r\n" + json, 403,
       net::kHostReason},
      {"POST", "/claude-activity", json, 403, net::kHostReason},
      {"POST", "/claude-activity", "Host: localhost\r\nHost: evil.example\r\n" + json, 403,
       net::kHostReason},
      {"POST", "/claude-activity", "Host: localhost\r\nHost: localhost\r\n" + json, 403,
       net::kHostReason},
      {"POST", "/claude-activity", "Origin: null\r\nHost: localhost\r\n" + json, 403,
       net::kOriginReason},
      {"POST", "/claude-activity", "Origin: http://a\r\nHost: evil\r\n", 403, net::kOriginReason},
      {"POST", "/claude-activity", "Host: localhost\r\nContent-Type: text/plain\r\n", 415,
       net::kTypeReason},
      {"POST", "/claude-activity", "Host: localhost\r\nContent-Type: Application/JSON\r\n", 415,
       net::kTypeReason},
      {"POST", "/claude-activity", "Host: localhost\r\n", 415, net::kTypeReason},
      {"POST", "/claude-activity", "Host: localhost\r\nContent-Type: application/jsonx\r\n", 415,
       net::kTypeReason},
      {"POST", "/claude-activity", "Host: localhost\r\nContent-Type: application/json+x\r\n", 415,
       net::kTypeReason},
      {"POST",
       "/claude-activity",
       "Host: localhost\r\nContent-Type: application/json ; charset=utf-8\r\n",
       200,
       {}},
      {"GET", "/claude-activity", "Host: localhost\r\n" + json, 405, {}},
      {"GET", "/claude-activity", "Host: localhost\r\n", 415, net::kTypeReason},
      {"POST", "/elsewhere", "Host: localhost\r\n" + json, 404, {}},
      {"POST", "/claude-statusline", "Host: localhost\r\n" + json, 200, {}},
  };
  for (const auto& c : cases) {
    std::atomic<std::uint32_t> fresh{0};
    Endpoint endpoint;
    LogCapture log;
    // The count outlives each endpoint and refusals stop being logged after a few, so without this
    // reset the later rows would find no log line.
    net::refused_request_count = 0;
    const std::string answer = raw_exchange(endpoint.port(), request(c.method, c.path, c.headers));
    const std::string label = c.method + " " + c.path + " " + c.headers;
    EXPECT_EQ(status_of(answer), c.status) << label << answer;
    if (c.reason.empty()) {
      // Checked for the 404 and 405 answers too, which are errors but not refusals.
      EXPECT_EQ(log.count("refused a request"), 0u) << label;
    } else {
      EXPECT_EQ(log.count(fmt::format("local server: refused a request because {}", c.reason)), 1u)
          << label;
      // The status alone: no body, no content type.
      EXPECT_THAT(answer, HasSubstr("Content-Length: 0\r\n")) << label;
      EXPECT_THAT(answer, testing::Not(HasSubstr("Content-Type"))) << label;
    }
  }
}

TEST(ActivityServer, HookBodyBecomesAnEvent) {
  Endpoint endpoint;
  const std::string body = R"({"session_id":"abc","hook_event_name":"Stop"})";
  EXPECT_EQ(status_of(raw_exchange(endpoint.port(),
                                   request("POST", "/claude-activity",
                                           "Host: 127.0.0.1\r\n" + std::string(kJson), body))),
            200);
  // Nothing waits here, so the event has to be emitted before the answer is complete. The
  // assertion also protects the indexing below.
  ASSERT_EQ(endpoint.emitted().size(), 1u);
  EXPECT_EQ(endpoint.emitted()[0].event, "claude-activity");
  EXPECT_EQ(endpoint.emitted()[0].payload["session_id"], "abc");
}

// The status-line route takes 65536 bytes and refuses 65537, whether the length is announced or
// the body comes in chunks. The hook route has a much higher limit.
TEST(ActivityServer, BodyLimits) {
  const std::string host = "Host: 127.0.0.1\r\n" + std::string(kJson);
  // The head is 25 characters and the ending 2, so a size of 65536 gets 65509 fill characters. A
  // size below 27 would wrap around.
  const auto padded = [](std::size_t size) {
    // A JSON object of exactly `size` bytes.
    const std::string head = R"({"rate_limits":{},"pad":")";
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
  };
  // Sends the whole body as one chunk, its size in hexadecimal (65536 is 10000), then the empty
  // chunk that ends it. No total is announced, so the limit has to be applied to the bytes as they
  // arrive.
  const auto chunked = [&](std::string_view path, const std::string& body) {
    return fmt::format(
        "POST {} HTTP/1.1\r\n{}Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        "{:x}\r\n{}\r\n0\r\n\r\n",
        path, host, body.size(), body);
  };
  Endpoint endpoint;
  EXPECT_EQ(status_of(raw_exchange(endpoint.port(),
                                   request("POST", "/claude-statusline", host, padded(65536)))),
            200);
  EXPECT_EQ(status_of(raw_exchange(endpoint.port(), chunked("/claude-statusline", padded(65536)))),
            200);
  const std::string over =
      raw_exchange(endpoint.port(), request("POST", "/claude-statusline", host, padded(65537)));
  EXPECT_EQ(status_of(over), 413);
  EXPECT_TRUE(over.ends_with(net::kBodyTooLarge)) << over;
  EXPECT_EQ(status_of(raw_exchange(endpoint.port(), chunked("/claude-statusline", padded(65537)))),
            413);
  // One event for each of the two accepted bodies; the two that were too large left none.
  EXPECT_EQ(endpoint.emitted().size(), 2u);

  // The guard runs before the body is read: an oversized body with an Origin is refused as such.
  EXPECT_EQ(
      status_of(raw_exchange(endpoint.port(), request("POST", "/claude-statusline",
                                                      "Origin: x\r\n" + host, padded(200000)))),
      403);

  // Hook bodies with whole file contents still produce their event.
  const std::string big =
      R"({"hook_event_name":"PreToolUse","tool_name":"Write","tool_input":{"file_path":"/a/b.txt","content":")" +
      std::string(2'000'000, 'c') + "\"}}";
  // Two million bytes pass here, far above the limit of the status-line route.
  EXPECT_EQ(
      status_of(raw_exchange(endpoint.port(), request("POST", "/claude-activity", host, big))),
      200);
  // The third event is the big hook body's, which shows that the request refused for its Origin
  // emitted nothing.
  ASSERT_EQ(endpoint.emitted().size(), 3u);
  EXPECT_EQ(endpoint.emitted()[2].payload["context_line"], "Writing b.txt");
}

// Bodies a hostile local program could post: each is read as a malformed payload and answered,
// and the endpoint serves the next request as before.
TEST(ActivityServer, HostileBodiesAreMalformedPayloads) {
  Endpoint endpoint;
  LogCapture log;
  const std::string host = "Host: 127.0.0.1\r\n" + std::string(kJson);
  // The brackets are balanced, so the text is well-formed and its depth alone is what the reader
  // has to cope with.
  const auto nested = [](std::size_t depth) {
    return R"({"hook_event_name":"PreToolUse","tool_name":"Read","tool_input":)" +
           std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"/claude-activity", nested(300'000)},
      {"/claude-activity", R"({"session_id":"s","tool_input":{"x":1e400}})"},
      {"/claude-activity", R"({"session_id":"s","tool_input":-1e400})"},
      {"/claude-statusline", R"({"rate_limits":{"five_hour":{"used_percentage":1e400}}})"},
      {"/claude-statusline", R"({"rate_limits":)" + nested(30'000) + "}"},
  };
  // Malformed input still gets 200: the sender is told that the request arrived, not that its
  // payload was understood.
  for (const auto& [path, body] : bodies) {
    EXPECT_EQ(status_of(raw_exchange(endpoint.port(), request("POST", path, host, body))), 200)
        << body.substr(0, 80);
  }
  const auto emitted = endpoint.emitted();
  // The three hook bodies each give an event with default values. The two status-line bodies give
  // none and are logged instead.
  ASSERT_EQ(emitted.size(), 3u);
  for (const auto& e : emitted) {
    // Two of the bodies do carry a session id, "s", but a payload that fails to parse is dropped
    // as a whole, so nothing of it shows up.
    EXPECT_EQ(e.payload["session_id"], "");
    EXPECT_EQ(e.payload["context_line"], "Unknown");
  }
  EXPECT_EQ(log.count("statusLine payload didn't parse"), 2u);
  // Column 52 is the last character of 1e400, which begins at column 48 of the first status-line
  // body.
  EXPECT_EQ(log.count("line 1, column 52: number out of range"), 1u);
  EXPECT_EQ(log.count("1e400"), 0u);  // the reader's message never quotes the input
  EXPECT_EQ(status_of(raw_exchange(endpoint.port(), request("POST", "/claude-activity", host,
                                                            R"({"hook_event_name":"Stop"})"))),
            200);
  EXPECT_EQ(endpoint.emitted().back().payload["grid_state"], "done");
}

TEST(ActivityServer, KeepAliveServesSeveralRequests) {
  Endpoint endpoint;
  // Leaves out "Connection: close", as HTTP/1.1 keeps a connection open by default. The length of
  // 2 tells the server where "{}" ends and the next request begins.
  const std::string one =
      "POST /claude-activity HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
      "Content-Length: 2\r\n\r\n{}";
  // The three requests go out back to back on one connection, so the server must not lose bytes it
  // has read beyond the first request.
  const std::string answer = raw_exchange(endpoint.port(), one + one + one);
  std::size_t answers = 0;
  for (auto at = answer.find("HTTP/1.1 200"); at != std::string::npos;
       at = answer.find("HTTP/1.1 200", at + 1))
    ++answers;
  EXPECT_EQ(answers, 3u);
  EXPECT_EQ(endpoint.emitted().size(), 3u);
}

TEST(ActivityServer, RefusesConnectionsOfOtherUsers) {
  commands::ActivityServerConfig config;
  // Reports an owner other than the user running the test, whichever user that is.
  config.peer_uid = [](const net::tcp::endpoint&, const net::tcp::endpoint&) {
    return std::optional<uid_t>(::getuid() + 1);
  };
  Endpoint endpoint(config);
  LogCapture log;
  // A connection from another user is closed without a single byte of answer, unlike the guard's
  // refusals, which send a status.
  EXPECT_EQ(raw_exchange(endpoint.port(), request("POST", "/claude-activity",
                                                  "Host: localhost\r\n" + std::string(kJson))),
            "");
  EXPECT_TRUE(endpoint.emitted().empty());
  EXPECT_EQ(log.count(net::kPeerReason), 1u);
}

TEST(ActivityServer, SevenRefusalsLogFiveAndOneClosingLine) {
  LogCapture log;
  // A counter of its own keeps this test independent of refusals counted elsewhere in the process.
  std::atomic<std::uint32_t> counter{0};
  // Seven refusals give six lines, five with the reason and one saying that the rest won't be
  // logged, while the counter goes on to 7.
  for (int i = 0; i < 7; ++i) net::log_local_refusal(net::kTypeReason, counter);
  EXPECT_EQ(log.count("local server: refused a request because it wasn't JSON"), 5u);
  EXPECT_EQ(log.count("local server: more refused requests; not logging the rest this run"), 1u);
  EXPECT_EQ(log.lines().size(), 6u);
  EXPECT_EQ(counter.load(), 7u);
}

// Runs the retry loop without real waiting: bind fails 45 times and succeeds on the 46th, and the
// replaced sleep records each wait and returns at once.
TEST(ActivityServer, BindLoopBacksOffAndWarnsEveryTwentyAttempts) {
  LogCapture log;
  fakes::FakeApp fake;
  std::vector<std::chrono::milliseconds> waits;
  int attempts = 0;
  commands::ActivityServerConfig config;
  auto& io = fake.app->runtime().io();
  // The lambdas refer to locals of this test, which is sound because the test blocks on the future
  // until the loop has finished.
  config.bind = [&]() -> Result<net::tcp::acceptor> {
    if (++attempts <= 45) return fail("Address already in use (os error 98)");
    return net::bind_listener(io, {asio::ip::address_v4::loopback(), 0});
  };
  config.sleep = [&](std::chrono::milliseconds wait) -> asio::awaitable<void> {
    waits.push_back(wait);
    co_return;
  };
  auto server =
      asio::co_spawn(io, commands::serve_activity(fake.app, config), asio::use_future).get();
  server->stop();
  using std::chrono::milliseconds;
  // One wait follows each failed attempt and none follows the success.
  ASSERT_EQ(waits.size(), 45u);
  // The wait starts at half a second and doubles. After 16000 the next step would be 32000, which
  // the cap turns into 30000.
  EXPECT_THAT(std::vector(waits.begin(), waits.begin() + 8),
              testing::ElementsAre(milliseconds(500), milliseconds(1000), milliseconds(2000),
                                   milliseconds(4000), milliseconds(8000), milliseconds(16000),
                                   milliseconds(30000), milliseconds(30000)));
  EXPECT_EQ(waits.back(), milliseconds(30000));
  // A warning comes on the first attempt and on every twentieth after it, so 45 failures give
  // three.
  for (int k : {1, 21, 41}) {
    EXPECT_EQ(log.count(fmt::format(
                  "could not bind port 7422 (attempt {}), retrying: Address already in use", k)),
              1u);
  }
  EXPECT_EQ(log.count("could not bind port"), 3u);
  EXPECT_EQ(log.count("Claude activity server listening on 127.0.0.1:7422 (attempt 46)"), 1u);
  // With the largest attempt number the doubling must still end at the cap and not overflow.
  EXPECT_EQ(commands::bind_retry_delay(UINT32_MAX), milliseconds(30000));
}

TEST(ActivityServer, ListenerIsNotInherited) {
  Endpoint endpoint;
  // On Linux an open socket is listed as "socket:" and its inode. A child that inherited the
  // listener could keep the port taken after the program has ended.
  EXPECT_THAT(child_fd_listing(), testing::Not(HasSubstr("socket:")));
}

TEST(PeerUser, ReadsTheOwnerFromTheSocketTable) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
      "inode\n"
      "   0: 0100007F:1CFE 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
      "1 1\n"
      "   1: 0100007F:D431 0100007F:1CFE 01 00000000:00000000 00:00000000 00000000  1001        0 "
      "2 1\n";
  const auto lo = asio::ip::address_v4::loopback();
  // The client's address comes first. Its own row must be found, with owner 1001, and not the
  // listener's row, which has 1000 and the same port 7422.
  EXPECT_EQ(net::socket_owner_in_table(table, {lo, 0xD431}, {lo, 7422}), 1001u);
  // One port higher is in no row, and an unknown owner is nullopt, not a default user.
  EXPECT_EQ(net::socket_owner_in_table(table, {lo, 0xD432}, {lo, 7422}), std::nullopt);
  // A real connection of ours is found as ours, and a made-up one is not found at all.
  asio::io_context io;
  net::tcp::acceptor listener(io, {lo, 0});
  net::tcp::socket client(io);
  // Connecting succeeds without an accept, because the system completes the connection in the
  // listener's queue.
  client.connect(listener.local_endpoint());
  EXPECT_EQ(net::loopback_peer_uid(client.local_endpoint(), listener.local_endpoint()), ::getuid());
  EXPECT_EQ(net::loopback_peer_uid({lo, 1}, listener.local_endpoint()), std::nullopt);
  // Keeps the default peer check, so the real lookup has to recognise this connection as the
  // user's own.
  Endpoint endpoint;
  EXPECT_EQ(
      status_of(raw_exchange(endpoint.port(), request("POST", "/claude-activity",
                                                      "Host: localhost\r\n" + std::string(kJson)))),
      200);
}

// The installed hook command, run by a real shell with a real curl.
TEST(ActivityServer, InstalledHookCommandReachesTheEndpoint) {
  Endpoint endpoint;
  // The command carries the port, so the test can aim it at the endpoint's random one.
  const std::string command = commands::activity_hook_command(endpoint.port());
  EXPECT_EQ(
      run_sh(
          command,
          R"({"session_id":"e2e","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"ls -la"}})"),
      "");
  // The shell has ended by now, and the event must have arrived in that time.
  ASSERT_EQ(endpoint.emitted().size(), 1u);
  // Comparing the dumped text fixes the order of the keys as well as their values.
  EXPECT_EQ(
      endpoint.emitted()[0].payload.dump(),
      R"({"session_id":"e2e","grid_state":"bash","context_line":"$ ls -la","detail_text":"","is_done":false})");
  // Bodies over a mebibyte make curl wait for "100 Continue"; the server sends it.
  const std::string large =
      R"({"hook_event_name":"PreToolUse","tool_name":"Write","tool_input":{"file_path":"/p/big.txt","content":")" +
      std::string(1'500'000, 'x') + "\"}}";
  EXPECT_EQ(run_sh(command, large), "");
  ASSERT_EQ(endpoint.emitted().size(), 2u);
  EXPECT_EQ(endpoint.emitted()[1].payload["context_line"], "Writing big.txt");
  // With nothing listening, the hook still ends at once and with success.
  const std::uint16_t port = endpoint.port();
  // The port is copied before this, so the last command aims at a port where the server no longer
  // listens.
  endpoint.server->stop();
  EXPECT_EQ(run_sh(commands::activity_hook_command(port), "{}"), "");
}

}  // namespace

namespace {

// The installed status-line wrapper, run by a real shell: its payload reaches the endpoint and
// the earlier status-line command's output is printed.
TEST(ActivityServer, InstalledWrapperForwardsUsageAndReplays) {
  Endpoint endpoint;
  TempDir dir;
  const fs::path folder = dir.path() / ".claude";
  // The earlier command swallows its input and prints a fixed text, so the output below can come
  // from nowhere but that command.
  spit(folder / "settings.json",
       R"({"statusLine":{"command":"cat >/dev/null; echo 'my status'","type":"command"}})");
  ASSERT_TRUE(commands::install_statusline_wrapper(folder, true, endpoint.port()));
  // Reads the command back from the settings file, as the installation has replaced the entry
  // there. What runs is thus exactly what a user would have installed.
  const std::string command =
      nlohmann::json::parse(slurp(folder / "settings.json"))["statusLine"]["command"];
  // The output must be the earlier command's alone: anything the forwarding prints would end up in
  // the user's status line.
  EXPECT_EQ(
      run_sh(command,
             R"({"rate_limits":{"five_hour":{"used_percentage":12.5,"resets_at":1767225600}}})"),
      "my status\n");
  ASSERT_EQ(endpoint.emitted().size(), 1u);
  EXPECT_EQ(endpoint.emitted()[0].event, "llm-usage-update");
  // The five-hour window becomes "session". The payload has no weekly window, and that is passed
  // on as null instead of being left out.
  EXPECT_EQ(
      endpoint.emitted()[0].payload.dump(),
      R"({"provider":"claude","session":{"used_percentage":12.5,"resets_at":1767225600},"weekly":null})");
}

}  // namespace
