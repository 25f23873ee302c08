/*
 * Checks three lists of command names against each other: the table compiled into the program, the
 * list kept by hand here, and the map read from the pages' TypeScript source. One test pins the
 * table to the hand-kept list. The other walks the typed map, sends each name down one of three
 * paths (plugin, awaited, built), then walks the table the other way. A new command therefore has
 * to be entered in all three places before both tests pass.
 */
#include "features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/permissions.h"

namespace tirvane_lib {
namespace {

// The commands built so far, in the typed map's order. A new family adds its names here.
const std::set<std::string> kBuilt = {
    "quit_app",
    "hide_window",
    "resize_window",
    "set_window_position",
    "start_dragging",
    "set_hit_rect",
    "fullscreen_app_active",
    "set_fullscreen_hide_enabled",
    "set_hotkey_enabled",
    "set_usage_meter_hotkey_enabled",
    "open_control_center",
    "control_center_ready",
    "close_control_center",
    "set_update_tray",
    "autostart_is_enabled",
    "autostart_set",
    "get_audio_info",
    "set_volume",
    "get_brightness",
    "set_brightness",
    "get_battery_info",
    "get_system_stats",
    "get_network_status",
    "get_os_tag",
    "install_kind",
    "get_connected_devices",
    "get_media_info",
    "media_play_pause",
    "media_next",
    "media_prev",
    "media_seek",
    "media_toggle_shuffle",
    "media_set_repeat",
    "fetch_stock_quote",
    "fetch_artist_pic",
    "request_notification_access",
    "start_notification_listener",
    "show_notification",
    "open_notification_source",
    "fire_test_notification",
    "get_app_icon",
    "get_clipboard_sequence",
    "get_clipboard_text",
    "get_clipboard_image",
    "set_clipboard_text",
    "paste_after_delay",
    "start_file_server",
    "stop_file_server",
    "fetch_ical",
    "protect_ical_url",
    "unprotect_ical_url",
    "gcal_status",
    "gcal_open_meeting",
    "gcal_sign_in",
    "gcal_cancel_sign_in",
    "gcal_sign_out",
    "gcal_sync",
    "gcal_set_fast_poll",
    "gcal_last_result",
    "gcal_set_calendar_selected",
    "protect_github_token",
    "unprotect_github_token",
    "github_sign_in_available",
    "github_device_code",
    "github_device_token",
    "set_claude_hooks",
    "set_claude_statusline",
    "get_claude_config_dir",
};

// Commands the pages already call whose family has not landed: the shell answers them
// "Command {} not found", and the pages' polls swallow that until it does.
const std::set<std::string> kAwaited = {};

// Copies the names into a set, so order and duplicates in the table don't count in the
// comparisons.
std::set<std::string> table() {
  std::set<std::string> names;
  for (std::string_view name : command_names()) names.emplace(name);
  return names;
}

// The keys of COMMANDS in the pages' typed command map.
std::set<std::string> typed_map() {
  std::ifstream file(std::string(TIRVANE_SOURCE_DIR) + "/ui/src/bridge/commands.ts");
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  const auto begin = source.find("export const COMMANDS = {");
  // The map ends at the first closing brace that starts a line, so indented braces inside entries
  // don't cut it short.
  const auto end = source.find("\n};", begin);
  EXPECT_NE(begin, std::string::npos);
  const std::string body = source.substr(begin, end - begin);
  // Multiline lets ^ match at each line: "get_os_tag: command<" yields get_os_tag. The optional
  // quotes serve keys with a colon or a bar, which TypeScript requires to be quoted. Digits and
  // capitals are outside the class, so a key using them would go unread until the class is
  // widened.
  static const std::regex key(R"(^\s*'?([a-z_:|]+)'?: command<)", std::regex::multiline);
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), key); it != std::sregex_iterator();
       ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

// Set equality fails both ways: on a command missing from the table and on one added without being
// listed.
TEST(FeatureList, HoldsExactlyTheCommandsBuiltSoFar) { EXPECT_EQ(table(), kBuilt); }

TEST(FeatureList, EveryCommandThePagesCallIsServedOrAwaitedByDesign) {
  const auto typed = typed_map();
  // Stops here if the pattern no longer fits the source, since an almost empty map would let the
  // loop below pass while checking next to nothing.
  ASSERT_GT(typed.size(), 30u) << "the typed map was not read";
  const auto built = table();
  for (const std::string& name : typed) {
    SCOPED_TRACE(name);
    // Plugin names are tested first because they are judged by the permission rule for the "main"
    // window, not by the table.
    if (name.starts_with("plugin:")) {
      EXPECT_TRUE(app::plugin_allowed("main", name)) << "the shell's router refuses it";
    } else if (kAwaited.contains(name)) {
      // Keeps the awaited list honest: a name may not be both awaited and served. While that list
      // is empty, each name without the plugin prefix must be in the table.
      EXPECT_FALSE(built.contains(name)) << "it has landed: move it to the built list";
    } else {
      EXPECT_TRUE(built.contains(name)) << "the pages call it, the table lacks it";
    }
  }
  // And nothing served that no page can name.
  for (const std::string& name : built) EXPECT_TRUE(typed.contains(name)) << name;
}

}  // namespace
}  // namespace tirvane_lib
