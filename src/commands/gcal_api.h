#pragma once
// The request layer under every call to Google: requests with the calendar client's settings,
// Calendar API v3 addresses, the authorised GET, and the two mappings of failures to GcalError
// with their user texts (transport failures, and answers with an error status).
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/gcal_state.h"
#include "net/http_client.h"

namespace tirvane_lib::commands {

inline constexpr std::string_view kGcalUserAgent = "Tirvane Calendar";
inline constexpr std::string_view kGoogleUnreachable =
    "Couldn't reach Google. Check your connection.";
inline constexpr std::string_view kGoogleTalkFailed = "Couldn't talk to Google.";
inline constexpr std::string_view kGoogleRequestBroken =
    "Internal error building a Google request.";

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// A request with the calendar client's settings: its user agent, the context's limit for the
// whole request, redirects not followed (a 3xx reaches the caller as it is).
net::HttpRequest gcal_request(const GcalContext& context, std::string url);

// `text` as one path segment: tab and line breaks removed; controls, non-ASCII bytes, blank,
// " # % / < > ? ` { } and backslash written as %XX.
std::string encode_path_segment(std::string_view text);

// The base followed by the three segments ("." and ".." left out) and the pairs as an
// application/x-www-form-urlencoded query. A base that does not parse as an http(s) URL gives
// the Message kGoogleRequestBroken.
std::expected<std::string, GcalError> calendar_api_url(
    std::string_view base, const std::array<std::string_view, 3>& segments,
    const QueryPairs& pairs);
std::expected<std::string, GcalError> calendar_api_url(
    const GcalContext& context, const std::array<std::string_view, 3>& segments,
    const QueryPairs& pairs);

// Sends the GET with "Authorization: Bearer {token}" through the context's client. The token
// is never logged; one that is no valid header value is never sent and fails as a transport
// failure.
std::expected<net::HttpResponse, net::HttpFailure> google_get(GcalContext& context,
                                                              const std::string& url,
                                                              std::string_view access_token);

// kGoogleUnreachable for time-outs and failures to resolve, connect or shake hands;
// kGoogleTalkFailed for everything else.
std::string network_error_text(const net::HttpFailure& failure);

// The seconds of a Retry-After value: visible ASCII and tabs only, trimmed, an unsigned 64-bit
// decimal with an optional "+". Anything else (an HTTP date included) gives none.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);

// The error of an answer whose status is outside 2xx (the body searched case-sensitively).
GcalError api_error_from_status(std::uint16_t status, std::string_view body,
                                std::optional<std::uint64_t> retry_after);

// The failed-answer steps: the first Retry-After header, the body, the warning
// "google_calendar: Calendar API answered {status}", then api_error_from_status.
GcalError failed_answer_error(const net::HttpResponse& response);

}  // namespace tirvane_lib::commands
