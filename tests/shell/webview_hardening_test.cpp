/*
 * Checks that the browser's own features are kept from the user: first which keystrokes count as
 * the browser's, then that hardening a window turns them off. The first part feeds hand-made GDK
 * events through the same conversion and test; the second works on fake windows.
 */
#include "shell/webview_hardening.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "fakes/fake_window.h"
#include "support.h"

namespace tirvane_lib::shell {
namespace {

// Modifiers decide as much as the key. Ctrl+Shift+C is the inspector's while Ctrl+C stays the
// page's copy; Num Lock (MOD2) is ignored, but an added Alt or Super makes it another shortcut,
// and F12 counts only without Ctrl.
TEST(BrowserKeys, TheInspectorPrintFindAndZoomKeysButNotThePagesOwn) {
  constexpr auto kCtrl = GDK_CONTROL_MASK, kShift = GDK_SHIFT_MASK, kAlt = GDK_MOD1_MASK;
  struct Case {
    guint keyval;
    guint state;
    bool browsers;
  } cases[] = {
      {GDK_KEY_F12, 0, true},
      {GDK_KEY_I, kCtrl | kShift, true},  // X11 reports the shifted letter
      {GDK_KEY_i, kCtrl | kShift, true},
      {GDK_KEY_J, kCtrl | kShift, true},
      {GDK_KEY_C, kCtrl | kShift, true},
      {GDK_KEY_p, kCtrl, true},
      {GDK_KEY_f, kCtrl, true},
      {GDK_KEY_g, kCtrl, true},
      {GDK_KEY_G, kCtrl | kShift, true},
      {GDK_KEY_F3, 0, true},
      {GDK_KEY_plus, kCtrl | kShift, true},
      {GDK_KEY_equal, kCtrl, true},
      {GDK_KEY_minus, kCtrl, true},
      {GDK_KEY_0, kCtrl, true},
      {GDK_KEY_KP_Add, kCtrl | GDK_MOD2_MASK, true},  // with Num Lock on
      {GDK_KEY_KP_Subtract, kCtrl, true},
      // The page's reload, editing, typing, and keys that only look alike.
      {GDK_KEY_r, kCtrl, false},
      {GDK_KEY_R, kCtrl, false},
      {GDK_KEY_c, kCtrl, false},
      {GDK_KEY_v, kCtrl, false},
      {GDK_KEY_a, kCtrl, false},
      {GDK_KEY_i, kCtrl, false},
      {GDK_KEY_i, 0, false},
      {GDK_KEY_f, 0, false},
      {GDK_KEY_p, kCtrl | kAlt, false},
      {GDK_KEY_f, kCtrl | GDK_SUPER_MASK, false},
      {GDK_KEY_F12, kCtrl, false},
      {GDK_KEY_F5, 0, false},
      {GDK_KEY_Escape, 0, false},
  };
  for (const auto& c : cases) {
    // Zeroed first, so only the type, key and modifiers set here can influence the result.
    GdkEventKey event{};
    event.type = GDK_KEY_PRESS;
    event.keyval = c.keyval;
    event.state = c.state;
    EXPECT_EQ(is_browser_accelerator(keystroke(event)), c.browsers)
        << gdk_keyval_name(c.keyval) << " with state 0x" << std::hex << c.state;
  }
}

TEST(HardenWebview, SwitchesTheBrowsersToolsMenusAndKeysOff) {
  // Must exist before the first call, so that its warnings are caught.
  tirvane_test::LogCapture log;
  fakes::FakeWindow window("main");
  window.webview = std::make_shared<fakes::FakeWebView>();
  harden_webview(window);
  EXPECT_FALSE(window.webview->dev_tools);
  EXPECT_FALSE(window.webview->menus);
  EXPECT_FALSE(window.webview->keys);
  EXPECT_TRUE(log.records().empty());

  // A window without a web view is no crash, just one warning, and the earlier call added none.
  fakes::FakeWindow bare("control-center");
  harden_webview(bare);
  EXPECT_EQ(log.records(),
            std::vector<std::string>{"[tirvane_lib][WARN] harden_webview: with_webview failed: the "
                                     "window has no web view"});
}

}  // namespace
}  // namespace tirvane_lib::shell
