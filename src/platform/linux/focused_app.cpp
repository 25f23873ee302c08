/*
 * Decides whether the window in front belongs to the program that handles a link scheme. The
 * desktop's default handler is reduced to a set of lower-case names, the focused X11 window to its
 * class pair and process name, and one shared name is enough for a match. The window is looked up
 * only once a handler is known. Each question opens its own X connection and asks afresh, so
 * nothing is kept between calls.
 */
#include "platform/linux/focused_app.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/linux/x11_connection.h"
#include "util/unicode.h"

namespace tirvane_lib::platform::linux_focus {
namespace {

std::string file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string lower(std::string_view text) { return util::lower_utf8(text); }

// For "com.discordapp.Discord.desktop" this gives "com.discordapp.discord" and "discord". An id
// without a dot is taken whole, since npos + 1 wraps to 0. Empty names are dropped, so they can
// match nothing.
std::vector<std::string> names_of(const AppNames& app) {
  std::vector<std::string> names;
  std::string id = app.desktop_id;
  if (id.ends_with(".desktop")) id.resize(id.size() - 8);
  for (const std::string& name : {app.wm_class, id, file_name(id.substr(id.rfind('.') + 1)),
                                  file_name(app.executable)})
    if (!name.empty()) names.push_back(lower(name));
  return names;
}

// The length counts 32-bit units, so at most 1024 bytes are read. A missing property has format 0
// and comes back empty, as does a failed request.
std::string property_text(x11::Connection& x, xcb_window_t window, xcb_atom_t property) {
  x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      x.get(), xcb_get_property(x.get(), 0, window, property, XCB_ATOM_STRING, 0, 256), nullptr));
  if (!reply || reply->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// The exe link of another user's process may be unreadable. The comm file is the fallback, though
// the kernel cuts that name to 15 characters.
std::string process_program(std::uint32_t pid) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (!ec) return exe.filename().string();
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

bool window_belongs_to(const WindowNames& window, const AppNames& app) {
  const auto names = names_of(app);
  for (const std::string& own : {window.instance, window.wm_class, window.process}) {
    if (own.empty()) continue;
    const std::string l = lower(own);
    for (const auto& name : names)
      if (l == name) return true;
  }
  return false;
}

std::optional<AppNames> scheme_handler(std::string_view scheme) {
  GAppInfo* info = g_app_info_get_default_for_uri_scheme(std::string(scheme).c_str());
  if (!info) return std::nullopt;
  AppNames app;
  // The strings belong to `info`, so they are copied before it is released.
  if (const char* id = g_app_info_get_id(info)) app.desktop_id = id;
  if (const char* exe = g_app_info_get_executable(info)) app.executable = exe;
  if (G_IS_DESKTOP_APP_INFO(info))
    if (const char* cls = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info)))
      app.wm_class = cls;
  g_object_unref(info);
  return app;
}

std::optional<WindowNames> focused_window() {
  auto x = x11::Connection::open();
  if (!x) return std::nullopt;
  auto& conn = **x;
  xcb_window_t window = XCB_NONE;
  if (auto active = conn.property32(conn.root(), conn.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
      !active.empty())
    window = active[0];
  // Without an active window from the window manager, the server's own input focus is used.
  if (window == XCB_NONE) {
    x11::Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(conn.get(), xcb_get_input_focus(conn.get()), nullptr));
    if (focus) window = focus->focus;
  }
  // The focus may rest on a child: the names are on the top-level window above it.
  for (int depth = 0; depth < 16 && window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT &&
                      window != conn.root();
       ++depth) {
    const std::string wm_class = property_text(conn, window, XCB_ATOM_WM_CLASS);
    const auto pid = conn.property32(window, conn.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!wm_class.empty() || !pid.empty()) {
      WindowNames names;
      // WM_CLASS holds two NUL-ended strings: "a\0B\0" gives instance "a" and class "B". Without a
      // NUL the whole text is the instance and the class stays empty.
      const auto cut = wm_class.find('\0');
      names.instance = wm_class.substr(0, cut);
      if (cut != std::string::npos) {
        names.wm_class = wm_class.substr(cut + 1);
        names.wm_class = names.wm_class.substr(0, names.wm_class.find('\0'));
      }
      if (!pid.empty()) names.process = process_program(pid[0]);
      return names;
    }
    x11::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(conn.get(), xcb_query_tree(conn.get(), window), nullptr));
    if (!tree) break;
    // The root's parent is XCB_NONE, and the loop also stops at the root itself. The depth limit
    // bounds the round trips.
    window = tree->parent;
  }
  return std::nullopt;
}

namespace {

class DesktopFocusedApp final : public FocusedApp {
 public:
  std::optional<bool> belongs_to_handler_of(std::string_view scheme) override {
    const auto app = scheme_handler(scheme);
    // Nothing opens these links, so nothing of the app's can be in front.
    if (!app) return false;
    const auto window = focused_window();
    // An unreadable focus is not a "no": the caller gets no answer instead of false.
    if (!window) return std::nullopt;
    return window_belongs_to(*window, *app);
  }
};

}  // namespace
}  // namespace tirvane_lib::platform::linux_focus

namespace tirvane_lib::platform {

FocusedApp& system_focused_app() {
  static linux_focus::DesktopFocusedApp app;
  return app;
}

}  // namespace tirvane_lib::platform
