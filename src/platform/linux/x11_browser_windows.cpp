/*
 * Walks the windows of the X server from top to bottom, keeps those whose WM_CLASS names a known
 * browser, and either returns their titles or activates the first one whose title contains a given
 * word. Both public classes build on BrowserScan, and each object has its own mutex, connection
 * and atoms. The public methods take the mutex, then call connect(), and only then use the other
 * helpers, which need a live connection.
 */
#include "platform/linux/x11_browser_windows.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/linux/x11_connection.h"
#include "util/unicode.h"

namespace tirvane_lib::platform {
namespace {

// WM_CLASS class names of the browsers, compared whole.
constexpr std::array<std::string_view, 9> kBrowserClasses{
    "Google-chrome", "Chromium",       "firefox",        "firefox-esr", "Navigator",
    "Brave-browser", "Microsoft-edge", "Vivaldi-stable", "Opera"};
// Longer titles are cut: a window title is one line of a title bar.
constexpr std::uint32_t kTitleWords = 512;

// The top-level windows of the X server as browser windows, on a connection of our own that
// is opened again when it breaks.
class BrowserScan {
 protected:
  bool connect() {
    // An XCB connection that has failed never recovers, so it is replaced by a new one.
    if (conn_ && !xcb_connection_has_error(conn_->get())) return true;
    auto opened = x11::Connection::open();
    if (!opened) return false;  // no X server: no browser windows
    conn_ = std::move(*opened);
    // The server hands out atom numbers and they may differ after it restarts, so they are looked
    // up anew for each connection.
    net_stacking_ = conn_->atom("_NET_CLIENT_LIST_STACKING");
    net_wm_name_ = conn_->atom("_NET_WM_NAME");
    utf8_ = conn_->atom("UTF8_STRING");
    return true;
  }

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
    // Bottom to top {10, 20, 30} becomes {30, 20, 10}, so the raiser's first match is the topmost
    // one.
    std::reverse(windows.begin(), windows.end());
    return windows;
  }

