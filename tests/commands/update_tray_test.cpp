/*
 * Checks the tray from building to clicking, with fakes in place of the desktop. build_tray makes
 * the icon through a factory that notes menu, tooltip and spec in a shared record; set_update_tray
 * then changes menu and tooltip, and fails if no tray was built before. A chosen item's id goes to
 * on_tray_menu_event, which acts on the main window, the app backend and two flags in
 * fullscreen_guard. Those flags are global, so the tests that change them set them back.
 */
#include "commands/update_tray.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/assets.h"
#include "fakes/fake_app.h"
#include "fakes/fake_tray.h"
#include "lintel/fullscreen_guard.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

using platform::TrayItem;

// Order counts, since menus are compared as whole vectors.
const std::vector<TrayItem> kPlain = {
    {"show", "Show Tirvane"}, {"hide", "Hide Tirvane"}, {"restart", "Restart Tirvane"},
    {"quit", "Quit Tirvane"}};

std::vector<TrayItem> offering(std::string text) {
  // The item without id or text parts the offer from the plain items.
  std::vector<TrayItem> items = {{"update", std::move(text)}, {}};
  items.insert(items.end(), kPlain.begin(), kPlain.end());
  return items;
}

// The record is shared with the factory, so a test can still see and steer the icon after the app
// has taken it. EXPECT_TRUE is used because gtest's fatal assertions can't stand in a constructor.
struct Tray {
  fakes::FakeApp app;
  std::shared_ptr<fakes::FakeTrayRecord> record = std::make_shared<fakes::FakeTrayRecord>();
  Tray() { EXPECT_TRUE(build_tray(app.app, fakes::fake_tray_factory(record))); }
};

TEST(StripLeadingV, RemovesOnlyLowerCaseVs) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"v1.2", "1.2"}, {"vv1.2", "1.2"}, {"V1.2", "V1.2"}, {"", ""}, {"1.2v", "1.2v"}};
  for (auto [in, out] : cases) EXPECT_EQ(strip_leading_v(in), out) << in;
}

TEST(BuildTray, MakesIconMainWithTheFourItemsAndTheEmbeddedImageFirst) {
  Tray tray;
  EXPECT_EQ(tray.record->spec.id, "main");
  EXPECT_EQ(tray.record->menu, kPlain);
  EXPECT_EQ(tray.record->tooltip, "Tirvane");
  ASSERT_EQ(tray.record->spec.images.size(), 2u);
  // Compares addresses, not contents: the spec has to point at the embedded bytes themselves, with
  // the tray image before the default icon.
  EXPECT_EQ(tray.record->spec.images[0].data(), app::tray_icon_png().data());
  EXPECT_EQ(tray.record->spec.images[1].data(), app::default_icon_png().data());
}

TEST(BuildTray, AFailingTrayOrMenuFailsTheStep) {
  fakes::FakeApp app;
  auto refused = [](platform::TraySpec) -> Result<std::unique_ptr<platform::TrayIcon>> {
    return fail("no tray host");
  };
  EXPECT_EQ(build_tray(app.app, refused), Result<void>(fail("no tray host")));
  auto record = std::make_shared<fakes::FakeTrayRecord>();
  // Names the step at which the fake fails; here the factory is reached but the menu is turned
  // down.
  record->refuse = "menu";
  EXPECT_EQ(build_tray(app.app, fakes::fake_tray_factory(record)), Result<void>(fail("no menu")));
  // Neither failed build may leave a tray behind, so the update finds none.
  EXPECT_EQ(set_update_tray(app.app, "1.2"), Result<void>(fail("tray not ready")));
}

TEST(SetUpdateTray, BuildsTheMenuAndTooltipForEachVersion) {
  // The steps run in order on one tray, so each also has to clear what the last one left. A
  // leading v is dropped and one put back, so "v1.2.0" doesn't become "vv1.2.0". An empty version
  // is still an offer; only nullopt brings back the plain menu. The long version has 45
  // characters: the first 32 are kept (5 + 27 nines) and an ellipsis follows.
  struct Step {
    std::optional<std::string> version;
    std::vector<TrayItem> menu;
    const char* tooltip;
  } steps[] = {
      {"v1.2.0", offering("Update to v1.2.0"), "Tirvane \u2014 update available"},
      // A second version replaces the item: never two.
      {"1.3.0", offering("Update to v1.3.0"), "Tirvane \u2014 update available"},
      {"", offering("Update to v"), "Tirvane \u2014 update available"},
      {std::nullopt, kPlain, "Tirvane"},
      // A feed's version is shown as text, and a long one is cut.
      {"_1.0_" + std::string(40, '9'),
       offering("Update to v_1.0_" + std::string(27, '9') + "\u2026"),
       "Tirvane \u2014 update available"},
  };
  Tray tray;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.version.value_or("null"));
    ASSERT_TRUE(set_update_tray(tray.app.app, step.version));
    EXPECT_EQ(tray.record->menu, step.menu);
    EXPECT_EQ(tray.record->tooltip, step.tooltip);
  }
}

