/*
 * Parses semantic versions and orders them. parse_semver cuts the text from the right: first the
 * build metadata, then the pre-release, then the three numbers, with split handing over the pieces
 * between dots. The comparison relies on what parsing checked, above all that numeric identifiers
 * have no leading zeros.
 */
#include "util/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace tirvane_lib::util {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Refuses a leading zero, so "0" passes and "01" does not, and a value that does not fit in 64
// bits.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Stops at the first piece `each` refuses. Empty pieces are handed over too, so "1..2" fails in
// the callers' checks.
template <class F>
bool split(std::string_view s, char sep, F&& each) {
  while (true) {
    const auto at = s.find(sep);
    if (!each(s.substr(0, at))) return false;
    if (at == std::string_view::npos) return true;
    s.remove_prefix(at + 1);
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool na = is_digits(a), nb = is_digits(b);
  if (na && nb) {
    // The longer number is the larger: "9" sorts below "10", which a plain text comparison would
    // reverse.
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
    return a.compare(b) <=> 0;
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0)
    return c;
  if (a.pre.empty() != b.pre.empty())
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  }
  return a.pre.size() <=> b.pre.size();
}

std::optional<SemVer> parse_semver(std::string_view text) {
  // The metadata goes first because it may hold a "-", as in "1.0.0+a-b", which would pass for the
  // start of a pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!split(text.substr(plus + 1), '.', is_identifier)) return std::nullopt;
    text = text.substr(0, plus);
  }
  SemVer v;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    const bool ok = split(text.substr(dash + 1), '.', [&](std::string_view id) {
      if (!is_identifier(id) || (is_digits(id) && !number(id))) return false;
      v.pre.emplace_back(id);
      return true;
    });
    if (!ok) return std::nullopt;
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  std::size_t count = 0;
  const bool ok = split(text, '.', [&](std::string_view part) {
    auto n = number(part);
    // The count is checked before the write, so a fourth part cannot run past `parts`.
    if (!n || count == 3) return false;
    *parts[count++] = *n;
    return true;
  });
  if (!ok || count != 3) return std::nullopt;
  return v;
}

}  // namespace tirvane_lib::util
