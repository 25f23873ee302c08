/*
 * Checks the two GitHub sign-in calls, one asking for a device code and one trading that code for
 * a token. Most tests queue answers in a fake client, which hands them out in order, and then read
 * back the requests it recorded. The last test goes through the real client to a local server
 * instead. A call fails when its input is refused or no answer arrives, while an HTTP error status
 * still counts as an answer and comes back as a status and body pair.
 */
#include "commands/github_device.h"

#include <gtest/gtest.h>

#include "fakes/fake_http_server.h"
#include "fakes/fake_platform.h"

namespace tirvane_lib::commands {
namespace {

using fakes::FakeHttp;
using tirvane_test::FakeHttpServer;

const GithubDeviceSettings kSettings{.web_base = "https://github.test", .client_id = "Iv1.abc"};

TEST(GithubDevice, PlaceholderOrEmptyClientMeansNoSignIn) {
  EXPECT_TRUE(github_sign_in_available(kSettings));
  // Both ids count as not set up, so the call has to stop before it sends anything; the empty
  // request list shows that it did.
  for (const char* id : {"", "REPLACE_WITH_GITHUB_CLIENT_ID"}) {
    const GithubDeviceSettings settings{.client_id = id};
    EXPECT_FALSE(github_sign_in_available(settings));
    FakeHttp http;
    auto answer = github_device_code(http, settings);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "GitHub sign-in isn't available in this version yet.");
    EXPECT_TRUE(http.requests.empty());
  }
}

TEST(GithubDevice, PostsJsonToBothEndpointsAndHandsBackStatusAndBody) {
  FakeHttp http;
  http.script.push_back(FakeHttp::ok(R"({"device_code":"d1","user_code":"AB-12"})"));
  // The 400 answer must come back as a value, not an error, so that the reason in its body stays
  // readable to the caller.
  http.script.push_back(FakeHttp::ok(R"({"error":"bad_verification_code"})", {}, 400));

  auto code = github_device_code(http, kSettings);
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, Json::parse(R"({"status":200,"body":{"device_code":"d1","user_code":"AB-12"}})"));
  auto token = github_device_token(http, kSettings, "d1");
  ASSERT_TRUE(token) << token.error();
  EXPECT_EQ((*token)["status"], 400);
  EXPECT_EQ((*token)["body"]["error"], "bad_verification_code");

  ASSERT_EQ(http.requests.size(), 2u);
  EXPECT_EQ(http.requests[0].url, "https://github.test/login/device/code");
  EXPECT_EQ(Json::parse(*http.requests[0].post_body),
            Json::parse(R"({"client_id":"Iv1.abc","scope":"read:user"})"));
  EXPECT_EQ(http.requests[1].url, "https://github.test/login/oauth/access_token");
  EXPECT_EQ(Json::parse(*http.requests[1].post_body),
            Json::parse(R"({"client_id":"Iv1.abc","device_code":"d1",
                            "grant_type":"urn:ietf:params:oauth:grant-type:device_code"})"));
  for (const auto& request : http.requests) {
    // With zero redirects allowed, the posted body goes to the address checked above and is not
    // carried on to another one.
    EXPECT_EQ(request.max_redirects, 0);
    EXPECT_EQ(request.headers, (net::Headers{{"Accept", "application/json"},
                                             {"Content-Type", "application/json"}}));
  }
}

TEST(GithubDevice, AnswerThatIsNotJsonHasNullBodyAndNoAnswerFails) {
  FakeHttp http;
  http.script.push_back(FakeHttp::ok("<html>busy</html>", {}, 503));
  // There is no status to report for a failed connection, so the call itself fails and passes the
  // client's text on unchanged.
  http.script.push_back(fail("Couldn't connect to server"));
  auto page = github_device_code(http, kSettings);
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, Json::parse(R"({"status":503,"body":null})"));
  auto none = github_device_code(http, kSettings);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Couldn't connect to server");
}

TEST(GithubDevice, RefusesADeviceCodeThatIsNoneOfGithubs) {
  FakeHttp http;
  // An empty code and one of 201 characters are both refused before a request is made, with an
  // error that names the deviceCode argument.
  for (const std::string& code : {std::string(), std::string(201, 'x')}) {
    auto answer = github_device_token(http, kSettings, code);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find("deviceCode"), std::string::npos);
  }
  EXPECT_TRUE(http.requests.empty());
}

TEST(GithubDevice, PostsOverRealHttpToALocalServer) {
  // Declared before the server so that it is destroyed after it: the handler writes to it by
  // reference.
  std::string seen_target;
  FakeHttpServer server([&](const std::string& target, const std::string&) {
    seen_target = target;
    return tirvane_test::FakeAnswer{tirvane_test::http_answer(
        200, "OK", R"({"error":"authorization_pending"})", "Content-Type: application/json\r\n")};
  });
  const GithubDeviceSettings settings{.web_base = server.base(), .client_id = "Iv1.abc"};
  auto answer = github_device_token(*net::make_http_client(), settings, "d1");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, Json::parse(R"({"status":200,"body":{"error":"authorization_pending"}})"));
  EXPECT_EQ(seen_target, "/login/oauth/access_token");
  const auto heads = server.heads();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_TRUE(heads[0].starts_with("POST ")) << heads[0];
  EXPECT_NE(heads[0].find("Content-Type: application/json"), std::string::npos);
}

}  // namespace
}  // namespace tirvane_lib::commands
