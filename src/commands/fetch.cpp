/*
 * Looks up stock quotes and artist pictures over HTTP and reduces the answers to small JSON
 * values. Each lookup has two halves: a fetch function that builds the requests and caps their
 * bodies, and a parse function that works on the body text alone, without the network. A quote
 * takes three requests in a fixed order, because the cookies of the first go into the second and
 * third, and the crumb from the second goes into the third. Losing the cookies or the crumb
 * doesn't stop a quote; losing the chart does.
 */
#include "commands/fetch.h"

#include <cmath>
#include <limits>

#include "log/log.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::fetch";
constexpr const char* kBrowserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36";
// Body caps for the requests below, in bytes: 4 << 20 is 4 MiB, 4 << 10 is 4 KiB, 64 << 10 is 64
// KiB and 1 << 20 is 1 MiB.
constexpr std::size_t kChartLimit = 4 << 20;
constexpr std::size_t kCrumbLimit = 4 << 10;
constexpr std::size_t kCookieLimit = 64 << 10;
constexpr std::size_t kArtistLimit = 1 << 20;
constexpr std::size_t kLoggedErrorBytes = 500;

// A text as a quoted JSON string, whatever bytes it holds.
std::string json_quoted(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
}

// A CR or LF in a header value would begin a new header line, so only tab and printable ASCII
// (0x20 to 0x7e) pass. DEL and bytes from 0x80 up fail; an empty value passes.
bool header_safe(std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  }
  return true;
}

// Returns a view into the caller's text, valid only as long as that text is. Text of nothing but
// blanks gives an empty view.
std::string_view trim(std::string_view s) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// At most `n` characters of UTF-8 text, never cutting one in two.
std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    // Takes the lead byte, then the 10xxxxxx bytes that continue it: with n = 1, the bytes C3 A9
    // 61 stop at i = 2.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// Outside text in a log line stays on that line: control characters are written as escapes.
std::string loggable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      // A newline comes out as the four characters \x0a. Bytes from 0x80 up are copied, which
      // leaves UTF-8 text readable.
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += ch;
    }
  }
  return out;
}

// JSON has no infinity or NaN, so those become null here.
Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

}  // namespace

bool valid_symbol(std::string_view symbol) {
  if (symbol.empty() || symbol.size() > 20) return false;
  // As a path segment of the chart address these would climb the service's path.
  if (symbol == "." || symbol == "..") return false;
  // The extra characters admit symbols such as "^GSPC", "BRK-B" and "EURUSD=X"; a slash, a space
  // or a percent sign fails.
  for (const char c : symbol) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == '^' || c == '=';
    if (!ok) return false;
  }
  return true;
}

// Only these fixed pairs are returned, never the caller's own text; an unknown or empty range gets
// a month of daily points. The views point at literals, so they don't expire.
std::pair<std::string_view, std::string_view> quote_range(std::string_view range) {
  if (range == "1d") return {"1d", "5m"};
  if (range == "5d") return {"5d", "60m"};
  if (range == "3mo") return {"3mo", "1d"};
  if (range == "1y") return {"1y", "1wk"};
  return {"1mo", "1d"};
}

std::string cookie_string(const net::HttpResponse& response) {
  std::string joined;
  for (const auto& value : response.values("Set-Cookie")) {
    if (!header_safe(value)) continue;
    // Only the part before the first semicolon is sent back: "A=1; Path=/" gives "A=1". With no
    // semicolon, find returns npos and substr keeps the whole value.
    const std::string_view pair = std::string_view(value).substr(0, value.find(';'));
    if (!joined.empty()) joined += "; ";
    joined += pair;
  }
  return joined;
}

