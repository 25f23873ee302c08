/*
 * Cleans foreign calendar text for display and finds the links in it. sanitize_text and
 * find_https_links cut by decoded characters, so a cut never splits a UTF-8 sequence.
 * find_https_links decodes HTML references before it scans, while allowed_meeting_url judges its
 * whole input as one candidate and searches for nothing in it. The functions share no state and
 * need no order of calls.
 */
#include "commands/calendar_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "net/url.h"
#include "util/utf8.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::size_t kMaxLinks = 20;
constexpr std::size_t kLinkSearchChars = 20'000;
// Counted in bytes, unlike the search limit above, which counts characters.
constexpr std::size_t kMaxMeetingUrl = 2048;

using util::is_white_space;
bool control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Invisible, or changing the direction of the text around it.
bool dropped(char32_t c) {
  // The range from U+200B holds the zero-width joiner too, so an emoji built with joiners comes
  // out as its separate parts.
  return c == 0x00AD || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool ends_link(char32_t c) {
  return is_white_space(c) || control(c) ||
         std::u32string_view(U"\"'()<>[\\]^`{|}").find(c) != std::u32string_view::npos;
}

// Takes the part after "#": "65" and "x41" both give "A". from_chars accepts no plus sign, hence
// the skip of one. Overflow, trailing characters, surrogates and values above U+10FFFF give
// nothing, so append_utf8 receives scalar values only.
std::optional<char32_t> numeric_reference(std::string_view name) {
  int base = 10;
  if (!name.empty() && (name[0] == 'x' || name[0] == 'X')) {
    base = 16;
    name.remove_prefix(1);
  }
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value, base);
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return char32_t(value);
}

std::optional<std::string> reference(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name == "amp") return "&";
  if (name.starts_with('#')) {
    if (const auto c = numeric_reference(name.substr(1))) {
      std::string out;
      util::append_utf8(out, *c);
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string sanitize_text(std::string_view text, std::size_t max) {
  std::u32string out;
  bool last_was_space = true;  // so leading space never survives
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = util::next_scalar(text, i);
    // Skipped before the blank logic, so a blank, an invisible character and another blank still
    // make one blank.
    if (dropped(c)) continue;
    if (is_white_space(c) || control(c)) {
      if (!last_was_space) out += U' ';
      last_was_space = true;
    } else {
      out += c;
      last_was_space = false;
    }
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  // The ellipsis counts towards the limit: with `max` 5, "abcdefg" becomes "abcd…".
  if (out.size() > max) {
    out.resize(max > 0 ? max - 1 : 0);
    out += U'…';
  }
  return util::encode_utf8(out);
}

std::string decode_html_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const auto semicolon = text.find(';', i + 1);
    // At most nine bytes may stand between "&" and ";", which still admits the longest plain form,
    // "&#x10FFFF;".
    if (semicolon != std::string_view::npos && semicolon - i <= 10) {
      if (const auto decoded = reference(text.substr(i + 1, semicolon - i - 1))) {
        out += *decoded;
        // Continues after the semicolon and never rereads the output, so "&amp;lt;" yields "&lt;"
        // and not "<".
        i = semicolon + 1;
        continue;
      }
    }
    // Copies the ampersand alone, so that a reference starting inside the rejected stretch is
    // still found: "&x&lt;" gives "&x<".
    out += '&';
    ++i;
  }
  return out;
}

std::vector<std::string> find_https_links(std::string_view text) {
  // The first 20,000 characters only: a long description cannot slow a sync.
  std::size_t cut = 0;
  for (std::size_t count = 0; cut < text.size() && count < kLinkSearchChars; ++count)
    util::next_scalar(text, cut);
  const std::u32string decoded = util::decode_utf8(decode_html_entities(text.substr(0, cut)));

  static constexpr std::u32string_view kScheme = U"https://";
  std::vector<std::string> links;
  // The search resumes just after the scheme, not at the link's end, so an address nested in
  // another link's query is returned as a link of its own.
  for (auto at = decoded.find(kScheme); at != std::u32string::npos && links.size() < kMaxLinks;
       at = decoded.find(kScheme, at + kScheme.size())) {
    std::size_t end = at;
    while (end < decoded.size() && !ends_link(decoded[end])) ++end;
    std::u32string_view link(decoded.data() + at, end - at);
    while (!link.empty() && std::u32string_view(U".,:;!?").find(link.back()) != link.npos)
      link.remove_suffix(1);
    links.push_back(util::encode_utf8(link));
  }
  return links;
}

std::optional<std::string> allowed_meeting_url(std::string_view text) {
  if (text.size() > kMaxMeetingUrl) return std::nullopt;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = util::next_scalar(text, i);
    // Tested on the raw text, so the answer does not depend on how parse_url treats blanks.
    if (c <= 0x20 || control(c) || is_white_space(c)) return std::nullopt;
  }
  const auto url = net::parse_url(text);
  if (!url || url->scheme != "https") return std::nullopt;
  if (!url->username.empty() || !url->password.empty() || url->port) return std::nullopt;
  if (url->host.kind != net::Host::Kind::Domain) return std::nullopt;
  const std::string_view host = url->host.domain;
  if (host.ends_with('.')) return std::nullopt;
  const bool listed = std::ranges::any_of(kMeetingHosts, [host](const MeetingHost& row) {
    // The character before the suffix must be a dot: "us02web.zoom.us" passes, "notzoom.us" does
    // not.
    return host == row.host ||
           (row.subdomains && host.size() > row.host.size() && host.ends_with(row.host) &&
            host[host.size() - row.host.size() - 1] == '.');
  });
  if (!listed) return std::nullopt;
  return url->href();
}

}  // namespace tirvane_lib::commands
