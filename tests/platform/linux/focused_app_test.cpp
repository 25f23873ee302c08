// Telling whether the focused window is an app's: the names compared, the default handler of a
// scheme from fixture desktop entries, and the focused window of an X server of our own.
#include "platform/linux/focused_app.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <fstream>

#include "fakes/private_x_server.h"
#include "support.h"

namespace tirvane_lib::platform::linux_focus {
namespace {

// A table of window names against app names. The app's are its desktop id, startup class and
// executable path; the window's are its instance, its class and the program of its process. One
// match is enough, and empty names on both sides must not count as one, as the last row shows.
TEST(FocusedApp, WindowBelongsToAppByAnyOfItsNames) {
  const AppNames discord{"com.discordapp.Discord.desktop", "", "/usr/bin/flatpak"};
  const AppNames slack{"slack.desktop", "Slack", "/usr/bin/slack"};
  const AppNames signal{"signal-desktop.desktop", "", "/opt/Signal/signal-desktop"};
  const struct {
    const char* what;
    WindowNames window;
    AppNames app;
    bool belongs;
  } cases[] = {
      {"the last part of a reverse-DNS id", {"discord", "discord", ""}, discord, true},
      {"the startup class, any case", {"slack", "Slack", ""}, slack, true},
      {"the program of its process", {"", "", "signal-desktop"}, signal, true},
      {"a terminal", {"xterm", "XTerm", "xterm"}, slack, false},
      {"another chat app", {"discord", "discord", "Discord"}, slack, false},
      {"a window without names", {"", "", ""}, slack, false},
  };
  // The row's description is printed on failure, as the loop alone would not tell which case
  // broke.
  for (const auto& c : cases) EXPECT_EQ(window_belongs_to(c.window, c.app), c.belongs) << c.what;
}

TEST(FocusedApp, SchemeHandlerFromTheDesktopEntries) {
  tirvane_test::TempDir dir;
  const auto apps = dir.path() / "data/applications";
  std::filesystem::create_directories(apps);
  std::ofstream(apps / "org.example.Chat.desktop")
      << "[Desktop Entry]\nType=Application\nName=Chat\nExec=/usr/bin/true %u\n"
         "StartupWMClass=ExampleChat\nMimeType=x-scheme-handler/examplechat;\n";
  std::filesystem::create_directories(dir.path() / "config");
  std::ofstream(dir.path() / "config/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/examplechat=org.example.Chat.desktop\n";
  tirvane_test::ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
  // This folder is never created, so the applications installed on the machine cannot answer for
  // the scheme.
  tirvane_test::ScopedEnv data_dirs("XDG_DATA_DIRS", (dir.path() / "none").string());
  tirvane_test::ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
  const auto app = scheme_handler("examplechat");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->desktop_id, "org.example.Chat.desktop");
  EXPECT_EQ(app->wm_class, "ExampleChat");
  // The executable is the Exec line without its %u field code.
  EXPECT_EQ(app->executable, "/usr/bin/true");
  EXPECT_FALSE(scheme_handler("nothingopensthis"));
}

TEST(FocusedApp, NamesOfTheFocusedTopLevelWindow) {
  fakes::PrivateXServer x;
  if (!x.up()) GTEST_SKIP() << "Xvfb is not installed";
  // Asked before a window exists, while the focus is still where the fresh server put it.
  EXPECT_FALSE(focused_window()) << "the focus on the root is no app's";
  xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
  const xcb_window_t top = xcb_generate_id(conn), child = xcb_generate_id(conn);
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, top, root, 0, 0, 50, 50, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  // The child gets no WM_CLASS of its own, so its names can only be found by climbing from the
  // focused window to its parent.
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, child, top, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  // WM_CLASS is two strings, instance then class, each ended by a NUL. The explicit length of 16,
  // twice 7 + 1, keeps the inner NUL that a plain C string would stop at.
  const std::string wm_class("discord\0discord\0", 16);
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, top, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      std::uint32_t(wm_class.size()), wm_class.data());
  // X refuses the focus to a window that is not viewable, so both the parent and the child must be
  // mapped first.
  xcb_map_window(conn, top);
  xcb_map_window(conn, child);
  const auto focus_child = [&] {
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, child, XCB_CURRENT_TIME);
    // Waiting for a reply flushes the requests queued so far and makes the server handle them, so
    // the focus is set before focused_window() asks. The reply is malloc'd and belongs to the
    // caller.
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
  };
  focus_child();
  // The server may be slow to take a new client under load: focused and asked again a while.
  auto window = focused_window();
  // At most 100 rounds of 50 ms, about five seconds of sleep. The focus is set again in each
  // round, as an earlier request may have come too soon.
  for (int i = 0; i < 100 && !window; ++i) {
    usleep(50'000);
    focus_child();
    window = focused_window();
  }
  ASSERT_TRUE(window);
  EXPECT_EQ(window->instance, "discord");
  EXPECT_EQ(window->wm_class, "discord");
  xcb_disconnect(conn);
}

}  // namespace
}  // namespace tirvane_lib::platform::linux_focus