Json parse_chart(std::string_view symbol, std::string_view body) {
  // With exceptions off, malformed JSON gives a discarded value instead of a throw.
  const Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded()) return nullptr;
  // Points into doc, which is const and lives to the end of the function, so the pointer stays
  // good.
  const Json* result = nullptr;
  if (doc.is_object() && doc.contains("chart") && doc["chart"].is_object()) {
    const Json& chart = doc["chart"];
    if (chart.contains("result") && chart["result"].is_array() && !chart["result"].empty())
      result = &chart["result"][0];
    if (!result) {
      // The ASCII dump escapes control characters and non-ASCII text, so the cut at 500 bytes
      // can't split a UTF-8 character.
      std::string error = chart.contains("error") ? chart["error"].dump(-1, ' ', true) : "null";
      if (error.size() > kLoggedErrorBytes) error.resize(kLoggedErrorBytes);
      logging::error(kTarget, "fetch_stock_quote[{}]: null result — {}", symbol, error);
      return nullptr;
    }
  }
  // Catches a document with no chart object, and a first result that isn't an object, on which
  // value() below would throw.
  if (!result || !result->is_object()) {
    logging::error(kTarget, "fetch_stock_quote[{}]: null result — {}", symbol, "null");
    return nullptr;
  }
  const Json& r = *result;
  const Json meta = r.value("meta", Json::object());
  if (!meta.is_object() || !meta.contains("regularMarketPrice") ||
      !meta["regularMarketPrice"].is_number())
    return nullptr;
  const double price = meta["regularMarketPrice"].get<double>();
  // With neither previous close present the price stands in for it, which makes the change 0.
  double prev_close = price;
  if (meta.contains("chartPreviousClose") && meta["chartPreviousClose"].is_number()) {
    prev_close = meta["chartPreviousClose"].get<double>();
  } else if (meta.contains("regularMarketPreviousClose") &&
             meta["regularMarketPreviousClose"].is_number()) {
    prev_close = meta["regularMarketPreviousClose"].get<double>();
  }
  const std::string market_state = meta.contains("marketState") && meta["marketState"].is_string()
                                       ? meta["marketState"].get<std::string>()
                                       : "REGULAR";
  // What the card names the listing by; null when the service leaves it out.
  const auto text_of = [&meta](std::initializer_list<const char*> keys) -> Json {
    for (const char* key : keys) {
      if (meta.contains(key) && meta[key].is_string() &&
          !meta[key].get_ref<const std::string&>().empty())
        return meta[key];
    }
    return nullptr;
  };
  Json currency = text_of({"currency"});
  // The full name is preferred; the short one is used when the full one is missing, empty or not a
  // string.
  Json exchange = text_of({"fullExchangeName", "exchangeName"});

  const Json* close = nullptr;
  if (r.contains("indicators") && r["indicators"].is_object()) {
    const Json& ind = r["indicators"];
    if (ind.contains("quote") && ind["quote"].is_array() && !ind["quote"].empty() &&
        ind["quote"][0].is_object() && ind["quote"][0].contains("close"))
      close = &ind["quote"][0]["close"];
  }
  // A missing close list means no quote at all, but an empty one is accepted and gives an empty
  // sparkline.
  if (!close || !close->is_array()) return nullptr;
  // A named array makes both branches of the conditional lvalues, so times binds to either without
  // a copy.
  static const Json kNoTimes = Json::array();
  const Json& times =
      r.contains("timestamp") && r["timestamp"].is_array() ? r["timestamp"] : kNoTimes;

  Json sparkline = Json::array(), timestamps = Json::array();
  for (std::size_t i = 0; i < close->size(); ++i) {
    const Json& c = (*close)[i];
    // Gaps are dropped from both lists together, so the lists keep the same length: closes [1.5,
    // null, 2.0] with times [10, 20, 30] give [1.5, 2.0] and [10, 30]. A point without a usable
    // time gets 0.
    if (!c.is_number()) continue;
    sparkline.push_back(c.get<double>());
    std::int64_t t = 0;
    if (i < times.size()) {
      const Json& ti = times[i];
      // Tested first because is_number_integer() is also true for unsigned values. One above the
      // int64 maximum keeps the 0.
      if (ti.is_number_unsigned()) {
        const auto u = ti.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          t = static_cast<std::int64_t>(u);
      } else if (ti.is_number_integer()) {
        t = ti.get<std::int64_t>();
      }
    }
    timestamps.push_back(t);
  }
  const double change = price - prev_close;
  // A price of 110 after 100 gives a change of 10 and 10 percent. A previous close of 0 gives
  // infinity or NaN, sent as null.
  const double change_pct = change / prev_close * 100.0;
  logging::debug(kTarget, "fetch_stock_quote[{}]: price={} pts={}", symbol, price,
                 sparkline.size());
  return Json{{"symbol", std::string(symbol)},
              {"price", finite_or_null(price)},
              {"prev_close", finite_or_null(prev_close)},
              {"change", finite_or_null(change)},
              {"change_pct", finite_or_null(change_pct)},
              {"sparkline", std::move(sparkline)},
              {"timestamps", std::move(timestamps)},
              {"market_state", market_state},
              {"currency", std::move(currency)},
              {"exchange", std::move(exchange)}};
}