TEST(SetUpdateTray, LogsTheArgumentInItsDebugForm) {
  tirvane_test::LogCapture log;
  tirvane_test::TempDir dir;
  // The capture started logging without naming a level, so it is started again at Debug. The
  // counts below rely on the capture's sink outlasting this restart.
  logging::shutdown();
  ASSERT_TRUE(logging::init({.dir = dir.path(), .level = logging::Level::Debug, .to_stdout = false}));
  Tray tray;
  ASSERT_TRUE(set_update_tray(tray.app.app, "v2.0"));
  ASSERT_TRUE(set_update_tray(tray.app.app, std::nullopt));
  log.settle();
  // The argument is logged as it came in, its v still there, unlike in the menu.
  EXPECT_EQ(log.count("[tirvane_lib::commands::update_tray][DEBUG] update tray set to Some(\"v2.0\")"), 1u);
  EXPECT_EQ(log.count("[tirvane_lib::commands::update_tray][DEBUG] update tray set to None"), 1u);
}

// The menu is set before the tooltip and isn't rolled back: the caller gets an error although the
// offer already shows.
TEST(SetUpdateTray, ATooltipFailureIsTheCommandsErrorAndTheNewMenuStays) {
  Tray tray;
  tray.record->refuse = "tooltip";
  EXPECT_EQ(set_update_tray(tray.app.app, "1.2"), Result<void>(fail("no tooltip")));
  EXPECT_EQ(tray.record->menu, offering("Update to v1.2"));
}

TEST(OnTrayMenuEvent, EachItemHasItsEffect) {
  // State before and after one click. "show" clears both flags, but only if the main window
  // exists; "hide" sets user_hidden even without one. "Show" stands for an unknown id, which
  // changes nothing. visible_after isn't checked where has_main is false.
  struct Case {
    const char* id;
    bool has_main;
    bool user_hidden_before, guard_hidden_before;
    bool user_hidden_after, guard_hidden_after;
    bool visible_after;
    std::vector<int> exits;
    int restarts;
    bool emitted;
  } cases[] = {
      {"show", true, true, true, false, false, true, {}, 0, false},
      // Without the lintel nothing changes.
      {"show", false, true, true, true, true, false, {}, 0, false},
      {"hide", true, false, false, true, false, false, {}, 0, false},
      {"hide", true, true, false, true, false, false, {}, 0, false},
      {"hide", false, false, false, true, false, false, {}, 0, false},
      {"quit", true, false, false, false, false, true, {0}, 0, false},
      {"restart", true, false, false, false, false, true, {}, 1, false},
      {"update", true, false, false, false, false, true, {}, 0, true},
      {"Show", true, true, false, true, false, true, {}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.has_main ? " with main" : " without main"));
    fakes::FakeApp app;
    std::shared_ptr<fakes::FakeWindow> main;
    if (c.has_main) {
      main = app.backend->add_window("main");
      main->show();
    }
    // A second window, so that acting on or sending to just any window would be noticed.
    app.backend->add_window("control-center");
    // Set anew for each case, as the flags still hold what the previous one left.
    fullscreen_guard::user_hidden = c.user_hidden_before;
    fullscreen_guard::guard_hidden = c.guard_hidden_before;
    // Only "show" starts from a hidden window; the others start visible, so a wrong hide is seen.
    if (main && std::string_view(c.id) == "show") main->hide();

    on_tray_menu_event(app.app, c.id);

    EXPECT_EQ(fullscreen_guard::user_hidden.load(), c.user_hidden_after);
    EXPECT_EQ(fullscreen_guard::guard_hidden.load(), c.guard_hidden_after);
    if (main) {
      EXPECT_EQ(main->is_visible(), c.visible_after);
      EXPECT_EQ(main->focuses, std::string_view(c.id) == "show" ? 1 : 0);
    }
    EXPECT_EQ(app.backend->exits(), c.exits);
    EXPECT_EQ(app.backend->restarts(), c.restarts);
    const auto emitted = app.backend->emitted();
    if (c.emitted) {
      // To the lintel alone, without a payload.
      EXPECT_EQ(emitted, (std::vector<fakes::FakeAppBackend::Emitted>{
                             {"main", "tray-update-clicked", Json()}}));
    } else {
      EXPECT_TRUE(emitted.empty());
    }
  }
  fullscreen_guard::user_hidden = false;
  fullscreen_guard::guard_hidden = false;
}

TEST(BuildTray, ItemsChosenInTheTrayReachTheHandler) {
  Tray tray;
  auto main = tray.app.backend->add_window("main");
  main->show();
  // Calls the callback that build_tray put into the spec, which proves the wiring and not just the
  // handler.
  tray.record->spec.on_item("hide");
  EXPECT_FALSE(main->is_visible());
  EXPECT_TRUE(fullscreen_guard::user_hidden.load());
  fullscreen_guard::user_hidden = false;
}

}  // namespace
}  // namespace tirvane_lib::commands
