/*
 * Builds, at compile time, a command table from one flat array of names, giving each entry the
 * same handler. The lambda walks the array by index, so table entries start out in array order,
 * and a handler's reply shows which name the request carried.
 */
#pragma once
// The program's whole command vocabulary, as data for matcher tests and benchmarks.
#include <array>
#include <string_view>

#include "shell/command.h"

namespace tirvane_lib::fakes {

// The size is written out and must follow the list: one name too many stops the build, but one too
// few compiles and leaves an empty name at the end.
inline constexpr std::array<std::string_view, 63> kCommandNames{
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
    "close_control_center",
    "control_center_ready",
    "set_update_tray",
    "autostart_is_enabled",
    "autostart_set",
    "get_audio_info",
    "set_volume",
    "get_brightness",
    "set_brightness",
    "get_system_stats",
    "get_network_status",
    "get_connected_devices",
    "get_battery_info",
    "get_media_info",
    "media_play_pause",
    "media_set_repeat",
    "media_next",
    "media_prev",
    "media_seek",
    "media_toggle_shuffle",
    "fetch_artist_pic",
    "fetch_stock_quote",
    "get_os_tag",
    "install_kind",
    "get_app_icon",
    "get_clipboard_text",
    "get_clipboard_image",
    "set_clipboard_text",
    "get_clipboard_sequence",
    "paste_after_delay",
    "start_file_server",
    "stop_file_server",
    "show_notification",
    "request_notification_access",
    "start_notification_listener",
    "open_notification_source",
    "fire_test_notification",
    "fetch_ical",
    "gcal_status",
    "gcal_sign_in",
    "gcal_cancel_sign_in",
    "gcal_sign_out",
    "gcal_sync",
    "gcal_set_calendar_selected",
    "gcal_set_fast_poll",
    "gcal_last_result",
    "gcal_open_meeting",
    "protect_ical_url",
    "unprotect_ical_url",
    "set_claude_hooks",
    "set_claude_statusline",
    "get_claude_config_dir",
};

// Replies from the request rather than from the table entry, so a single function serves all the
// names.
inline Result<Json> echo_name(shell::Request& r) { return Json(r.name); }

// A table of every name, each answering with its own name.
inline constexpr shell::CommandTable kNameTable = []() consteval {
  // Sized from kCommandNames, so a name added there needs no change here.
  std::array<shell::Command, kCommandNames.size()> commands{};
  for (std::size_t i = 0; i < commands.size(); ++i) {
    commands[i] = {kCommandNames[i], shell::Mode::Inline, echo_name};
  }
  // The local array ends with this call; a constexpr table cannot keep pointers into it.
  return shell::CommandTable(commands);
}
();

}  // namespace tirvane_lib::fakes
