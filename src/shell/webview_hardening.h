#pragma once
// The hardening of both windows' web views, and the one place that says which keys belong to
// the browser rather than to the page: no inspector, no default menu, no inspector, print, find
// or zoom keys; the page's own handlers, its Ctrl+R reload among them, keep working.
#include <cstdint>

#include "shell/window.h"

typedef struct _GdkEventKey GdkEventKey;

namespace tirvane_lib::shell {

// Switches off the inspector, the default context menu and the browser's keys of `window`'s web
// view; a window without one gets a warning and stays as it is. Main thread.
void harden_webview(Window& window);

// A key press: its GDK key value and the modifiers held.
struct Keystroke {
  std::uint32_t keyval = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};
Keystroke keystroke(const GdkEventKey& event);

// The inspector's, printing's, finding's and zoom's keys, which a hardened web view never sees.
bool is_browser_accelerator(const Keystroke& key);

}  // namespace tirvane_lib::shell
