/*
 * Runs fetch_ical against a real local HTTP server to check decoding, redirects, address rules and
 * limits. The server picks its answer by path, and the fixture's fetch builds a feed.test address
 * whose connection is pinned to that server. Tests then compare the returned text or error, and
 * often the recorded request heads, which show whether a refused address was contacted at all. The
 * fixture is built anew for each test, so counts of heads start at zero.
 */
#include "commands/calendar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "fakes/fake_http_server.h"

namespace tirvane_lib::commands {
namespace {

using namespace std::chrono_literals;
using tirvane_test::FakeAnswer;
using tirvane_test::FakeHttpServer;
using tirvane_test::http_answer;

constexpr std::string_view kFeed = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";

FakeAnswer redirect(std::string_view location, int status = 302) {
  return {http_answer(status, "Found", "", "Location: " + std::string(location) + "\r\n")};
}

// A feed server on 127.0.0.1, reached as feed.test (and rebind.test) through pins that no
// command argument can set.
class FeedTest : public testing::Test {
 protected:
  // The handler uses the server member for its own address, so it may run only once construction
  // is done; requests start in the test bodies.
  FeedTest()
      : server([this](const std::string& target, const std::string&) { return answer(target); }) {}

  FakeAnswer answer(const std::string& target) {
    if (target == "/cal.ics")
      return {http_answer(200, "OK", kFeed, "Content-Type: text/calendar\r\n")};
    if (target == "/missing.ics") return {http_answer(404, "Not Found", "gone")};
    if (target == "/broken.ics") return {http_answer(500, "Internal Server Error", "")};
    if (target == "/latin1.ics")
      return {
          http_answer(200, "OK", "Caf\xE9", "Content-Type: text/calendar; charset=ISO-8859-1\r\n")};
    // The byte FF can't occur in UTF-8 and must come back as U+FFFD. The literal is split because
    // the "b" would otherwise be read as another digit of the hex escape.
    if (target == "/bad-utf8.ics")
      return {http_answer(200, "OK",
                          "a\xFF"
                          "b")};
    if (target == "/folded.ics") return {http_answer(200, "OK", "SUMMARY:Caf\xC3\r\n \xA9 au\n\tlait\r\nX:1")};
    if (target == "/relative") return redirect("/cal.ics");
    // Points at this very server with a working path, so following the redirect would succeed and
    // be noticed.
    if (target == "/to-loopback") return redirect(server.base() + "/cal.ics");
    if (target == "/to-printer") return redirect("http://printer.local/cal.ics");
    if (target == "/to-file") return redirect("file:///etc/passwd");
    if (target == "/to-nowhere") return redirect("http://[bad/");
    if (target.starts_with("/hop/")) {
      // The digits after "/hop/" say how many redirects remain: "/hop/10" takes ten redirects,
      // eleven requests in all, before "landed".
      const int left = std::stoi(target.substr(5));
      return left == 0 ? FakeAnswer{http_answer(200, "OK", "landed")}
                       : redirect("/hop/" + std::to_string(left - 1), 307);
    }
    if (target == "/silent") return {"", true};
    if (target == "/cut") {
      // Promises 100 bytes, sends 10 and closes, so the transfer breaks after a good status line.
      return {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nBEGIN:VCAL"};
    }
    // One byte more than 10 MiB.
    if (target == "/huge") return {http_answer(200, "OK", std::string((10 << 20) + 1, 'x'))};
    return {http_answer(200, "OK", target)};  // echoes the path it was asked for
  }

  std::string port() const { return server.base().substr(server.base().rfind(':') + 1); }

  IcalFetchOptions pinned() const {
    IcalFetchOptions options;
    // Follows libcurl's connect-to form: host and port as asked, then host and port to use. The
    // address keeps the name feed.test, and so does the Host header.
    options.connect_to = {"feed.test:80:127.0.0.1:" + port()};
    // Without this the loopback address behind the pin would be refused, as the rebind.test case
    // shows.
    options.trust_pins = true;
    return options;
  }

  Result<std::string> fetch(std::string_view path, IcalFetchOptions options) {
    return fetch_ical("http://feed.test" + std::string(path), options);
  }
  Result<std::string> fetch(std::string_view path) { return fetch(path, pinned()); }

  FakeHttpServer server;
};

TEST_F(FeedTest, AnswersTheFeedOrTheStatus) {
  struct Case {
    std::string_view path;
    Result<std::string> expected;
  };
  // Ten redirects are still followed. A Location that can't be parsed isn't followed, and the 302
  // itself is reported as the status.
  for (const auto& [path, expected] : std::initializer_list<Case>{
           {"/cal.ics", std::string(kFeed)},
           {"/missing.ics", fail("HTTP 404 Not Found")},
           {"/broken.ics", fail("HTTP 500 Internal Server Error")},
           {"/latin1.ics", "Caf\xC3\xA9"},
           {"/bad-utf8.ics",
            "a\xEF\xBF\xBD"
            "b"},
           // A fold inside a character: joined before decoding, the character stays whole.
           {"/folded.ics", "SUMMARY:Caf\xC3\xA9 aulait\r\nX:1"},
           {"/relative", std::string(kFeed)},
           {"/hop/10", "landed"},
           {"/to-nowhere", fail("HTTP 302 Found")},
       }) {
    EXPECT_EQ(fetch(path), expected) << path;
  }
  // The first head belongs to "/cal.ics", the first entry of the table.
  const auto head = server.heads().front();
  EXPECT_NE(head.find("\r\nUser-Agent: Tirvane/2.0 Calendar\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nHost: feed.test\r\n"), std::string::npos) << head;
}

TEST_F(FeedTest, RefusesRedirectsToPrivateAddressesBeforeConnecting) {
  for (const char* path : {"/to-loopback", "/to-printer", "/to-file"}) {
    const auto before = server.heads().size();
    EXPECT_EQ(fetch(path), fail(std::string(kFeedRefused))) << path;
    EXPECT_EQ(server.heads().size(), before + 1) << path << ": only the feed itself was asked";
  }
  // A loopback address given directly is refused without a request, so the total stays at the
  // three from the loop.
  EXPECT_EQ(fetch_ical(server.base() + "/cal.ics"), fail(std::string(kFeedRefused)));
  EXPECT_EQ(server.heads().size(), 3u);
}

TEST_F(FeedTest, RefusesAPublicNameThatLeadsToThisComputer) {
  // The name passes the written rule; the address it reaches does not.
  IcalFetchOptions options;
  // trust_pins keeps its default here, so the pin acts like a public name that resolves to this
  // machine.
  options.connect_to = {"rebind.test:80:127.0.0.1:" + port()};
  EXPECT_EQ(fetch_ical("http://rebind.test/cal.ics", options), fail(std::string(kFeedRefused)));
  EXPECT_TRUE(server.heads().empty());
}

TEST_F(FeedTest, FetchesTheAddressAsJudged) {
  // libcurl would read "feed.test\@host" its own way; it is given the serialised form.
  EXPECT_EQ(fetch_ical("http://feed.test\\@127.0.0.1/x\t y", pinned()), "/@127.0.0.1/x%20y");
}

TEST_F(FeedTest, GoesPastProxiesTheEnvironmentNames) {
  // Both variables name port 1 on this machine, not the feed server; a fetch that heeded them
  // wouldn't get the feed.
  tirvane_test::ScopedEnv proxy("http_proxy", "http://127.0.0.1:1");
  tirvane_test::ScopedEnv all("ALL_PROXY", "http://127.0.0.1:1");
  EXPECT_EQ(fetch("/cal.ics"), std::string(kFeed));
}

TEST_F(FeedTest, FailsWithinItsLimits) {
  // The failure text; empty when the feed came back.
  const auto failure = [](const Result<std::string>& r) { return r ? "" : r.error(); };
  // Eleven redirects, one more than the longest chain accepted above.
  EXPECT_THAT(failure(fetch("/hop/11")), testing::StartsWith("Fetch failed: "));

  auto quick = pinned();
  quick.time_limit = 300ms;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THAT(failure(fetch("/silent", quick)), testing::StartsWith("Fetch failed: "));
  // Far above the 300 ms limit, so a slow machine doesn't fail the test, yet low enough to catch a
  // limit that isn't applied.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  EXPECT_EQ(fetch("/huge"), fail(std::string(kFeedTooLarge)));

  // Broken off inside the body: the client's own words, without the prefix.
  EXPECT_THAT(failure(fetch("/cut")),
              testing::AllOf(testing::Not(testing::IsEmpty()),
                             testing::Not(testing::StartsWith("Fetch failed"))));

  // No pins, so the name really is looked up. The ending .invalid is reserved and has no
  // addresses, and the error must not repeat the host from the user's feed address.
  IcalFetchOptions unpinned;
  unpinned.time_limit = 2s;
  EXPECT_THAT(failure(fetch_ical("http://no-such-host.invalid/cal.ics", unpinned)),
              testing::AllOf(testing::StartsWith("Fetch failed: "),
                             testing::Not(testing::HasSubstr("no-such-host"))));
}

}  // namespace
}  // namespace tirvane_lib::commands
