/*
 * Builds the tray icon, its menu and its tooltip, and turns menu clicks into window, guard and
 * application calls. build_tray makes the icon with a callback that feeds on_tray_menu_event, then
 * stores it in the application's state. set_update_tray later finds that state and rebuilds menu
 * and tooltip for an offered version, so build_tray must have succeeded first. The item ids pushed
 * by tray_menu and those compared in on_tray_menu_event must stay the same strings.
 */
#include "commands/update_tray.h"

#include <fmt/format.h>

#include "app/assets.h"
#include "lintel/fullscreen_guard.h"
#include "log/log.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::update_tray";
// The version comes from a remote feed; a long one must not stretch the menu.
constexpr std::size_t kMaxVersionChars = 32;

// The tray icon, once built; found again by its id.
struct TrayState {
  std::string id;
  std::unique_ptr<platform::TrayIcon> icon;
};

// At most `limit` characters (not bytes) of UTF-8 text, with "…" when cut.
std::string cap_chars(std::string_view text, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) are not counted, so "é", 0xC3 0xA9, counts once, at 0xC3.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Reached at the first byte of character limit + 1, so the cut never splits a character: with
    // limit 2, "abc" gives "ab…" and "ab" comes back whole.
    if (chars++ == limit) return std::string(text.substr(0, i)) + "\u2026";
  }
  return std::string(text);
}

// The debug form of the argument: Some("…") or None.
std::string debug_form(const std::optional<std::string>& version) {
  if (!version) return "None";
  std::string out = "Some(\"";
  for (const char c : *version) {
    if (c == '"' || c == '\\') out += '\\';
    // A newline becomes the two characters \n, which keeps the log entry on one line.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\")";
}

}  // namespace

// The result is a view into the caller's text, which must outlive it; "vv1.2" gives "1.2" and "v"
// gives an empty view.
std::string_view strip_leading_v(std::string_view version) {
  while (version.starts_with('v')) version.remove_prefix(1);
  return version;
}

std::vector<platform::TrayItem> tray_menu(const std::optional<std::string>& version) {
  std::vector<platform::TrayItem> items;
  // Presence decides, not content: an empty but present version still gets the update entry.
  if (version) {
    items.push_back({"update", "Update to v" + cap_chars(strip_leading_v(*version),
                                                         kMaxVersionChars)});
    items.push_back({});
  }
  items.push_back({"show", "Show Tirvane"});
  items.push_back({"hide", "Hide Tirvane"});
  items.push_back({"restart", "Restart Tirvane"});
  items.push_back({"quit", "Quit Tirvane"});
  return items;
}

std::string tray_tooltip(bool update_available) {
  return update_available ? "Tirvane \u2014 update available" : "Tirvane";
}

void on_tray_menu_event(const shell::AppHandle& app, std::string_view id) {
  if (id == "show") {
    if (auto main = app->window("main")) {
      // The guard's hide is cleared too, or the next tick would keep the lintel away.
      fullscreen_guard::user_hidden.exchange(false);
      fullscreen_guard::guard_hidden.exchange(false);
      fullscreen_guard::poke();
      main->show();
      main->focus();
    }
  } else if (id == "hide") {
    // First, so that the show-desktop fix lets the hide through.
    fullscreen_guard::user_hidden.exchange(true);
    fullscreen_guard::poke();
    // The flag above is set even when there is no window to hide.
    if (auto main = app->window("main")) main->hide();
  } else if (id == "quit") {
    app->exit(0);
  } else if (id == "restart") {
    app->restart();
  } else if (id == "update") {
    app->emit_to("main", "tray-update-clicked", Json());
  }
}

Result<void> build_tray(const shell::AppHandle& app, const TrayFactory& make) {
  // The application's state will own the icon, so a strong handle held by the icon's callback
  // would form a cycle and keep both alive.
  std::weak_ptr<shell::App> weak = app;
  auto icon = make(platform::TraySpec{
      .id = "main",
      .tooltip = tray_tooltip(false),
      .images = {app::tray_icon_png(), app::default_icon_png()},
      .image_dir = app->paths().runtime_dir.string(),
      .on_item =
          [weak](const std::string& item) {
            if (auto app = weak.lock()) on_tray_menu_event(app, item);
          },
  });
  if (!icon) return fail(icon.error());
  // On failure the icon is destroyed on return and no state is stored, so set_update_tray goes on
  // answering "tray not ready".
  if (auto menu = (*icon)->set_menu(tray_menu(std::nullopt)); !menu) return menu;
  app->manage(std::make_shared<TrayState>(TrayState{"main", std::move(*icon)}));
  return {};
}

Result<void> build_tray(const shell::AppHandle& app) { return build_tray(app, platform::system_tray); }

Result<void> set_update_tray(const shell::AppHandle& app,
                             const std::optional<std::string>& version) {
  auto tray = app->state<TrayState>();
  if (!tray || tray->id != "main") return fail("tray not ready");
  if (auto menu = tray->icon->set_menu(tray_menu(version)); !menu) return menu;
  // The menu is already replaced here; an error from the tooltip does not roll it back.
  if (auto tip = tray->icon->set_tooltip(tray_tooltip(version.has_value())); !tip) return tip;
  logging::debug(kTarget, "update tray set to {}", debug_form(version));
  return {};
}

}  // namespace tirvane_lib::commands
