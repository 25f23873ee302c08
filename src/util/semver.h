#pragma once
// Semantic versions (semver.org 2.0.0): parsing and precedence.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirvane_lib::util {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers after "-"; build metadata is dropped

  // Precedence: build metadata is ignored, a pre-release sorts below its release.
  friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
  friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};

// Null when `text` is not a semantic version (no leading "v", no missing parts, no leading
// zeros in numbers).
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace tirvane_lib::util