  std::string text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    // The length is counted in units of four bytes, so 512 of them read at most 2048 bytes.
    x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        conn_->get(), xcb_get_property(conn_->get(), 0, window, property, type, 0, kTitleWords),
        nullptr));
    // A missing property comes back with format 0. One stored under another type than `type` comes
    // back without its bytes, so it too ends as an empty string.
    if (!reply || reply->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  }

  std::string title(xcb_window_t window) {
    auto title = text(window, net_wm_name_, utf8_);
    // WM_NAME may be stored under more than one type, so any type is accepted for this fallback.
    if (title.empty()) title = text(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
    return title;
  }

  bool is_browser(xcb_window_t window) {
    // "instance\0class\0"
    const std::string wm_class = text(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const auto cut = wm_class.find('\0');
    if (cut == std::string::npos) return false;
    std::string_view cls(wm_class);
    cls.remove_prefix(cut + 1);
    // With "Navigator\0firefox\0" the cut is at 9, which leaves "firefox\0", and this step drops
    // the last zero. Without a closing zero the rest is taken whole.
    cls = cls.substr(0, cls.find('\0'));
    return std::find(kBrowserClasses.begin(), kBrowserClasses.end(), cls) != kBrowserClasses.end();
  }

  bool viewable(xcb_window_t window) {
    x11::Reply<xcb_get_window_attributes_reply_t> attrs(xcb_get_window_attributes_reply(
        conn_->get(), xcb_get_window_attributes(conn_->get(), window), nullptr));
    // A window that closed after it was listed gives no reply and counts as not viewable.
    return attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  // Held for a whole scan, because connect() may replace the connection and the atoms that the
  // helpers use.
  std::mutex mutex_;
  std::unique_ptr<x11::Connection> conn_;
  xcb_atom_t net_stacking_ = XCB_ATOM_NONE, net_wm_name_ = XCB_ATOM_NONE, utf8_ = XCB_ATOM_NONE;
};

class X11BrowserWindows final : public BrowserWindows, BrowserScan {
 public:
  std::vector<std::string> visible_browser_titles() override {
    std::lock_guard lock(mutex_);
    if (!connect()) return {};
    std::vector<std::string> titles;
    for (xcb_window_t window : top_first()) {
      // The class test comes first, so other programs' windows don't cost a second round trip to
      // the server.
      if (!is_browser(window) || !viewable(window)) continue;
      if (auto t = title(window); !t.empty()) titles.push_back(std::move(t));
    }
    return titles;
  }
};

class X11BrowserRaiser final : public BrowserWindowRaiser, BrowserScan {
 public:
  bool raise_browser_window(const std::vector<std::string_view>& words) override {
    std::lock_guard lock(mutex_);
    if (!connect()) return false;
    for (xcb_window_t window : top_first()) {
      // Unlike the title list, this also takes minimised windows, since activating one can bring
      // it back.
      if (!is_browser(window) || (!viewable(window) && !minimised(window))) continue;
      // Only the title is lowered, so `words` must be in lower case already: "chat" is found in
      // "Chat - Inbox", "Chat" is not. With no words at all, no window matches.
      const std::string lower = util::lower_utf8(title(window));
      if (lower.empty()) continue;
      if (std::none_of(words.begin(), words.end(),
                       [&](std::string_view w) { return lower.find(w) != std::string::npos; }))
        continue;
      activate(window);
      return true;
    }
    return false;
  }

 private:
  bool minimised(xcb_window_t window) {
    const auto wm_state = conn_->property32(window, conn_->atom("WM_STATE"));
    constexpr std::uint32_t kIconicState = 3;
    if (!wm_state.empty() && wm_state[0] == kIconicState) return true;
    const auto states = conn_->property32(window, conn_->atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    // The hidden state is asked for only when WM_STATE does not say iconic; either one is enough.
    return std::ranges::find(states, conn_->atom("_NET_WM_STATE_HIDDEN")) != states.end();
  }

  // Through the window manager, which also restores a minimised window; without one, by hand.
  void activate(xcb_window_t window) {
    const xcb_atom_t active = conn_->atom("_NET_ACTIVE_WINDOW");
    const auto supported =
        conn_->property32(conn_->root(), conn_->atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    // The request does nothing unless the window manager handles it, so it is sent only when the
    // manager lists the atom as supported.
    if (std::ranges::find(supported, active) != supported.end()) {
      xcb_client_message_event_t event{};
      event.response_type = XCB_CLIENT_MESSAGE;
      event.format = 32;
      event.window = window;
      event.type = active;
      event.data.data32[0] = 2;  // on the user's behalf, as a pager asks
      event.data.data32[1] = XCB_CURRENT_TIME;
      // The message goes to the root window with the substructure masks, because that is where a
      // window manager listens; the window to activate is named inside the event.
      xcb_send_event(conn_->get(), 0, conn_->root(),
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&event));
    } else {
      // The order matters: the server refuses to give the focus to a window that is not viewable,
      // so it is mapped first.
      xcb_map_window(conn_->get(), window);
      const std::uint32_t above = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(conn_->get(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
      xcb_set_input_focus(conn_->get(), XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    // A round trip: the server has acted on the requests once the command answers.
    free(xcb_get_input_focus_reply(conn_->get(), xcb_get_input_focus(conn_->get()), nullptr));
  }
};

}  // namespace

std::shared_ptr<BrowserWindows> make_x11_browser_windows() {
  return std::make_shared<X11BrowserWindows>();
}

std::unique_ptr<BrowserWindowRaiser> make_x11_browser_raiser() {
  return std::make_unique<X11BrowserRaiser>();
}

BrowserWindowRaiser& system_browser_raiser() {
  // The released pointer is never deleted, so the raiser stays usable while other static objects
  // are destroyed at exit.
  static auto* raiser = make_x11_browser_raiser().release();
  return *raiser;
}

std::shared_ptr<BrowserWindows> system_browser_windows() {
  // The pointer on the heap keeps one reference for good, so the object outlives each copy given
  // to a caller.
  static auto* windows = new std::shared_ptr<BrowserWindows>(make_x11_browser_windows());
  return *windows;
}

}  // namespace tirvane_lib::platform
