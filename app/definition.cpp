#include "app/definition.h"

#include <array>

#include "app/updater_settings.h"

namespace tirvane_lib::app {
namespace {

constexpr Identity kIdentity{
    "Tirvane", "1.1.1", "com.tirvane.app", "Tirvane - live widgets at the top of your screen"};

constexpr std::array kWindows{
    WindowDef{.label = kLintel,
              .page = "/index.html",
              .title = "Tirvane",
              .width = 820,
              .height = 900,
              .centered = false,
              .resizable = true,
              .decorations = false,
              .transparent = true,
              .background = std::nullopt,
              .shadow = false,
              .always_on_top = true,
              .skip_taskbar = true,
              .visible = true,
              .focus = false,
              .create_at_start = true,
              .file_drop = true,
              .ends_program_on_close = true,
              // Alarms and polls keep time while a full-screen window hides the lintel.
              .throttle_when_hidden = false,
              // The webcam widget's preview.
              .media_capture = true,
              // Always on screen and mostly still: painted without OpenGL it costs a quarter
              // at rest under software rendering (bench/lintel_idle_cpu.sh).
              .accelerated = false},
    WindowDef{.label = kControlCenter,
              .page = "/control-center.html",
              .title = "Tirvane Settings",
              .width = 680,
              .height = 500,
              .centered = true,
              .resizable = false,
              .decorations = false,
              .transparent = false,
              .background = Rgb{22, 22, 24},
              .shadow = true,
              .always_on_top = false,
              .skip_taskbar = false,
              .visible = false,
              .focus = true,
              .create_at_start = false,
              .file_drop = true,
              .ends_program_on_close = false,
              // "Detect my location" of the weather settings.
              .geolocation = true,
              // Like the lintel; and with no window compositing, the program starts without
              // setting up OpenGL.
              .accelerated = false},
};

}  // namespace

const Identity& identity() { return kIdentity; }
const UpdaterSettings& updater_settings() {
  static const UpdaterSettings settings{generated::kUpdateEndpoints, generated::kUpdatePublicKey};
  return settings;
}
std::span<const WindowDef> window_defs() { return kWindows; }
const WindowDef* window_def(std::string_view label) {
  for (const auto& def : kWindows) {
    if (def.label == label) return &def;
  }
  return nullptr;
}

}  // namespace tirvane_lib::app
