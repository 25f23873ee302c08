#include "shell/webview_hardening.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <array>

#include "log/log.h"

namespace tirvane_lib::shell {
namespace {

constexpr std::string_view kTarget = "tirvane_lib";

// Which modifiers a row asks for; Alt and Super are never part of a browser key here.
enum class Held { Ctrl, CtrlShift, CtrlAnyShift, AnyShift };

struct Accelerator {
  std::uint32_t keyval;  // lower case for letters
  Held held;
};

// clang-format off
constexpr std::array kAccelerators{
    // the inspector
    Accelerator{GDK_KEY_F12, Held::AnyShift},
    Accelerator{GDK_KEY_i, Held::CtrlShift},
    Accelerator{GDK_KEY_j, Held::CtrlShift},
    Accelerator{GDK_KEY_c, Held::CtrlShift},
    // printing
    Accelerator{GDK_KEY_p, Held::CtrlAnyShift},
    // finding
    Accelerator{GDK_KEY_f, Held::Ctrl},
    Accelerator{GDK_KEY_g, Held::CtrlAnyShift},
    Accelerator{GDK_KEY_F3, Held::AnyShift},
    // zoom; "+" takes Shift on many layouts
    Accelerator{GDK_KEY_plus, Held::CtrlAnyShift},
    Accelerator{GDK_KEY_equal, Held::CtrlAnyShift},
    Accelerator{GDK_KEY_KP_Add, Held::Ctrl},
    Accelerator{GDK_KEY_minus, Held::Ctrl},
    Accelerator{GDK_KEY_KP_Subtract, Held::Ctrl},
    Accelerator{GDK_KEY_0, Held::Ctrl},
    Accelerator{GDK_KEY_KP_0, Held::Ctrl},
    Accelerator{GDK_KEY_KP_Insert, Held::Ctrl},  // keypad 0 with Num Lock off
};
// clang-format on

bool holds(const Keystroke& key, Held held) {
  if (key.alt || key.super) return false;
  switch (held) {
    case Held::Ctrl: return key.ctrl && !key.shift;
    case Held::CtrlShift: return key.ctrl && key.shift;
    case Held::CtrlAnyShift: return key.ctrl;
    case Held::AnyShift: return !key.ctrl;
  }
  return false;
}

// Latin letters have their ASCII codes as key values.
constexpr std::uint32_t lower(std::uint32_t keyval) {
  return keyval >= 'A' && keyval <= 'Z' ? keyval + ('a' - 'A') : keyval;
}

}  // namespace

void harden_webview(Window& window) {
  auto hardened = window.with_webview([](WebView& view) {
    view.set_dev_tools_enabled(false);
    view.set_default_context_menus_enabled(false);
    view.set_browser_accelerator_keys_enabled(false);
  });
  if (!hardened) {
    logging::warn(kTarget, "harden_webview: with_webview failed: {}", hardened.error());
  }
}

Keystroke keystroke(const GdkEventKey& event) {
  return {event.keyval, (event.state & GDK_CONTROL_MASK) != 0, (event.state & GDK_SHIFT_MASK) != 0,
          (event.state & GDK_MOD1_MASK) != 0,
          (event.state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0};
}

bool is_browser_accelerator(const Keystroke& key) {
  const std::uint32_t keyval = lower(key.keyval);
  return std::ranges::any_of(kAccelerators, [&](const Accelerator& a) {
    return a.keyval == keyval && holds(key, a.held);
  });
}

}  // namespace tirvane_lib::shell
