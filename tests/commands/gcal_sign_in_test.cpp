#include "commands/gcal_sign_in.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "commands/filedrop_server.h"
#include "commands/gcal_oauth.h"
#include "commands/gcal_sync.h"
#include "fakes/gcal_fixture.h"
#include "net/url.h"

namespace tirvane_lib::commands {
namespace {

using namespace std::chrono_literals;
using tirvane_test::GoogleAnswer;

constexpr const char* kList = "/calendar/v3/users/me/calendarList";

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits at & before decoding, so an encoded & inside a value can't cut a pair in two. Order and
// repeated keys are kept, which the tests on key order rely on. An address that doesn't parse or
// has no query gives an empty list.
Pairs query_pairs(std::string_view url) {
  const auto parsed = net::parse_url(url);
  Pairs out;
  if (!parsed || !parsed->query) return out;
  std::string_view rest = *parsed->query;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const auto pair = rest.substr(0, amp);
    const auto decoded = decode_query(pair);
    if (decoded && !decoded->empty()) out.emplace_back(*decoded->begin());
    // At the last pair `amp` is npos, and npos + 1 wraps to 0: without this check the loop would
    // read the same text forever.
    rest = amp == std::string_view::npos ? "" : rest.substr(amp + 1);
  }
  return out;
}

// The first match wins. A missing key gives an empty string, the same as a key with an empty
// value.
std::string value(const Pairs& pairs, std::string_view key) {
  for (const auto& [k, v] : pairs)
    if (k == key) return v;
  return {};
}

// The system browser: reads the authorization address, lets Google "issue" a code for its
// challenge, and comes back to the redirect address with the answer `reply` makes of it.
class FakeBrowser final : public shell::UrlOpener {
 public:
  using Reply = std::function<std::string(const Pairs& auth)>;  // the query it comes back with
  FakeBrowser(tirvane_test::FakeGoogle& google, Reply reply) : google_(google), reply_(std::move(reply)) {}

  // Makes the whole round trip before it returns, so `page` then holds the raw answer of the
  // redirect server. An empty reply stands for a user who never comes back: the call still
  // succeeds, but `port` and `page` are left as they were.
  Result<void> open(std::string_view url) override {
    auth = query_pairs(url);
    opened = std::string(url);
    // Has to come before the redirect, because the exchange that checks the verifier against this
    // challenge can start as soon as the code is delivered.
    google_.authorize("the-code", value(auth, "code_challenge"));
    const auto query = reply_(auth);
    if (query.empty()) return {};
    const auto uri = net::parse_url(value(auth, "redirect_uri"));
    port = uri->port.value_or(0);
    page = tirvane_test::raw_exchange(port, "GET /?" + query + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                                std::to_string(port) + "\r\n\r\n");
    return {};
  }

  Pairs auth;
  std::string opened;
  std::uint16_t port = 0;
  std::string page;

