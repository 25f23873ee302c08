/*
 * Builds short operating-system tags from version values, without touching the system itself. For
 * Linux, parse_os_release picks the two distribution fields out of the file's text, and
 * linux_os_tag joins them or falls back to the kernel field, which the parser leaves empty. Both
 * tag functions cut their result to the same maximum length.
 */
#include "platform/os_info.h"

#include <charconv>

namespace tirvane_lib::platform {
namespace {

std::string_view leading_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, n);
}

bool tag_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '+' || c == '-';
}

}  // namespace

std::string windows_os_tag(std::optional<std::string_view> build,
                           std::optional<std::uint32_t> major) {
  const std::string_view b = build.value_or("");
  std::uint32_t version = major.value_or(0);
  // from_chars accepts no plus sign, so one is dropped for the number only. The suffix still reads
  // the original text: "+22631" gives "win11" without a build.
  std::string_view number = b.starts_with('+') ? b.substr(1) : b;
  std::uint32_t parsed = 0;
  const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
  // The whole text must be a number to change the version: "22631.1" with major 10 gives
  // "win10-22631".
  if (!number.empty() && ec == std::errc() && ptr == number.data() + number.size() &&
      parsed >= 22000)
    version = 11;
  std::string tag = "win" + std::to_string(version);
  if (const auto digits = leading_digits(b); !digits.empty()) {
    tag += '-';
    tag += digits;
  }
  if (tag.size() > kOsTagMax) tag.resize(kOsTagMax);
  return tag;
}

std::string linux_os_tag(const OsRelease& release) {
  std::string raw = release.id + release.version_id;
  if (raw.empty()) {
    // "6.1.0-18-amd64" → "6.1"
    const std::string_view k = release.kernel;
    const auto major = leading_digits(k);
    raw = major;
    if (!major.empty() && k.size() > major.size() && k[major.size()] == '.') {
      const auto minor = leading_digits(k.substr(major.size() + 1));
      if (!minor.empty()) {
        raw += '.';
        raw += minor;
      }
    }
  }
  std::string tag = "linux-";
  for (char c : raw)
    if (tag_char(c)) tag += c;
  // Only ASCII is left after the filter, so the cut cannot split a character.
  if (tag.size() > kOsTagMax) tag.resize(kOsTagMax);
  return tag;
}

OsRelease parse_os_release(std::string_view text) {
  OsRelease release;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // The last line may lack a line break; the bound keeps the removal within the text.
    text.remove_prefix(std::min(end + 1, text.size()));
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || line.starts_with('#')) continue;
    const auto key = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    std::string out;
    const char quote = !value.empty() && (value[0] == '"' || value[0] == '\'') ? value[0] : 0;
    if (quote) value.remove_prefix(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Anything after the closing quote is ignored.
      if (quote && value[i] == quote) break;
      // A backslash escapes only inside double quotes; one at the very end is kept.
      if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
      out += value[i];
    }
    // When a key is repeated, the last one wins.
    if (key == "ID") release.id = std::move(out);
    if (key == "VERSION_ID") release.version_id = std::move(out);
  }
  return release;
}

}  // namespace tirvane_lib::platform
