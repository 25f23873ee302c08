#include "platform/linux/x11_browser_windows.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/linux/x11_connection.h"

namespace tirvane_lib::platform {
namespace {

// WM_CLASS class names of the browsers, compared whole.
constexpr std::array<std::string_view, 9> kBrowserClasses{
    "Google-chrome", "Chromium",       "firefox",        "firefox-esr", "Navigator",
    "Brave-browser", "Microsoft-edge", "Vivaldi-stable", "Opera"};
// Longer titles are cut: a window title is one line of a title bar.
constexpr std::uint32_t kTitleWords = 512;

class X11BrowserWindows final : public BrowserWindows {
 public:
  std::vector<std::string> visible_browser_titles() override {
    std::lock_guard lock(mutex_);
    if (!conn_ || xcb_connection_has_error(conn_->get())) {
      auto opened = x11::Connection::open();
      if (!opened) return {};  // no X server: no browser windows
      conn_ = std::move(*opened);
      net_stacking_ = conn_->atom("_NET_CLIENT_LIST_STACKING");
      net_wm_name_ = conn_->atom("_NET_WM_NAME");
      utf8_ = conn_->atom("UTF8_STRING");
    }
    std::vector<std::string> titles;
    for (xcb_window_t window : top_first()) {
      if (!is_browser(window) || !viewable(window)) continue;
      auto title = text(window, net_wm_name_, utf8_);
      if (title.empty()) title = text(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
      if (!title.empty()) titles.push_back(std::move(title));
    }
    return titles;
  }

 private:
  // The window manager's stacking list, else the root's children; both run bottom to top.
  std::vector<xcb_window_t> top_first() {
    auto windows = conn_->property32(conn_->root(), net_stacking_, XCB_ATOM_WINDOW);
    if (windows.empty()) {
      x11::Reply<xcb_query_tree_reply_t> tree(
          xcb_query_tree_reply(conn_->get(), xcb_query_tree(conn_->get(), conn_->root()), nullptr));
      if (tree) {
        const auto* children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
      }
    }
    std::reverse(windows.begin(), windows.end());
    return windows;
  }

  std::string text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        conn_->get(), xcb_get_property(conn_->get(), 0, window, property, type, 0, kTitleWords),
        nullptr));
    if (!reply || reply->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  }

  bool is_browser(xcb_window_t window) {
    // "instance\0class\0"
    const std::string wm_class = text(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const auto cut = wm_class.find('\0');
    if (cut == std::string::npos) return false;
    std::string_view cls(wm_class);
    cls.remove_prefix(cut + 1);
    cls = cls.substr(0, cls.find('\0'));
    return std::find(kBrowserClasses.begin(), kBrowserClasses.end(), cls) != kBrowserClasses.end();
  }

  bool viewable(xcb_window_t window) {
    x11::Reply<xcb_get_window_attributes_reply_t> attrs(xcb_get_window_attributes_reply(
        conn_->get(), xcb_get_window_attributes(conn_->get(), window), nullptr));
    return attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  std::mutex mutex_;
  std::unique_ptr<x11::Connection> conn_;
  xcb_atom_t net_stacking_ = XCB_ATOM_NONE, net_wm_name_ = XCB_ATOM_NONE, utf8_ = XCB_ATOM_NONE;
};

}  // namespace

std::shared_ptr<BrowserWindows> make_x11_browser_windows() {
  return std::make_shared<X11BrowserWindows>();
}

std::shared_ptr<BrowserWindows> system_browser_windows() {
  static auto* windows = new std::shared_ptr<BrowserWindows>(make_x11_browser_windows());
  return *windows;
}

}  // namespace tirvane_lib::platform
