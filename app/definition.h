#pragma once
// What the program tells its shell about itself before the first window exists.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tirvane_lib::app {

struct Identity {
  std::string_view name;
  std::string_view version;
  std::string_view identifier;
  std::string_view description;
};

struct Rgb {
  std::uint8_t r, g, b;
};

struct WindowDef {
  std::string_view label;
  std::string_view page;  // path under the program's origin
  std::string_view title;
  int width;   // logical pixels
  int height;
  bool centered;  // else at x 0, y 0
  bool resizable;
  bool decorations;
  bool transparent;
  std::optional<Rgb> background;
  bool shadow;
  bool always_on_top;
  bool skip_taskbar;
  bool visible;         // when created
  bool focus;           // takes focus when created
  bool create_at_start;
  bool file_drop;
  bool ends_program_on_close;
  // Whether the web view may slow the page's timers while the window is hidden.
  bool throttle_when_hidden = true;
  // Whether its page may open a camera (video only, the program's own page only).
  bool media_capture = false;
  // Whether its page may ask for the machine's position (the program's own page only).
  bool geolocation = false;
  // Whether the web view may composite with OpenGL. Without a GPU that is Mesa's software
  // renderer, and every frame costs several times what WebKit's own painting does.
  bool accelerated = true;
};

// The self-updater's settings, fixed by the build (CMake cache values TIRVANE_UPDATE_ENDPOINTS
// and TIRVANE_UPDATE_PUBKEY): the release feeds in the order they are tried, and the minisign
// public key that every update must be signed with (empty: the build cannot update itself).
struct UpdaterSettings {
  std::span<const std::string_view> endpoints;
  std::string_view public_key;
};

const Identity& identity();
const UpdaterSettings& updater_settings();
std::span<const WindowDef> window_defs();
const WindowDef* window_def(std::string_view label);

// The lintel's window: the program itself.
inline constexpr std::string_view kLintel = "main";
// The settings window, made only when it is asked for.
inline constexpr std::string_view kControlCenter = "control-center";

// The pages' origin under the shell's custom scheme.
inline constexpr std::string_view kScheme = "tirvane";
inline constexpr std::string_view kOrigin = "tirvane://localhost";

}  // namespace tirvane_lib::app