Json fetch_stock_quote(net::HttpClient& http, const FetchSettings& settings,
                       const std::string& symbol, const std::string& range) {
  if (!valid_symbol(symbol)) {
    // The rejected text may hold any bytes, so it is logged in quoted form.
    logging::warn(kTarget, "fetch_stock_quote: rejected invalid symbol {}", json_quoted(symbol));
    return nullptr;
  }
  const auto [sent_range, interval] = quote_range(range);

  net::HttpRequest cookie_request{settings.quote_cookie_base + "/",
                                  {{"User-Agent", kBrowserAgent}}};
  cookie_request.max_body = kCookieLimit;
  std::string cookies;
  // A failed request leaves the cookies empty and the lookup goes on. The status isn't looked at,
  // only the headers.
  if (auto answer = http.get(cookie_request)) cookies = cookie_string(*answer);

  net::HttpRequest crumb_request{settings.quote_base + "/v1/test/getcrumb",
                                 {{"User-Agent", kBrowserAgent}, {"Cookie", cookies}}};
  crumb_request.max_body = kCrumbLimit;
  std::string crumb;
  if (auto answer = http.get(crumb_request)) crumb = std::string(trim(answer->body));
  // A body that opens with a brace is taken for a JSON answer, not a crumb, and the chart is then
  // asked for without one.
  if (crumb.starts_with('{')) crumb.clear();
  logging::debug(kTarget, "fetch_stock_quote[{}]: crumb {}", symbol,
                 crumb.empty() ? "unavailable" : "obtained");

  // The crumb comes from outside: escaped, it can only ever be the one query value.
  std::string url = settings.quote_base + "/v8/finance/chart/" + net::percent_encode(symbol) +
                    "?interval=" + std::string(interval) + "&range=" + std::string(sent_range);
  if (!crumb.empty()) url += "&crumb=" + net::percent_encode(crumb);
  net::HttpRequest chart_request{
      url, {{"User-Agent", kBrowserAgent}, {"Accept", "application/json"}, {"Cookie", cookies}}};
  chart_request.max_body = kChartLimit;
  auto chart = http.get(chart_request);
  if (!chart) return nullptr;
  if (chart->status < 200 || chart->status > 299) {
    // When the answer has no reason text, the standard phrase for its status is logged in its
    // place.
    std::string reason =
        chart->reason.empty() ? std::string(net::reason_phrase(chart->status)) : chart->reason;
    logging::error(kTarget, "fetch_stock_quote[{}]: HTTP {} {}", symbol, chart->status,
                   loggable(reason));
    return nullptr;
  }
  return parse_chart(symbol, chart->body);
}

Json parse_artist_pictures(std::string_view artist, std::string_view body) {
  const Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded()) return nullptr;
  const Json* hit = nullptr;
  if (doc.is_object() && doc.contains("data") && doc["data"].is_array() && !doc["data"].empty())
    hit = &doc["data"][0];
  if (hit && hit->is_object()) {
    // Tried from the first key to the last, so a placeholder or missing picture under one key
    // falls through to the next.
    for (const char* key : {"picture_xl", "picture_big", "picture_medium"}) {
      if (!hit->contains(key) || !(*hit)[key].is_string()) continue;
      const auto& url = (*hit)[key].get_ref<const std::string&>();
      // "artist//" marks the service's placeholder; only https addresses are shown.
      if (url.find("artist//") != std::string::npos || !url.starts_with("https://")) continue;
      logging::debug(kTarget, "fetch_artist_pic[{}]: found {} = {}", loggable(artist), key,
                     loggable(url));
      return url;
    }
  }
  logging::debug(kTarget, "fetch_artist_pic[{}]: no usable picture found", loggable(artist));
  return nullptr;
}

Json fetch_artist_pic(net::HttpClient& http, const FetchSettings& settings,
                      const std::string& artist) {
  // One hit is asked for because parse_artist_pictures reads only the first.
  net::HttpRequest request{
      settings.music_base + "/search/artist?q=" + net::form_encode(artist) + "&limit=1",
      {{"User-Agent", "Mozilla/5.0"}}};
  request.max_body = kArtistLimit;
  auto answer = http.get(request);
  if (!answer) return nullptr;
  logging::debug(kTarget, "fetch_artist_pic[{}]: {}", loggable(artist),
                 loggable(first_chars(answer->body, 300)));
  return parse_artist_pictures(artist, answer->body);
}

}  // namespace tirvane_lib::commands
