/*
 * Checks the two query encoders by table and runs the HTTP client against a local fake server. The
 * server's callback picks an answer from the request target, and the tests then look at the parsed
 * answer, at the raw header the server recorded, or at whether the call failed. An HTTP error
 * status counts as an answer; an exceeded limit or a failed connection is an error.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include "fakes/fake_http_server.h"

namespace tirvane_lib::net {
namespace {

using namespace std::chrono_literals;
using tirvane_test::FakeAnswer;
using tirvane_test::FakeHttpServer;
using tirvane_test::http_answer;

HttpRequest to(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

TEST(QueryEncoding, PercentAndFormTables) {
  struct Case {
    std::string_view text, percent, form;
  };
  // The encoders differ on three characters: a space is `%20` or `+`, while `*` and `~` are each
  // escaped by one and kept by the other. "é" is escaped as its two UTF-8 bytes.
  const Case cases[] = {
      {"AC/DC", "AC%2FDC", "AC%2FDC"},
      {"Simon & Garfunkel", "Simon%20%26%20Garfunkel", "Simon+%26+Garfunkel"},
      {"Beyoncé", "Beyonc%C3%A9", "Beyonc%C3%A9"},
      {"*-._~", "%2A-._~", "*-._%7E"},
      {"a=b#c?d", "a%3Db%23c%3Fd", "a%3Db%23c%3Fd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_encode(c.text), c.percent) << c.text;
    EXPECT_EQ(form_encode(c.text), c.form) << c.text;
  }
}

TEST(HttpClient, SendsHeadersAndReadsTheAnswer) {
  FakeHttpServer server([](const std::string&, const std::string&) {
    return FakeAnswer{
        http_answer(201, "Created", "hello", "Set-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\n")};
  });
  auto client = make_http_client();
  auto answer = client->get({server.base() + "/x?y=1", {{"User-Agent", "UA/1"}, {"Cookie", ""}}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 201);
  EXPECT_EQ(answer->reason, "Created");
  EXPECT_EQ(answer->body, "hello");
  // The lookup ignores case, and repeated fields stay separate and in order.
  EXPECT_EQ(answer->values("set-cookie"), (std::vector<std::string>{"a=1; Path=/", "b=2"}));
  const auto head = server.heads().at(0);
  EXPECT_TRUE(head.starts_with("GET /x?y=1 HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("\r\nUser-Agent: UA/1\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nCookie:\r\n"), std::string::npos) << "an empty header is still sent";
}

TEST(HttpClient, LimitsBodyTimeAndRedirects) {
  FakeHttpServer server([](const std::string& target, const std::string&) -> FakeAnswer {
    if (target == "/big") return {http_answer(200, "OK", std::string(4096, 'x'))};
    if (target == "/slow") return {"", true};
    if (target.starts_with("/hop/")) {
      // Skips the five characters of "/hop/". `/hop/3` redirects to 2, 1 and 0, three hops;
      // `/hop/4` needs a fourth and fails.
      const int n = std::stoi(target.substr(5));
      if (n == 0) return {http_answer(200, "OK", "landed")};
      return {http_answer(302, "Found", "", "Location: /hop/" + std::to_string(n - 1) + "\r\n")};
    }
    return {http_answer(404, "Not Found", "{}")};
  });
  auto client = make_http_client();

  HttpRequest big = to(server.base() + "/big");
  big.max_body = 1024;
  EXPECT_FALSE(client->get(big));
  // The limit is inclusive: a body of exactly 4096 bytes passes.
  big.max_body = 4096;
  EXPECT_TRUE(client->get(big));

  HttpRequest slow = to(server.base() + "/slow");
  slow.total_timeout = 300ms;
  EXPECT_FALSE(client->get(slow));

  auto three = client->get(to(server.base() + "/hop/3"));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->body, "landed");
  EXPECT_FALSE(client->get(to(server.base() + "/hop/4"))) << "at most three redirects";

  auto missing = client->get(to(server.base() + "/nothing"));
  ASSERT_TRUE(missing) << "a non-2xx answer is still an answer";
  EXPECT_EQ(missing->status, 404);
}

TEST(HttpClient, NoServerIsAnError) {
  auto client = make_http_client();
  // Nothing is expected to listen on this loopback port; the timeout bounds the wait if the
  // connection is not refused at once.
  HttpRequest request = to("http://127.0.0.1:1/");
  request.connect_timeout = 2s;
  EXPECT_FALSE(client->get(request));
}

}  // namespace
}  // namespace tirvane_lib::net
