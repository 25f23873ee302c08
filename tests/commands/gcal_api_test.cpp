/*
 * Checks how Calendar API addresses are built, how statuses and headers turn into errors, and what
 * a GET puts on the wire. The first tests are tables over functions that need no network. The
 * fixture then starts a local HTTP server and points the context's API base at it, so `google_get`
 * runs over real sockets and the recorded request heads can be compared. The last test makes
 * connections fail in different ways to see which of two texts the user gets.
 */
#include "commands/gcal_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.h"
#include "fakes/raw_tcp_server.h"
#include "fakes/fake_http_server.h"

namespace tirvane_lib::commands {
namespace {

using namespace std::chrono_literals;
using tirvane_test::FakeAnswer;
using tirvane_test::FakeHttpServer;
using tirvane_test::http_answer;

constexpr const char* kBase = "https://www.googleapis.com/calendar/v3";

TEST(CalendarApiUrl, EncodesEachSegmentAsOneAndThePairsAsAForm) {
  struct Case {
    std::string_view segment, encoded;
  };
  // Tab, CR and LF are dropped, while other control bytes are encoded: "a\tb\n\r" gives ab, but
  // \x01 gives %01. A percent sign is encoded too, so "%41" becomes %2541 and can't be read back
  // as A.
  for (const auto& [segment, encoded] : std::initializer_list<Case>{
           {"a/b#c", "a%2Fb%23c"},
           {"x y", "x%20y"},
           {"\xC3\xA9", "%C3%A9"},
           {"a\tb\n\r", "ab"},
           {"%41", "%2541"},
           {"?", "%3F"},
           {"\x01\x7F", "%01%7F"},
           {"<>\"`{}\\", "%3C%3E%22%60%7B%7D%5C"},
           {"user@example.com", "user@example.com"},
           {"a;b=c[d]|e^f", "a;b=c[d]|e^f"},
       }) {
    EXPECT_EQ(encode_path_segment(segment), encoded) << segment;
  }

  // The path and the query follow different rules. In the query a space becomes + rather than %20,
  // and ~ , / and parentheses are encoded while * - . _ stay.
  const auto url = calendar_api_url(kBase, {"calendars", "a/b#c", "events"},
                                    {{"fields", "items(id)"}, {"q", "a b*-._~,/"}});
  EXPECT_EQ(url,
            "https://www.googleapis.com/calendar/v3/calendars/a%2Fb%23c/events"
            "?fields=items%28id%29&q=a+b*-._%7E%2C%2F");
  // Dot segments are left out, so {"users", ".", ".."} ends at /users instead of climbing up the
  // base path.
  EXPECT_EQ(calendar_api_url(kBase, {"users", ".", ".."}, {}),
            "https://www.googleapis.com/calendar/v3/users");
  EXPECT_EQ(calendar_api_url("http://127.0.0.1:8080", {"users", "me", "calendarList"}, {}),
            "http://127.0.0.1:8080/users/me/calendarList");
  // mailto:x does parse, but has no path to add segments to, so it ends in the same error as text
  // that is no URL.
  for (const char* base : {"mailto:x", "not a url", ""}) {
    EXPECT_EQ(calendar_api_url(base, {"a", "b", "c"}, {}),
              std::unexpected(GcalError::text("Internal error building a Google request.")))
        << base;
  }
}

TEST(ApiErrors, MapAStatusAndItsBody) {
  struct Case {
    std::uint16_t status;
    std::string_view body;
    GcalError expected;
  };
  const auto text = GcalError::text;
  // The order of the checks shows in the first 403 row: a body with both a quota and a permission
  // reason counts as busy. Reasons are matched with case, and they do nothing under 404 or 400.
  // The server error range ends at 599, so 600 gets the general text. The 30 is the wait passed in
  // below, handed on unchanged.
  for (const auto& [status, body, expected] : std::initializer_list<Case>{
           {401, "anything", GcalError::auth_rejected()},
           {403, "quotaExceeded insufficientPermissions", GcalError::busy(30)},
           {403, "\"reason\": \"rateLimitExceeded\"", GcalError::busy(30)},
           {403, "userRateLimitExceeded", GcalError::busy(30)},
           {403, "dailyLimitExceeded", GcalError::busy(30)},
           {403, "insufficientPermissions", GcalError::auth_expired()},
           {403, "ACCESS_TOKEN_SCOPE_INSUFFICIENT", GcalError::auth_expired()},
           {403, "accessNotConfigured",
            text("Google Calendar isn't switched on for this version's Google project.")},
           {403, "SERVICE_DISABLED",
            text("Google Calendar isn't switched on for this version's Google project.")},
           {403, "", text("Google refused access to the calendar.")},
           {403, "ratelimitexceeded", text("Google refused access to the calendar.")},
           {429, "", GcalError::busy(30)},
           {500, "", GcalError::busy(30)},
           {503, "<html>", GcalError::busy(30)},
           {599, "", GcalError::busy(30)},
           {404, "SERVICE_DISABLED", GcalError::calendar_gone()},
           {410, "", GcalError::calendar_gone()},
           {302, "", text("Google answered 302.")},
           {301, "", text("Google answered 301.")},
           {400, "quotaExceeded", text("Google answered 400.")},
           {600, "", text("Google answered 600.")},
       }) {
    EXPECT_EQ(api_error_from_status(status, body, 30), expected) << status << " " << body;
  }
}

TEST(ApiErrors, ReadRetryAfterAsSeconds) {
  struct Case {
    std::string_view value;
    std::optional<std::uint64_t> seconds;
  };
  // Outer spaces and tabs are trimmed and one leading plus is accepted; what is left must be
  // digits alone, so an HTTP date gives nothing. 18446744073709551615 is the largest 64-bit value,
  // and one more gives nullopt instead of wrapping to 0.
  for (const auto& [value, seconds] : std::initializer_list<Case>{
           {"120", 120},
           {"120s", std::nullopt},
           {" 120 ", 120},
           {"\t120", 120},
           {"+120", 120},
           {"", std::nullopt},
           {"+", std::nullopt},
           {"-5", std::nullopt},
           {"++1", std::nullopt},
           {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
           {"18446744073709551615", 18446744073709551615u},
           {"18446744073709551616", std::nullopt},
           {"12\x80", std::nullopt},
           {"1 2", std::nullopt},
           {"0", 0},
       }) {
    EXPECT_EQ(parse_retry_after(value), seconds) << value;
  }
}

// A Calendar API stand-in: scripted answers by path, every request head recorded.
class GoogleApiTest : public testing::Test {
 protected:
  // The context is built in the body because its base address needs the port of the running
  // server.
  GoogleApiTest()
      : api([this](const std::string& target, const std::string&) { return answer(target); }) {
    GcalSetup setup;
    setup.endpoints.calendar_api_base = api.base() + "/calendar/v3";
    setup.timings.http_timeout = 2s;
    context = std::make_unique<GcalContext>(std::move(setup));
  }

  // Matches by prefix, since the target also carries the query string.
  FakeAnswer answer(const std::string& target) {
    if (target.starts_with("/calendar/v3/users/me/calendarList"))
      return {http_answer(200, "OK", R"({"items":[]})", "Content-Type: application/json\r\n")};
    if (target.starts_with("/calendar/v3/busy")) {
      return {
          http_answer(503, "Service Unavailable", "{}", "Retry-After: 120\r\nRetry-After: 5\r\n")};
    }
    // The Location leads away from this server, so a client that followed it could not hand back
    // the 302.
    if (target.starts_with("/calendar/v3/moved")) {
      return {http_answer(302, "Found", "", "Location: http://127.0.0.1:1/elsewhere\r\n")};
    }
    // Sends no bytes, so the client's own timeout has to end the request.
    if (target.starts_with("/calendar/v3/silent")) return {"", true};
    return {http_answer(404, "Not Found", "")};
  }

  // The first segment chooses the scripted answer: users, moved, busy or silent.
  std::string url(std::string_view first) {
    return calendar_api_url(*context, {first, "me", "calendarList"}, {{"maxResults", "250"}})
        .value();
  }

  FakeHttpServer api;
  std::unique_ptr<GcalContext> context;
};

TEST_F(GoogleApiTest, SendsTheTokenAndTheClientSettings) {
  tirvane_test::LogCapture log;
  const auto answer = google_get(*context, url("users"), "ya29.secret-token");
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 200);
  const auto head = api.heads().at(0);
  EXPECT_TRUE(head.starts_with("GET /calendar/v3/users/me/calendarList?maxResults=250 ")) << head;
  EXPECT_THAT(head, testing::HasSubstr("\r\nAuthorization: Bearer ya29.secret-token\r\n"));
  EXPECT_THAT(head, testing::HasSubstr("\r\nUser-Agent: Tirvane Calendar\r\n"));

  // A complete HTTP answer is a success for `google_get`, whatever its status. Callers must look
  // at the status themselves and use `failed_answer_error` for the error text.
  const auto moved = google_get(*context, url("moved"), "ya29.secret-token");
  ASSERT_TRUE(moved) << "a redirect reaches the caller as it is";
  EXPECT_EQ(failed_answer_error(*moved), GcalError::text("Google answered 302."));
  // One head for each of the two calls so far, so neither was sent to this server twice.
  EXPECT_EQ(api.heads().size(), 2u);

  const auto busy = google_get(*context, url("busy"), "ya29.secret-token");
  ASSERT_TRUE(busy);
  EXPECT_EQ(failed_answer_error(*busy), GcalError::busy(120)) << "the first Retry-After";
  EXPECT_EQ(log.count("google_calendar: Calendar API answered 302"), 1u);
  EXPECT_EQ(log.count("google_calendar: Calendar API answered 503"), 1u);
  // The log names the statuses, and no line of it may carry the token.
  EXPECT_EQ(log.count("secret-token"), 0u);
}

TEST_F(GoogleApiTest, NeverSendsATokenThatWouldAddHeaders) {
  // The CR LF would end the Authorization line and start a header of its own. The call has to fail
  // before it sends anything, which the empty list of heads proves.
  const auto answer = google_get(*context, url("users"), "ya29.x\r\nX-Injected: 1");
  ASSERT_FALSE(answer);
  EXPECT_EQ(network_error_text(answer.error()), "Couldn't talk to Google.");
  EXPECT_TRUE(api.heads().empty());
}

TEST_F(GoogleApiTest, TellsUnreachableFromBroken) {
  const auto text_of = [&](const std::string& address) {
    const auto answer = google_get(*context, address, "t");
    return answer ? "an answer" : network_error_text(answer.error());
  };
  const std::string unreachable = "Couldn't reach Google. Check your connection.";

  // The server lives only inside the block. Its destructor frees the port, so the number is known
  // and nobody listens there.
  unsigned short closed_port = 0;
  {
    tirvane_test::RawTcpServer gone("");
    closed_port = gone.port();
  }
  EXPECT_EQ(text_of("http://127.0.0.1:" + std::to_string(closed_port) + "/"), unreachable);

  GcalSetup quick;
  quick.endpoints.calendar_api_base = api.base() + "/calendar/v3";
  quick.timings.http_timeout = 300ms;
  // `url()` reads the member context, so the one with the 300 ms limit must be in place before the
  // next call; the fixture's own would wait 2 s.
  context = std::make_unique<GcalContext>(std::move(quick));
  EXPECT_EQ(text_of(url("silent")), unreachable);

  // Answers in plain text where the client expects TLS, so the failure comes before any HTTP
  // request and counts as unreachable.
  tirvane_test::RawTcpServer plain("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(text_of("https://127.0.0.1:" + std::to_string(plain.port()) + "/"), unreachable)
      << "a failed handshake";

  // Here the connection stands and an answer has begun, then stops inside a header name. That is a
  // broken talk, not a missing connection, so the text differs.
  tirvane_test::RawTcpServer cut("HTTP/1.1 200 OK\r\nContent-");
  EXPECT_EQ(text_of("http://127.0.0.1:" + std::to_string(cut.port()) + "/"),
            "Couldn't talk to Google.");
}

}  // namespace
}  // namespace tirvane_lib::commands
