/*
 * Builds the HTTP requests that go to Google and turns what goes wrong with them into GcalError
 * values or user texts. An address from calendar_api_url is sent with google_get; a transport
 * failure then gets its text from network_error_text, while an answer with an error status goes to
 * failed_answer_error, which reads the wait hint and hands over to api_error_from_status.
 * gcal_request is the common start of the requests here and of those to the token service, so its
 * limits hold for both unless a caller overrides them afterwards. Nothing here keeps state of its
 * own: settings, addresses and the HTTP client come from the GcalContext.
 */
#include "commands/gcal_api.h"

#include <charconv>

#include "log/log.h"
#include "net/url.h"

namespace tirvane_lib::commands {
namespace {

// Far above a page of 250 events; an answer this large is not one Google sends.
constexpr std::size_t kMaxAnswer = 16 << 20;

bool contains(std::string_view body, std::string_view word) {
  return body.find(word) != std::string_view::npos;
}

bool header_value(std::string_view value) {
  return std::ranges::all_of(value, [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c <= 0x7E);
  });
}

}  // namespace

net::HttpRequest gcal_request(const GcalContext& context, std::string url) {
  net::HttpRequest request{std::move(url), {{"User-Agent", std::string(kGcalUserAgent)}}};
  request.connect_timeout = context.timings.http_timeout;
  request.total_timeout = context.timings.http_timeout;
  // With no redirect followed, a bearer token or a form body holding the client secret goes only
  // to the address it was built for.
  request.max_redirects = 0;
  request.max_body = kMaxAnswer;
  return request;
}

// The percent sign is itself escaped, so text that already holds escapes is escaped once more and
// arrives as it was given: "a/b" becomes "a%2Fb", and "%2F" becomes "%252F".
std::string encode_path_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kEncoded = " \"#%/<>?`{}\\";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c < 0x20 || c >= 0x7F || kEncoded.find(ch) != std::string_view::npos) {
      out += '%';
      // High four bits first: the UTF-8 bytes 0xC3 0xA9 come out as %C3%A9.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::expected<std::string, GcalError> calendar_api_url(
    std::string_view base, const std::array<std::string_view, 3>& segments,
    const QueryPairs& pairs) {
  auto url = net::parse_url(base);
  if (!url || (url->scheme != "http" && url->scheme != "https"))
    return std::unexpected(GcalError::text(std::string(kGoogleRequestBroken)));
  for (const auto segment : segments) {
    // Under the URL rules a dot segment is a step within the path and not a name, and
    // encode_path_segment leaves dots as they are. Such a segment is skipped, which makes the path
    // one segment shorter.
    if (segment == "." || segment == "..") continue;
    // "/" alone is one empty segment, which the first segment takes over.
    if (url->path.size() == 1 && url->path.front().empty()) url->path.clear();
    url->path.push_back(encode_path_segment(segment));
  }
  if (!pairs.empty()) {
    // A query already in the base is kept and extended: "a=1" with the pair b, 2 gives "a=1&b=2".
    std::string query = url->query.value_or("");
    for (const auto& [key, value] : pairs) {
      if (!query.empty()) query += '&';
      query += net::form_encode(key) + "=" + net::form_encode(value);
    }
    url->query = std::move(query);
  }
  return url->href();
}

std::expected<std::string, GcalError> calendar_api_url(
    const GcalContext& context, const std::array<std::string_view, 3>& segments,
    const QueryPairs& pairs) {
  return calendar_api_url(context.endpoints.calendar_api_base, segments, pairs);
}

std::expected<net::HttpResponse, net::HttpFailure> google_get(GcalContext& context,
                                                              const std::string& url,
                                                              std::string_view access_token) {
  // A line break in the token would add headers of its own.
  if (!header_value(access_token)) {
    // The kind Setup makes network_error_text answer kGoogleTalkFailed, not the advice to check
    // the connection.
    return std::unexpected(
        net::HttpFailure{net::HttpFailure::Kind::Setup, "the access token is no header value"});
  }
  auto request = gcal_request(context, url);
  request.headers.emplace_back("Authorization", "Bearer " + std::string(access_token));
  return context.http().send(request);
}

std::string network_error_text(const net::HttpFailure& failure) {
  using Kind = net::HttpFailure::Kind;
  switch (failure.kind) {
    case Kind::Timeout:
    case Kind::Resolve:
    case Kind::Connect:
    case Kind::Tls:
      return std::string(kGoogleUnreachable);
    default:
      return std::string(kGoogleTalkFailed);
  }
}

std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  if (!header_value(value)) return std::nullopt;
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // One plus is taken off, so "+30" gives 30, while "++30" fails the digit test below.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || value.front() < '0' || value.front() > '9') return std::nullopt;
  std::uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // Both tests are needed. from_chars stops at the first non-digit without an error, so "12x"
  // would pass as 12 without the end test; a number above 64 bits shows up in the error code.
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return seconds;
}

GcalError api_error_from_status(std::uint16_t status, std::string_view body,
                                std::optional<std::uint64_t> retry_after) {
  if (status == 401) return GcalError::auth_rejected();
  if (status == 403) {
    // The search is case-sensitive, so "userRateLimitExceeded" does not contain
    // "rateLimitExceeded" and needs its own test. Used-up quotas come back with time, hence busy
    // and not a refusal.
    if (contains(body, "rateLimitExceeded") || contains(body, "userRateLimitExceeded") ||
        contains(body, "quotaExceeded") || contains(body, "dailyLimitExceeded"))
      return GcalError::busy(retry_after);
    // A refresh brings no further scopes, so a token without the needed ones counts as an expired
    // sign-in, not as a rejected token.
    if (contains(body, "insufficientPermissions") ||
        contains(body, "ACCESS_TOKEN_SCOPE_INSUFFICIENT"))
      return GcalError::auth_expired();
    if (contains(body, "accessNotConfigured") || contains(body, "SERVICE_DISABLED"))
      return GcalError::text(
          "Google Calendar isn't switched on for this version's Google project.");
    return GcalError::text("Google refused access to the calendar.");
  }
  if (status == 429 || (status >= 500 && status <= 599)) return GcalError::busy(retry_after);
  if (status == 404 || status == 410) return GcalError::calendar_gone();
  // Takes whatever is left, unfollowed redirects included: a 302 gives "Google answered 302."
  return GcalError::text("Google answered " + std::to_string(status) + ".");
}

GcalError failed_answer_error(const net::HttpResponse& response) {
  const auto values = response.values("Retry-After");
  // A Retry-After that cannot be parsed counts the same as a missing one.
  const auto retry_after = values.empty() ? std::nullopt : parse_retry_after(values.front());
  logging::warn(kGcalLogTarget, "google_calendar: Calendar API answered {}", response.status);
  return api_error_from_status(static_cast<std::uint16_t>(response.status), response.body,
                               retry_after);
}

}  // namespace tirvane_lib::commands
