#pragma once
// The pages, scripts, styles and fonts compiled into the executable, and how they are served.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tirvane_lib::app {

struct Served {
  int status = 200;  // 200; 404 for a missing file; 500 when a stored file cannot be served
  std::string content_type;
  std::string body;
  // Every header to send, Content-Type included; pages also carry Content-Security-Policy.
  std::vector<std::pair<std::string, std::string>> headers;
};

// `path` is the URL path as requested (a query or fragment is ignored).
Served serve(std::string_view path);

// The program's icon as PNG, 256 pixels square, for the windows.
std::span<const unsigned char> default_icon_png();

// The scripts the shell injects into every page at document start, in injection order.
std::span<const std::string_view> injected_scripts();

// The tray icon, 128 pixels square.
std::span<const unsigned char> tray_icon_png();

}  // namespace tirvane_lib::app
