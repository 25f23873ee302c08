/*
 * Pins which requests a stock quote and an artist picture send, in which order and with which
 * headers, and what JSON comes back. The parse tests feed bodies straight to the parsers. The
 * fetch tests queue answers in FakeHttp::script, one for each request in sending order, and then
 * read FakeHttp::requests. A quote takes three steps: cookies from the first go into the other
 * two, and the crumb from the second into the chart URL. The last test repeats both fetches with
 * the real client against a local server.
 */
#include "commands/fetch.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"
#include "fakes/fake_http_server.h"

namespace tirvane_lib::commands {
namespace {

using fakes::FakeHttp;
using tirvane_test::FakeAnswer;
using tirvane_test::FakeHttpServer;
using tirvane_test::http_answer;

constexpr const char* kAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";

const FetchSettings kFake{"http://cookies.test", "http://query.test", "http://music.test"};

// The parts are pasted in as raw text, so a caller can pass null, {} or a list of mixed types
// where a list of numbers belongs. The closes come before the times in the parameters but after
// them in the document.
std::string chart(std::string_view meta, std::string_view close, std::string_view times) {
  return R"({"chart":{"result":[{"meta":)" + std::string(meta) + R"(,"timestamp":)" +
         std::string(times) + R"(,"indicators":{"quote":[{"close":)" + std::string(close) +
         "}]}}],\"error\":null}}";
}

TEST(StockSymbols, OnlyShortPlainSymbolsPass) {
  // A symbol may have 20 characters: the long one here has 21, while the 20-letter one below
  // passes. One or two dots would be read as path steps in the chart URL, but three are an
  // ordinary name.
  for (const char* bad :
       {"", "ABCDEFGHIJKLMNOPQRSTU", "A B", "A/B", "\xC3\x89", "A&crumb=x", ".", ".."}) {
    FakeHttp http;
    EXPECT_EQ(fetch_stock_quote(http, kFake, bad, "1d"), nullptr) << bad;
    // The refusal comes before the network, so not even the cookie request goes out.
    EXPECT_TRUE(http.requests.empty()) << bad;
  }
  for (const char* good :
       {"^GSPC", "BRK-B", "EURUSD=X", "BTC-USD", "ABCDEFGHIJKLMNOPQRST", "...", "A.B"})
    EXPECT_TRUE(valid_symbol(good)) << good;
}

TEST(StockRanges, TableAndDefault) {
  using R = std::pair<std::string_view, std::string_view>;
  EXPECT_EQ(quote_range("1d"), R("1d", "5m"));
  EXPECT_EQ(quote_range("5d"), R("5d", "60m"));
  EXPECT_EQ(quote_range("1mo"), R("1mo", "1d"));
  EXPECT_EQ(quote_range("3mo"), R("3mo", "1d"));
  EXPECT_EQ(quote_range("1y"), R("1y", "1wk"));
  EXPECT_EQ(quote_range("6mo"), R("1mo", "1d"));
  EXPECT_EQ(quote_range(""), R("1mo", "1d"));
}

TEST(ParseChart, BuildsTheQuote) {
  // Closes and times are paired by index before unusable closes are dropped: 1 keeps 10, the null
  // takes 20 with it, 3.5 keeps 30, "x" takes 40 with it, and the last close, 4, has no time and
  // gets 0. So both lists stay equally long. The change is 110 - 100 = 10, which is 10 percent of
  // 100.
  const Json quote = parse_chart(
      "AAPL", chart(R"({"regularMarketPrice":110,"chartPreviousClose":100,"marketState":"PRE"})",
                    "[1, null, 3.5, \"x\", 4]", "[10, 20, 30, 40]"));
  EXPECT_EQ(quote.dump(),
            R"({"symbol":"AAPL","price":110.0,"prev_close":100.0,"change":10.0,"change_pct":10.0,)"
            R"("sparkline":[1.0,3.5,4.0],"timestamps":[10,30,0],"market_state":"PRE",)"
            R"("currency":null,"exchange":null})");
}

TEST(ParseChart, FallbacksAndNulls) {
  struct Case {
    const char* name;
    std::string body;
    std::string expect;  // a field check: "key=value" in the dump, or "null" for no quote
  };
  // Without either previous-close field the price itself stands in, so the change is 10 - 10 = 0.
  // A previous close of 0 leaves no base for a percentage, hence the null. A time that is a
  // fraction or too large for a signed 64-bit integer becomes 0, while a negative one stays. A
  // price that isn't a number or a close that isn't a list gives no quote at all.
  const Case cases[] = {
      {"previous close from the regular field",
       chart(R"({"regularMarketPrice":10,"regularMarketPreviousClose":8})", "[1]", "[1]"),
       R"("prev_close":8.0)"},
      {"no previous close at all", chart(R"({"regularMarketPrice":10})", "[1]", "[1]"),
       R"("prev_close":10.0,"change":0.0,"change_pct":0.0)"},
      {"zero previous close",
       chart(R"({"regularMarketPrice":10,"chartPreviousClose":0})", "[1]", "[1]"),
       R"("change_pct":null)"},
      {"no market state", chart(R"({"regularMarketPrice":10})", "[1]", "[1]"),
       R"("market_state":"REGULAR")"},
      {"currency and the exchange's full name",
       chart(R"({"regularMarketPrice":10,"currency":"EUR","exchangeName":"GER",)"
             R"("fullExchangeName":"XETRA"})",
             "[1]", "[1]"),
       R"("currency":"EUR","exchange":"XETRA")"},
      {"the exchange's short name when there is no full one",
       chart(R"({"regularMarketPrice":10,"currency":"","exchangeName":"CCC"})", "[1]", "[1]"),
       R"("currency":null,"exchange":"CCC")"},
      {"float and over-range times",
       chart(R"({"regularMarketPrice":10})", "[1,2,3]", "[1.5, 18446744073709551615, -7]"),
       R"("timestamps":[0,0,-7])"},
      {"no times", chart(R"({"regularMarketPrice":10})", "[1,2]", "null"), R"("timestamps":[0,0])"},
      {"price not a number", chart(R"({"regularMarketPrice":"10"})", "[1]", "[1]"), "null"},
      {"close not a list", chart(R"({"regularMarketPrice":10})", "{}", "[1]"), "null"},
      {"empty result", R"({"chart":{"result":[],"error":{"code":"Not Found"}}})", "null"},
      {"null result", R"({"chart":{"result":null,"error":null}})", "null"},
      {"not JSON", "<html>", "null"},
      {"trailing text", chart(R"({"regularMarketPrice":10})", "[1]", "[1]") + "x", "null"},
  };
  for (const auto& c : cases) {
    const std::string dump = parse_chart("X", c.body).dump();
    // The whole dump is compared here, because a good quote can hold null fields too and a search
    // for the word would find those.
    if (c.expect == "null") {
      EXPECT_EQ(dump, "null") << c.name;
    } else {
      EXPECT_NE(dump.find(c.expect), std::string::npos) << c.name << ": " << dump;
    }
  }
}

TEST(FetchStockQuote, ThreeRequestsInOrder) {
  FakeHttp http;
  // The header name matches in either case, the attributes after the semicolon are cut, and the
  // cookie with a control character is dropped. The rest is joined in order to A=1; B=2.
  http.script.push_back(FakeHttp::ok("", {{"Set-Cookie", "A=1; Domain=.test; Path=/"},
                                          {"set-cookie", "bad=\x01"},
                                          {"Set-Cookie", "B=2"}}));
  // Whitespace is trimmed at both ends but kept inside, where it is escaped as %20.
  http.script.push_back(FakeHttp::ok("  cr&u mb#\n"));
  http.script.push_back(FakeHttp::ok(chart(R"({"regularMarketPrice":5})", "[5]", "[1]")));
  const Json quote = fetch_stock_quote(http, kFake, "^GSPC", "5d");
  ASSERT_TRUE(quote.is_object());
  EXPECT_EQ(quote["symbol"], "^GSPC");
  ASSERT_EQ(http.requests.size(), 3u);
  EXPECT_EQ(http.requests[0].url, "http://cookies.test/");
  EXPECT_EQ(http.requests[1].url, "http://query.test/v1/test/getcrumb");
  // The crumb is one escaped query value, whatever the server put in it.
  EXPECT_EQ(
      http.requests[2].url,
      "http://query.test/v8/finance/chart/%5EGSPC?interval=60m&range=5d&crumb=cr%26u%20mb%23");
  const net::Headers expected{
      {"User-Agent", kAgent}, {"Accept", "application/json"}, {"Cookie", "A=1; B=2"}};
  EXPECT_EQ(http.requests[2].headers, expected);
}

TEST(FetchStockQuote, FailedStepsStillReachTheChart) {
  FakeHttp http;
  // A failed early step costs its cookies or its crumb but doesn't end the fetch: the Cookie
  // header goes out empty, and the crumb parameter is left off. A failure of the chart step makes
  // the result null.
  http.script.push_back(fail("refused"));
  http.script.push_back(FakeHttp::ok(R"({"finance":{"error":"x"}})"));
  http.script.push_back(FakeHttp::ok("{}", {}, 503));
  EXPECT_EQ(fetch_stock_quote(http, kFake, "AAPL", "1d"), nullptr);
  ASSERT_EQ(http.requests.size(), 3u);
  EXPECT_EQ(http.requests[2].url, "http://query.test/v8/finance/chart/AAPL?interval=5m&range=1d")
      << "an error document is no crumb";
  EXPECT_EQ(http.requests[1].headers[1], (std::pair<std::string, std::string>{"Cookie", ""}));

  FakeHttp broken;
  broken.script = {fail("refused"), fail("refused"), fail("timed out")};
  EXPECT_EQ(fetch_stock_quote(broken, kFake, "AAPL", "1d"), nullptr);
}

TEST(ParseArtistPictures, BodyTable) {
  struct Case {
    const char* name;
    const char* body;
    Json expect;
  };
  // A picture URL is passed over when it isn't a string, isn't https or has an empty path part, as
  // in artist//. In the second case that rules out xl, so big is returned. A first hit without a
  // picture gives null even if a later hit has one.
  const Case cases[] = {
      {"unknown artist", R"({"data":[],"total":0})", nullptr},
      {"placeholder xl, real big",
       R"({"data":[{"picture_xl":"https://img.test/images/artist//1000x1000.jpg","picture_big":"https://img.test/a/big.jpg"}]})",
       "https://img.test/a/big.jpg"},
      {"all unusable",
       R"({"data":[{"picture_xl":"https://img.test/artist//x.jpg","picture_big":5,"picture_medium":null}]})",
       nullptr},
      {"only the first hit counts",
       R"({"data":[{"name":"a"},{"picture_xl":"https://img.test/b.jpg"}]})", nullptr},
      {"plain http is not shown", R"({"data":[{"picture_xl":"http://img.test/b.jpg"}]})", nullptr},
      {"not JSON", "<html>", nullptr},
      {"data not a list", R"({"data":{"picture_xl":"https://img.test/b.jpg"}})", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_artist_pictures("A", c.body), c.expect) << c.name;
}

TEST(FetchArtistPic, UsesAnyStatusAndNullOnTransportFailure) {
  FakeHttp http;
  // The status is ignored here: a 404 with a usable body still gives the picture, unlike the chart
  // step.
  http.script.push_back(
      FakeHttp::ok(R"({"data":[{"picture_big":"https://img.test/p.jpg"}]})", {}, 404));
  EXPECT_EQ(fetch_artist_pic(http, kFake, "Simon & Garfunkel"), "https://img.test/p.jpg");
  // A space becomes a plus here, whereas the crumb gets %20. The ampersand is escaped because it
  // would otherwise start a new parameter.
  EXPECT_EQ(http.requests.at(0).url,
            "http://music.test/search/artist?q=Simon+%26+Garfunkel&limit=1");
  EXPECT_EQ(http.requests.at(0).headers, (net::Headers{{"User-Agent", "Mozilla/5.0"}}));

  FakeHttp down;
  down.script.push_back(fail("refused"));
  EXPECT_EQ(fetch_artist_pic(down, kFake, "AC/DC"), nullptr);
}

// Over the wire: the real client against a scripted server.
TEST(FetchOverTheWire, QuoteAndArtist) {
  // The chart and search routes match by prefix because a query string follows the path. The root
  // answers 404, yet its cookies must still be used.
  FakeHttpServer server([](const std::string& target, const std::string&) -> FakeAnswer {
    if (target == "/")
      return {http_answer(404, "Not Found", "", "Set-Cookie: a=1; Secure\r\nSet-Cookie: b=2\r\n")};
    if (target == "/v1/test/getcrumb") return {http_answer(200, "OK", "abc")};
    if (target.starts_with("/v8/finance/chart/AAPL"))
      return {http_answer(
          200, "OK",
          chart(R"({"regularMarketPrice":2,"chartPreviousClose":1})", "[1,2]", "[1,2]"))};
    if (target.starts_with("/v8/finance/chart/MSFT"))
      return {http_answer(500, "Internal Server Error", "{}")};
    // 5 << 20 is 5242880 bytes, more than a quote fetch accepts as a body.
    if (target.starts_with("/v8/finance/chart/BIG"))
      return {http_answer(200, "OK", std::string(5 << 20, ' '))};
    if (target.starts_with("/search/artist"))
      return {http_answer(200, "OK", R"({"data":[{"picture_medium":"https://img.test/m.jpg"}]})")};
    return {http_answer(404, "Not Found", "")};
  });
  auto http = net::make_http_client();
  const FetchSettings local{server.base(), server.base(), server.base()};

  const Json quote = fetch_stock_quote(*http, local, "AAPL", "1y");
  ASSERT_TRUE(quote.is_object());
  EXPECT_EQ(quote["change_pct"], 100.0);
  const auto heads = server.heads();
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_NE(heads[0].find("User-Agent: " + std::string(kAgent) + "\r\n"), std::string::npos);
  EXPECT_NE(heads[1].find("\r\nCookie: a=1; b=2\r\n"), std::string::npos) << heads[1];
  // The space after abc ends the request target, so nothing may follow the crumb.
  EXPECT_TRUE(heads[2].starts_with("GET /v8/finance/chart/AAPL?interval=1wk&range=1y&crumb=abc "))
      << heads[2];
  EXPECT_NE(heads[2].find("\r\nAccept: application/json\r\n"), std::string::npos);

  EXPECT_EQ(fetch_stock_quote(*http, local, "MSFT", "1d"), nullptr) << "non-2xx";
  EXPECT_EQ(fetch_stock_quote(*http, local, "BIG", "1d"), nullptr) << "past the body limit";

  EXPECT_EQ(fetch_artist_pic(*http, local, "Beyoncé"), "https://img.test/m.jpg");
  EXPECT_TRUE(server.heads().back().starts_with("GET /search/artist?q=Beyonc%C3%A9&limit=1 "));
}

}  // namespace
}  // namespace tirvane_lib::commands
