// The real tray on a private session bus (run by ctest under dbus-run-session and Xvfb), read
// the way a panel reads it: the item registers with the watcher, its menu comes over dbusmenu,
// and a click on an item there has the item's effect.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "commands/update_tray.h"
#include "fakes/fake_app.h"
#include "fakes/fake_status_notifier_watcher.h"
#include "lintel/fullscreen_guard.h"

namespace tirvane_lib {
namespace {

// Runs the default main context (the tray's) until `done` or five seconds pass.
bool pump_until(const std::function<bool()>& done) {
  // The condition is tried before the clock, so one that already holds returns true without
  // running the loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

// A method call answered while the tray's context keeps running; null when it failed.
GVariant* call(GDBusConnection* bus, const std::string& dest, const std::string& path,
               const char* iface, const char* method, GVariant* params) {
  // Lives on this stack frame and is filled in by the callback, which runs inside pump_until
  // below.
  struct Pending {
    GVariant* reply = nullptr;
    bool done = false;
  } pending;
  // The call has to be asynchronous: the tray that answers lives on the main context of this same
  // thread, and a synchronous call would block the one loop able to reply. A floating `params` is
  // consumed by the call; the reply belongs to the caller.
  g_dbus_connection_call(
      bus, dest.c_str(), path.c_str(), iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        p->done = true;
      },
      &pending);
  pump_until([&] { return pending.done; });
  return pending.reply;
}

// One entry of the menu as the panel sees it. The id is what a click has to name; it is the tray's
// own number and not the position in the list.
struct MenuItem {
  int id;
  std::string label;  // "-" for a separator
};

// Plays the panel's part against the real tray: reads its menu and title over the bus and sends
// clicks back. Tests call menu() before click(), since the menu's object path is learned there.
class IndicatorTray : public testing::Test {
 protected:
  void SetUp() override {
    // Only the ctest run with the private bus sets this variable. Elsewhere the test would put a
    // tray icon into the user's own session.
    if (const char* bus = std::getenv("TIRVANE_TRAY_BUS"); !bus || std::string_view(bus) != "private") {
      GTEST_SKIP() << "runs on a private session bus (ctest: tray_on_a_private_session_bus)";
    }
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus_);
  }
  void TearDown() override {
    // Null when SetUp skipped or failed before it had a bus.
    if (bus_) g_object_unref(bus_);
  }

  std::vector<MenuItem> menu(const fakes::FakeStatusNotifierWatcher::Item& item) {
    // The item does not carry its menu itself, only the object path where it is served, so reading
    // it takes two calls.
    GVariant* prop = call(bus_, item.sender, item.path, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
    if (!prop) return {};
    GVariant* value = nullptr;
    // Properties.Get wraps its answer in a variant inside a tuple. The inner value comes with a
    // reference of its own, and the path is copied out before both are released.
    g_variant_get(prop, "(v)", &value);
    const std::string menu_path = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(prop);
    const char* props[] = {"label", "type", nullptr};
    // Parent 0 is the root of the menu and depth -1 asks for the whole tree below it. Only the two
    // named properties are sent back.
    GVariant* layout = call(bus_, item.sender, menu_path, "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii^as)", 0, -1, props));
    if (!layout) return {};
    menu_path_ = menu_path;
    std::vector<MenuItem> items;
    // The reply is a revision followed by the root item, and an item is its id, its properties and
    // its children. So index 1 is the root and index 2 in it the list of entries.
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      // The children are an array of variants, so each one has to be unboxed before its fields can
      // be read.
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      gint32 id = 0;
      GVariant* properties = nullptr;
      g_variant_get_child(child, 0, "i", &id);
      properties = g_variant_get_child_value(child, 1);
      const char* text = nullptr;
      const char* type = nullptr;
      // "&s" lends a pointer into `properties` without copying, and leaves it null when the key is
      // missing. The text must therefore reach the std::string below before `properties` is
      // released.
      g_variant_lookup(properties, "label", "&s", &text);
      g_variant_lookup(properties, "type", "&s", &type);
      items.push_back({id, type && std::string_view(type) == "separator" ? "-" : (text ? text : "")});
      g_variant_unref(properties);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    return items;
  }

