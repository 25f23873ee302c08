#include "commands/device_names.h"

#include <array>
#include <utility>

#include "util/unicode.h"

namespace tirvane_lib::commands {
namespace {

// Lower-cased; the longer of two overlapping names first.
constexpr std::array<std::string_view, 7> kProfileSuffixes{
    "avrcp transport", "hands-free ag audio", "hands-free ag", "hands-free", "a2dp snk", "a2dp",
    "stereo",
};

// Tested one by one in this order, so a name holding keywords of two kinds takes the earlier.
constexpr std::pair<std::string_view, std::string_view> kKindKeywords[] = {
    {"speaker", "speaker"},
    {"soundbar", "speaker"},
    {"boombox", "speaker"},
    {"boom", "speaker"},
    {"headphone", "headphones"},
    {"earphone", "headphones"},
    {"airpod", "headphones"},
    {"bud", "headphones"},
    {"headset", "headphones"},
    {"audio", "headphones"},
    {"sound", "headphones"},
    {"beats", "headphones"},
    {"jabra", "headphones"},
    {"bose", "headphones"},
    {"sony wh", "headphones"},
    {"sony wf", "headphones"},
    {"galaxy buds", "headphones"},
    {"keyboard", "keyboard"},
    {"keys", "keyboard"},
    {"mouse", "mouse"},
    {"mx master", "mouse"},
    {"mx anywhere", "mouse"},
    {"controller", "gamepad"},
    {"gamepad", "gamepad"},
    {"joystick", "gamepad"},
    {"xbox", "gamepad"},
    {"playstation", "gamepad"},
    {"dualshock", "gamepad"},
    {"dualsense", "gamepad"},
    {"switch pro", "gamepad"},
    {"phone", "phone"},
    {"iphone", "phone"},
    {"android", "phone"},
    {"pixel", "phone"},
    {"samsung", "phone"},
    {"pencil", "stylus"},
    {"stylus", "stylus"},
    {"pen", "stylus"},
    {"watch", "watch"},
};

// The length of the suffix that may be cut from `s`, or 0.
std::size_t cuttable_suffix(std::string_view s) {
  const std::string lower = util::lower_utf8(s);
  // A cut is made in `s` at a position found in its lower-cased form: only sound when both
  // have the same bytes before it.
  if (lower.size() != s.size()) return 0;
  for (const std::string_view suffix : kProfileSuffixes) {
    if (s.size() <= suffix.size() || !std::string_view(lower).ends_with(suffix)) continue;
    const std::size_t at = s.size() - suffix.size();
    if (!util::is_char_boundary(s, at)) continue;
    const auto before = util::char_before(s, at);
    if (before && util::is_white_space(*before)) return suffix.size();
  }
  return 0;
}

}  // namespace

std::string strip_profile_suffix(std::string_view name) {
  std::string_view s = util::trim_unicode_space(name);
  while (const std::size_t cut = cuttable_suffix(s)) {
    s = util::trim_end_unicode_space(s.substr(0, s.size() - cut));
  }
  return std::string(s);
}

std::string_view classify_device_kind(std::string_view name) {
  const std::string lower = util::lower_utf8(name);
  for (const auto& [keyword, kind] : kKindKeywords) {
    if (lower.find(keyword) != std::string::npos) return kind;
  }
  return "bluetooth";
}

}  // namespace tirvane_lib::commands
