#pragma once
// Calendar text written by other people, made safe to show and to open: one clean line of
// bounded length, links found in free text, and the one test that admits a meeting link.
// Pure functions; any thread.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirvane_lib::commands {

// One line of at most `max` characters (Unicode scalar values, `max` at least 1): invisible
// and direction-changing characters dropped, every run of white space and control characters
// one blank, no blank at either end, and a longer text cut to `max` - 1 characters and "…".
std::string sanitize_text(std::string_view text, std::size_t max);

// The five named references (lt, gt, quot, apos, amp) and numeric ones ("&#65;", "&#x41;")
// decoded in one pass; anything else is copied as it stands.
std::string decode_html_entities(std::string_view text);

// Up to 20 "https://" links in the first 20,000 characters of `text` (references decoded
// first), each ending before white space, a control character or one of "'()<>[\]^`{|}, and
// without trailing . , : ; ! ?
std::vector<std::string> find_https_links(std::string_view text);

struct MeetingHost {
  std::string_view host;  // lower case
  bool subdomains;        // "*.host" is accepted too
};
inline constexpr std::array<MeetingHost, 7> kMeetingHosts{{
    {"meet.google.com", false},
    {"teams.microsoft.com", false},
    {"teams.live.com", false},
    {"zoom.us", true},
    {"zoomgov.com", true},
    {"webex.com", true},
    {"whereby.com", true},
}};

// The normalised form of a plain https link to a host of kMeetingHosts (no user name,
// password or port, at most 2048 bytes, no blank or control character anywhere); absent for
// every other text.
std::optional<std::string> allowed_meeting_url(std::string_view text);

}  // namespace tirvane_lib::commands