 private:
  tirvane_test::FakeGoogle& google_;
  Reply reply_;
};

// Repeats the state from the authorization address, without which the redirect gets a 404. `extra`
// must bring its own leading &.
std::string redirect_with(const Pairs& auth, std::string_view extra) {
  return "state=" + value(auth, "state") + std::string(extra);
}

// With `refresh` false the field is missing from the body, not empty.
GoogleAnswer grant(std::string_view scope = kCalendarScope, bool refresh = true) {
  Json body{{"access_token", "access-1"}, {"expires_in", 3599}, {"scope", std::string(scope)}};
  if (refresh) body["refresh_token"] = "refresh-1";
  return {200, body.dump()};
}

// Adds a running io_context to the Google fixture. `sign_in` blocks the test's thread, and so does
// the browser's request inside it, so other threads have to run `io` meanwhile.
class SignInTest : public testing::Test, public tirvane_test::GcalFixture {
 protected:
  SignInTest() : work(io.get_executor()) {
    // The work guard already exists here; without it `run()` would return at once, as `io` has
    // nothing to do yet.
    for (int i = 0; i < 2; ++i) threads.emplace_back([this] { io.run(); });
    google.script(kList, {{200, R"({"items":[{"id":"me@example.com","primary":true},{"id":"team"}]})"}});
    google.script("/revoke", {{200, ""}});
  }
  ~SignInTest() override {
    // `stop()` makes `run()` return even if work is pending, and the join must follow before the
    // members go: destroying a joinable std::thread ends the program.
    work.reset();
    io.stop();
    for (auto& t : threads) t.join();
  }
  // Short waits, so that a time-out takes a fraction of a second.
  std::shared_ptr<GcalContext> quick(std::chrono::milliseconds wait = 400ms) {
    // `wait` limits how long a sign-in waits for the redirect. The default soon leads to a
    // time-out, while a test that needs a sign-in to stay waiting passes 10 s.
    return make([&](GcalSetup& setup) { setup.timings = {5s, 300ms, wait, 20ms, 500ms}; });
  }
  Result<GcalStatus> sign_in(FakeBrowser& browser, std::shared_ptr<GcalContext> c = nullptr) {
    return gcal_sign_in(c ? c : context, browser, io);
  }
  // Only a refused connection counts as closed; an answer of any kind, even a 404, means that
  // something still listens.
  static bool port_closed(std::uint16_t port) {
    return tirvane_test::raw_exchange(port, "GET / HTTP/1.1\r\n\r\n") == "connect failed";
  }

  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work;
  std::vector<std::thread> threads;
};

TEST_F(SignInTest, SignsInEndToEndWithPkce) {
  // The granted scope is a list separated by spaces, and the calendar scope has to be found in it
  // even when another comes first.
  google.script("/token", {grant("openid " + std::string(kCalendarScope))});
  FakeBrowser browser(google, [](const Pairs& auth) { return redirect_with(auth, "&code=the-code"); });
  const auto status = sign_in(browser);
  ASSERT_TRUE(status) << status.error();

  // The authorization address: its nine pairs in order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : browser.auth) keys.push_back(k);
  EXPECT_THAT(keys, testing::ElementsAre("client_id", "redirect_uri", "response_type", "scope",
                                         "state", "code_challenge", "code_challenge_method",
                                         "access_type", "prompt"));
  // The client id contains a space, which shows up as + because the query is form-encoded.
  EXPECT_THAT(browser.opened, testing::StartsWith(google.base() + "/o/oauth2/v2/auth?client_id=client+id&"));
  EXPECT_EQ(value(browser.auth, "redirect_uri"), "http://127.0.0.1:" + std::to_string(browser.port) + "/");
  EXPECT_EQ(value(browser.auth, "state").size(), 43u);
  EXPECT_EQ(value(browser.auth, "scope"), kCalendarScope);

  // The browser's page, with its headers in order.
  EXPECT_THAT(browser.page, testing::StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_THAT(browser.page, testing::HasSubstr(
                                "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                                "Referrer-Policy: no-referrer\r\nContent-Security-Policy: default-src "
                                "'none'; style-src 'unsafe-inline'\r\n"));
  EXPECT_THAT(browser.page, testing::EndsWith(std::string(kSignedInPage)));

  // The exchange: PKCE holds, the pairs in order, the same redirect address.
  EXPECT_EQ(google.pkce_failures(), 0);
  const auto exchange = google.requests("/token").at(0).body;
  // The form body is no address by itself, so it is put behind a made-up one to let `query_pairs`
  // read it.
  const auto form = query_pairs("http://x/?" + exchange);
  std::vector<std::string> form_keys;
  for (const auto& [k, v] : form) form_keys.push_back(k);
  EXPECT_THAT(form_keys, testing::ElementsAre("client_id", "client_secret", "code", "code_verifier",
                                              "redirect_uri", "grant_type"));
  EXPECT_EQ(value(form, "redirect_uri"), value(browser.auth, "redirect_uri"));
  // Hashing the verifier from the exchange must give the challenge the browser carried earlier,
  // which ties both requests to one sign-in.
  EXPECT_EQ(pkce_challenge_s256(value(form, "code_verifier")), value(browser.auth, "code_challenge"));

  EXPECT_TRUE(status->signed_in);
  EXPECT_EQ(status->email, "me@example.com");
  ASSERT_EQ(status->calendars.size(), 2u);
  EXPECT_TRUE(status->calendars[0].selected);
  EXPECT_EQ(*gcal_store::load_stored_credentials(*context),
            (std::optional<gcal_store::Stored>{{"refresh-1", "me@example.com"}}));
  EXPECT_EQ(context->state.cached_token.get()->access_token, "access-1");
  EXPECT_EQ(event_names(), std::vector<std::string>{"gcal-changed"});
  EXPECT_EQ(held.size(), 1u);  // the first pass
  // A wait of 0 ms just asks whether the scheduler has been woken already.
  EXPECT_TRUE(context->state.scheduler_wake.wait_for(0ms));
  EXPECT_TRUE(port_closed(browser.port));
}

TEST(Pkce, MatchesTheRfcVector) {
  EXPECT_EQ(pkce_challenge_s256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const auto a = pkce_random_token();
  // 43 characters is the shortest verifier that PKCE allows. The alphabet below needs no
  // percent-encoding, so the token goes into a query unchanged.
  EXPECT_EQ(a.size(), 43u);
  EXPECT_NE(a, pkce_random_token());
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
}

TEST(RedirectHandler, AnswersOnlyTheOneRightRedirect) {
  RedirectContext redirect;
  redirect.expected_state = "S1";
  redirect.expected_host = "127.0.0.1:4000";
  // `sender` holds a promise while a redirect is awaited and is empty after one was delivered.
  auto future = redirect.sender.emplace().get_future();
  const auto ask = [&](std::string_view target, std::string_view host,
                       net::http::verb verb = net::http::verb::get) {
    net::RequestHeader header;
    header.method(verb);
    header.target(std::string(target));
    // An empty host leaves the header out, which is a different case from a wrong host.
    if (!host.empty()) header.set(net::http::field::host, std::string(host));
    return oauth_redirect_handler(redirect, header);
  };
  struct Case {
    std::string_view target, host;
    int status;
  };
  // Each row breaks one rule. The state must match as a whole, so S and S1x fail against S1. A
  // second state or code is refused even if it repeats the first value, and %zz is no valid
  // escape. The host must be the exact address and port, so localhost does not pass for 127.0.0.1.
  for (const auto& c : std::initializer_list<Case>{
           {"/?state=S1&code=x", "localhost:4000", 404},
           {"/?state=S1&code=x", "", 404},
           {"/?state=S2&code=x", "127.0.0.1:4000", 404},
           {"/?state=S&code=x", "127.0.0.1:4000", 404},
           {"/?state=S1x&code=x", "127.0.0.1:4000", 404},
           {"/?code=x", "127.0.0.1:4000", 404},
           {"/?state=S1&code=", "127.0.0.1:4000", 404},
           {"/?state=S1&state=S1&code=x", "127.0.0.1:4000", 404},
           {"/?state=S1&code=x&code=y", "127.0.0.1:4000", 404},
           {"/other?state=S1&code=x", "127.0.0.1:4000", 404},
           {"/?state=S1&code=%zz", "127.0.0.1:4000", 404},
       }) {
    const auto answer = ask(c.target, c.host);
    EXPECT_EQ(int(answer.status), c.status) << c.target << " " << c.host;
    EXPECT_EQ(answer.body, "") << c.target;
  }
  EXPECT_EQ(int(ask("/?state=S1&code=x", "127.0.0.1:4000", net::http::verb::post).status), 404);
  // None of the refused requests used up the promise, so the right redirect can still get through
  // after them.
  EXPECT_EQ(future.wait_for(0ms), std::future_status::timeout);

  const auto first = ask("/?state=S1&code=abc", "127.0.0.1:4000");
  EXPECT_EQ(int(first.status), 200);
  EXPECT_EQ(first.body, kSignedInPage);
  EXPECT_EQ(future.get().code, "abc");
  // A later one gets the page of its own query and delivers nothing.
  const auto second = ask("/?state=S1&error=access_denied&code=abc", "127.0.0.1:4000");
  // The query has both an error and a code, and the error decides which page is shown.
  EXPECT_EQ(second.body, kCancelledPage);
  EXPECT_FALSE(redirect.sender);
}

TEST_F(SignInTest, EndsWithTheTextOfEachWayOut) {
  struct Case {
    const char* name;
    FakeBrowser::Reply reply;
    std::string expected;
    std::string page;
  };
  // An empty `page` means that the page is not compared with a fixed text.
  const std::vector<Case> cases = {
      {"refused", [](const Pairs& a) { return redirect_with(a, "&error=access_denied"); },
       std::string(kSignInRefused), std::string(kCancelledPage)},
      {"wrong state then nothing", [](const Pairs&) { return std::string("state=nope&code=x"); },
       std::string(kSignInTimedOut), ""},
      {"no answer", [](const Pairs&) { return std::string(); }, std::string(kSignInTimedOut), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto short_context = quick();
    FakeBrowser browser(google, c.reply);
    // A redirect with the wrong state doesn't end the sign-in: it gets a 404 and the wait goes on
    // until it times out, so a stray request can't cancel a real one.
    EXPECT_EQ(sign_in(browser, short_context), Result<GcalStatus>(fail(c.expected)));
    if (!c.page.empty()) {
      EXPECT_THAT(browser.page, testing::EndsWith(c.page));
    }
    if (c.name == std::string("wrong state then nothing")) {
      EXPECT_EQ(tirvane_test::status_of(browser.page), 404);
    }
    // `port` is still 0 if the browser never came back, and then there is no known port to try.
    if (browser.port) {
      EXPECT_TRUE(port_closed(browser.port));
    }
    EXPECT_FALSE(short_context->state.signed_in);
  }
  // No case delivered a code, so there was nothing to exchange.
  EXPECT_TRUE(google.requests("/token").empty());

  // The opener's own error, "none", is replaced by a fixed text for the user.
  struct NoBrowser final : shell::UrlOpener {
    Result<void> open(std::string_view) override { return fail("none"); }
  } none;
  EXPECT_EQ(gcal_sign_in(context, none, io), Result<GcalStatus>(fail(std::string(kSignInNoBrowser))));

  GcalSetup unset;
  auto unconfigured = std::make_shared<GcalContext>(std::move(unset));
  EXPECT_EQ(gcal_sign_in(unconfigured, none, io),
            Result<GcalStatus>(fail(std::string(kSignInUnavailable))));
  // The missing setup is noticed before the counter moves, so such a call can't replace a sign-in
  // that is waiting.
  EXPECT_EQ(unconfigured->state.sign_in_generation, 0u);
}

TEST_F(SignInTest, ANewerSignInOrACancelReplacesAWaitingOne) {
  auto slow = quick(10s);
  // Starts a sign-in on another thread and returns once it is under way. The browser is held by
  // reference, so it must outlive the returned future.
  const auto waiting = [&](FakeBrowser& browser) {
    // Must be read before the start: read afterwards, it could already hold the new value and the
    // loop below would never end.
    const auto generation = slow->state.sign_in_generation.load();
    auto result = std::async(std::launch::async, [&] { return sign_in(browser, slow); });
    while (slow->state.sign_in_generation == generation) std::this_thread::sleep_for(1ms);
    // The moved counter says that the sign-in has begun, not that it waits for the redirect yet;
    // the pause gives it time to get there.
    std::this_thread::sleep_for(50ms);
    return result;
  };
  FakeBrowser silent(google, [](const Pairs&) { return std::string(); });
  auto first = waiting(silent);
  google.script("/token", {grant()});
  FakeBrowser browser(google, [](const Pairs& auth) { return redirect_with(auth, "&code=the-code"); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(sign_in(browser, slow));
  EXPECT_EQ(first.get(), Result<GcalStatus>(fail(std::string(kSignInReplaced))));
  // Far below the 10 s wait, so the first sign-in was ended by the newer one and not by its
  // time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // `silent.port` is 0, as this browser never came back, so the port is taken from the redirect
  // address it was given.
  EXPECT_TRUE(port_closed(net::parse_url(value(silent.auth, "redirect_uri"))->port.value()));

  auto again = waiting(silent);
  gcal_cancel_sign_in(*slow);
  EXPECT_EQ(again.get(), Result<GcalStatus>(fail(std::string(kSignInReplaced))));

  // A cancel while nobody waits only moves the counter.
  gcal_cancel_sign_in(*context);
  // The earlier cancel is not held against the next sign-in.
  EXPECT_TRUE(sign_in(browser));
}

TEST_F(SignInTest, AGrantWithoutCalendarAccessIsRevoked) {
  // A revoke is sent for the first row alone, where a refresh token came without calendar access.
  // The second answer names no scope, which counts as no access, but has no refresh token to
  // revoke. The third has the access and lacks the refresh token, and the fourth granted nothing.
  for (const auto& [answer, revoked, text] :
       std::initializer_list<std::tuple<GoogleAnswer, std::size_t, std::string_view>>{
           {grant("openid email"), 1, kSignInNeedsCalendar},
           {{200, R"({"access_token":"a"})"}, 0, kSignInNeedsCalendar},
           {grant(kCalendarScope, false), 0, kSignInNoRefreshToken},
           {{400, R"({"error":"invalid_grant"})"}, 0, "Google sign-in expired. Sign in again."},
       }) {
    // A new fixture for each row, so the count of revoke requests starts at 0; just `io` is shared
    // with the outer one.
    tirvane_test::GcalFixture f;
    f.google.script("/token", {answer});
    f.google.script("/revoke", {{200, ""}});
    FakeBrowser browser(f.google, [](const Pairs& auth) { return redirect_with(auth, "&code=the-code"); });
    EXPECT_EQ(gcal_sign_in(f.context, browser, io), Result<GcalStatus>(fail(std::string(text))));
    const auto revokes = f.google.requests("/revoke");
    ASSERT_EQ(revokes.size(), revoked) << answer.body;
    if (revoked) {
      EXPECT_EQ(revokes[0].body, "token=refresh-1");
    }
    EXPECT_FALSE(std::filesystem::exists(f.file(gcal_store::kCredentialFile)));
  }
}

TEST_F(SignInTest, AFailedReSignInLeavesTheAccountInPlace) {
  // The old account lives in three places: the credential file, the known calendars and the cached
  // access token. Each is checked after the failure.
  store("old-refresh", "old@example.com");
  context->state.known_calendars.set({{"old@example.com", "Old", {}, true, true}});
  cache_access_token(*context, "old-access", 3599);
  const auto before = read_gcal_status(*context);
  const auto file_before = tirvane_test::slurp(file(gcal_store::kCredentialFile));
  google.script("/token", {grant()});
  // The exchange works and the calendar list fails, so the sign-in ends with new tokens in hand.
  // Nothing of the old account may be replaced before the list has arrived.
  google.script(kList, {{500, "{}"}});
  FakeBrowser browser(google, [](const Pairs& auth) { return redirect_with(auth, "&code=the-code"); });
  EXPECT_EQ(sign_in(browser), Result<GcalStatus>(fail("Google is busy. Tirvane will try again later.")));
  EXPECT_EQ(read_gcal_status(*context), before);
  EXPECT_EQ(tirvane_test::slurp(file(gcal_store::kCredentialFile)), file_before);
  // The new account's token never reached the cache.
  EXPECT_EQ(context->state.cached_token.get()->access_token, "old-access");
}

TEST_F(SignInTest, LabelsTheAccountByItsPrimaryCalendar) {
  // "@example.com" has 12 characters, so 242 letters bring the id to exactly 254, the longest that
  // is still used as a label. With one more, 255, the general label takes over.
  const std::string at254 = std::string(254 - 12, 'a') + "@example.com";
  // An id with an @ is not enough if its calendar isn't the primary one, and a primary id without
  // an @ isn't used either.
  for (const auto& [items, label] : std::initializer_list<std::pair<Json, std::string>>{
           {Json::parse(R"([{"id":"x@y"}])"), "Google account"},
           {Json::parse(R"([{"id":"nobody","primary":true}])"), "Google account"},
           {Json::array({{{"id", at254}, {"primary", true}}}), at254},
           {Json::array({{{"id", at254 + "m"}, {"primary", true}}}), "Google account"},
       }) {
    tirvane_test::GcalFixture f;
    f.google.script("/token", {grant()});
    f.google.script(kList, {{200, Json{{"items", items}}.dump()}});
    FakeBrowser browser(f.google, [](const Pairs& auth) { return redirect_with(auth, "&code=the-code"); });
    const auto status = gcal_sign_in(f.context, browser, io);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->email, label);
  }
}

TEST_F(SignInTest, SignOutForgetsFirstThenRevokes) {
  struct Case {
    bool stored;
    std::optional<GoogleAnswer> revoke;
    bool notice;
  };
  // With nothing stored there is no token to revoke, so no request and no notice. A refusal and an
  // answer that comes 2 s late, longer than the sign-out waits, both give the notice, yet the
  // local files are gone in each row.
  for (const auto& c : std::initializer_list<Case>{
           {false, std::nullopt, false},
           {true, GoogleAnswer{200, ""}, false},
           {true, GoogleAnswer{400, "{}"}, true},
           {true, GoogleAnswer{200, "", {}, 2s}, true},
       }) {
    tirvane_test::GcalFixture f;
    if (c.revoke) f.google.script("/revoke", {*c.revoke});
    if (c.stored) f.store("refresh-9", "me@example.com");
    tirvane_test::spit(f.file(gcal_store::kPrefsFile), R"({"selected":[]})");
    f.context->state.needs_reauth = true;
    f.context->state.last_result.set(GcalSyncResult{});
    const auto status = gcal_sign_out(*f.context);
    EXPECT_FALSE(std::filesystem::exists(f.file(gcal_store::kCredentialFile)));
    EXPECT_FALSE(std::filesystem::exists(f.file(gcal_store::kPrefsFile)));
    // Comparing the JSON text of the whole status shows that the flag and the last result set
    // above leave no trace in it.
    EXPECT_EQ(Json(status).dump(),
              Json(GcalStatus{.configured = true,
                              .notice = c.notice ? std::optional(sign_out_notice(
                                                       "https://myaccount.example/permissions"))
                                                 : std::nullopt})
                  .dump());
    const auto revokes = f.google.requests("/revoke");
    ASSERT_EQ(revokes.size(), c.stored ? 1u : 0u);
    if (c.stored) {
      // The file is deleted first, so the token must have been read from it before that.
      EXPECT_EQ(revokes[0].body, "token=refresh-9");
    }
    EXPECT_EQ(f.event_names(), std::vector<std::string>{"gcal-changed"});
  }
  EXPECT_EQ(sign_out_notice("https://myaccount.google.com/permissions"),
            "Signed out on this PC, but Google couldn't be reached to remove access. You can "
            "remove Tirvane at myaccount.google.com/permissions.");
}

}  // namespace
}  // namespace tirvane_lib::commands
