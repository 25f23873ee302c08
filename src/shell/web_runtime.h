#pragma once
// The web view's runtime must be there before anything else starts.
#include <functional>
#include <string>
#include <string_view>

namespace tirvane_lib::shell {

inline constexpr std::string_view kWebRuntimeMissingText =
    "Tirvane needs the WebKitGTK web view runtime (libwebkit2gtk-4.1), which isn't installed "
    "on this computer.\n\nClick OK to open the download page, then start Tirvane again.";
inline constexpr std::string_view kWebRuntimeDownloadPage = "https://webkitgtk.org/";

struct WebRuntimeCheck {
  std::function<std::string()> version;       // empty: the runtime is absent
  std::function<bool(std::string_view)> ask;  // shows the text; true for OK
  std::function<void(std::string_view)> open_page;
};

// True when the runtime is present. Otherwise asks the user and, on OK, opens the download page.
bool web_runtime_present(const WebRuntimeCheck& check);

// The check against the linked WebKitGTK, with a GTK message box. GTK must be initialised.
WebRuntimeCheck system_web_runtime_check();

}  // namespace tirvane_lib::shell