  std::string title(const fakes::FakeStatusNotifierWatcher::Item& item) {
    GVariant* prop = call(bus_, item.sender, item.path, "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Title"));
    if (!prop) return "";
    GVariant* value = nullptr;
    g_variant_get(prop, "(v)", &value);
    std::string text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(prop);
    return text;
  }

  void click(const fakes::FakeStatusNotifierWatcher::Item& item, int id) {
    // The arguments are the item, the kind of event, unused data and a timestamp. The reply says
    // nothing of the effect, so callers wait for that themselves.
    GVariant* reply = call(bus_, item.sender, menu_path_, "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (reply) g_variant_unref(reply);
  }

  static std::vector<std::string> labels(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.label);
    return out;
  }

  GDBusConnection* bus_ = nullptr;
  std::string menu_path_;
};

TEST_F(IndicatorTray, RegistersWithThePanelAndServesTheMenuAndItsClicks) {
  // The watcher owns its name before the tray is built, so the item finds a panel to register
  // with.
  fakes::FakeStatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.owned());
  fakes::FakeApp app;
  auto main = app.backend->add_window("main");
  // Shown first, so that the later click on the hide entry has something to change.
  main->show();
  ASSERT_TRUE(commands::build_tray(app.app));
  ASSERT_TRUE(pump_until([&] { return !watcher.items().empty(); }));
  const auto item = watcher.items().front();

  const std::vector<std::string> plain = {"Show Tirvane", "Hide Tirvane", "Restart Tirvane",
                                          "Quit Tirvane"};
  EXPECT_EQ(labels(menu(item)), plain);
  EXPECT_EQ(title(item), "Tirvane");

  ASSERT_TRUE(commands::set_update_tray(app.app, "v1.2.0_beta"));
  std::vector<MenuItem> offered;
  // The menu is fetched anew in each round until the offer has arrived: the four plain entries,
  // the update entry and a separator make six. `offered` keeps the last one read, whose ids the
  // clicks below use.
  EXPECT_TRUE(pump_until([&] { return (offered = menu(item)).size() == 6; }));
  // dbusmenu marks mnemonics with "_": the feed's underscore arrives doubled, as plain text.
  EXPECT_EQ(labels(offered), (std::vector<std::string>{"Update to v1.2.0__beta", "-", "Show Tirvane",
                                                       "Hide Tirvane", "Restart Tirvane",
                                                       "Quit Tirvane"}));
  EXPECT_EQ(title(item), "Tirvane \u2014 update available");

  // With the offer on top the order is update 0, separator 1, show 2, hide 3, restart 4, quit 5.
  click(item, offered[3].id);  // "Hide Tirvane"
  EXPECT_TRUE(pump_until([&] { return !main->is_visible(); }));
  // The click must also record that the user hid the window, not just hide it.
  EXPECT_TRUE(fullscreen_guard::user_hidden.load());
  click(item, offered[0].id);  // "Update to v…"
  EXPECT_TRUE(pump_until([&] { return !app.backend->emitted().empty(); }));
  EXPECT_EQ(app.backend->emitted().front().label, "main");
  EXPECT_EQ(app.backend->emitted().front().event, "tray-update-clicked");
  click(item, offered[5].id);  // "Quit Tirvane"
  EXPECT_TRUE(pump_until([&] { return !app.backend->exits().empty(); }));
  // The fake backend records the exit instead of ending the process, so the code can be checked:
  // one exit, with 0.
  EXPECT_EQ(app.backend->exits(), std::vector<int>{0});
  // This flag is global and outlives the test, so it is put back for those that run after it in
  // this process.
  fullscreen_guard::user_hidden = false;
}

// With no watcher on the bus there is nothing to register with. Building the tray, offering an
// update and withdrawing it must succeed all the same.
TEST_F(IndicatorTray, WithoutAWatcherTheTrayIsStillBuiltAndTakesItsMenu) {
  fakes::FakeApp app;
  ASSERT_TRUE(commands::build_tray(app.app));
  EXPECT_TRUE(commands::set_update_tray(app.app, "1.2.0"));
  EXPECT_TRUE(commands::set_update_tray(app.app, std::nullopt));
}

}  // namespace
}  // namespace tirvane_lib
