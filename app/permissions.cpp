#include "app/permissions.h"

#include <algorithm>
#include <array>

#include "app/definition.h"

namespace tirvane_lib::app {
namespace {

constexpr std::array<std::string_view, 2> kWindows{kLintel, kControlCenter};

// Exactly what the pages call; everything else the shell could do stays shut.
constexpr std::array<std::string_view, 10> kGranted{
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:app|version",
    "plugin:log|log",
    "plugin:opener|open_url",
    "plugin:window|start_dragging",
    "plugin:window|set_drawn_area",
    "plugin:updater|check",
    "plugin:updater|download_and_install",
    "plugin:resources|close",
};

// The program's own store listing, for the rating prompt's review link.
constexpr std::string_view kStoreProductId = "9PTIRVANE001";
constexpr auto kStoreReview = [] {
  constexpr std::string_view prefix = "ms-windows-store://review/?ProductId=";
  std::array<char, prefix.size() + kStoreProductId.size()> link{};
  std::ranges::copy(kStoreProductId, std::ranges::copy(prefix, link.begin()).out);
  return link;
}();

// "*" at the end matches any rest; otherwise the whole URL must be equal. Schemes are lower case.
constexpr std::array<std::string_view, 15> kOpenerScope{
    "whatsapp:*",
    "tg:*",
    "discord:*",
    "slack:*",
    "msteams:*",
    "zoommtg:*",
    "sgnl:*",
    "fb-messenger:*",
    "ms-settings:privacy-webcam",
    "vscode://settings/claudeCode.useTerminal",
    std::string_view(kStoreReview.data(), kStoreReview.size()),
    "mailto:*",
    "tel:*",
    "http://*",
    "https://*",
};

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr bool alpha(char c) { return lower(c) >= 'a' && lower(c) <= 'z'; }
constexpr bool digit(char c) { return c >= '0' && c <= '9'; }

// The URL's scheme as written (without the ":"), or empty when it has none.
constexpr std::string_view scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos || !alpha(url[0])) return {};
  for (char c : url.substr(1, colon - 1)) {
    if (!alpha(c) && !digit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return url.substr(0, colon);
}

constexpr bool same_scheme(std::string_view written, std::string_view lower_case) {
  return std::ranges::equal(written, lower_case, [](char a, char b) { return lower(a) == b; });
}

constexpr bool matches(std::string_view pattern, std::string_view scheme, std::string_view rest) {
  const auto colon = pattern.find(':');
  if (!same_scheme(scheme, pattern.substr(0, colon))) return false;
  const auto expected = pattern.substr(colon + 1);
  if (expected.ends_with('*')) return rest.starts_with(expected.substr(0, expected.size() - 1));
  return rest == expected;
}

}  // namespace

bool plugin_allowed(std::string_view label, std::string_view command) {
  return std::ranges::find(kWindows, label) != kWindows.end() &&
         std::ranges::find(kGranted, command) != kGranted.end();
}

bool opener_allows(std::string_view url) {
  // Control characters and blanks have no place in a link and could smuggle in a second one.
  if (std::ranges::any_of(url, [](unsigned char c) { return c <= ' ' || c == 0x7f; })) return false;
  const auto scheme = scheme_of(url);
  if (scheme.empty()) return false;
  const auto rest = url.substr(scheme.size() + 1);
  return std::ranges::any_of(kOpenerScope,
                             [&](std::string_view p) { return matches(p, scheme, rest); });
}

}  // namespace tirvane_lib::app
