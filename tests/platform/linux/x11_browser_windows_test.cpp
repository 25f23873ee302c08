// The browser window lister on an X server of our own, with windows the test makes.
#include "platform/linux/x11_browser_windows.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakes/private_x_server.h"
#include "support.h"

namespace tirvane_lib::platform {
namespace {

// Test-side X client on its own connection, kept apart from the lister and the raiser so that they
// see these windows as another program's. The server destroys a client's windows when its
// connection closes, so a Windows object must live until the last check of its test.
class Windows {
 public:
  // A null display name makes xcb read DISPLAY at this moment, so the private server has to be up
  // before a Windows is built.
  Windows() : conn_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
  }
  ~Windows() { xcb_disconnect(conn_); }

  // A top-level window with the given WM_CLASS class and title; mapped unless told otherwise.
  xcb_window_t add(const std::string& cls, const std::string& title, bool mapped = true,
                   bool net_name = true) {
    const xcb_window_t w = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // WM_CLASS is two strings in one property, instance then class, each ended by a NUL. The NULs
    // are added as one-character strings because a literal "\0" would end before its first byte.
    // For "firefox" the value is 8 + 1 + 7 + 1 = 17 bytes.
    const std::string wm_class = "instance" + std::string(1, '\0') + cls + std::string(1, '\0');
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wm_class.size()), wm_class.data());
    const xcb_atom_t name = net_name ? atom("_NET_WM_NAME") : xcb_atom_t{XCB_ATOM_WM_NAME};
    const xcb_atom_t type = net_name ? atom("UTF8_STRING") : xcb_atom_t{XCB_ATOM_STRING};
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, name, type, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    // A new window starts on top of its siblings, mapped or not, so the order of add calls is the
    // stacking order from the bottom up.
    if (mapped) xcb_map_window(conn_, w);
    xcb_aux_sync();
    return w;
  }
  void set32(xcb_window_t w, const char* property, xcb_atom_t type, std::vector<std::uint32_t> v) {
    // With format 32 the length counts 32-bit items, not bytes.
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, atom(property), type, 32,
                        static_cast<std::uint32_t>(v.size()), v.data());
    xcb_aux_sync();
  }
  xcb_window_t focus() {
    auto* reply = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
    const xcb_window_t w = reply ? reply->focus : XCB_NONE;
    free(reply);
    return w;
  }
  bool mapped(xcb_window_t w) {
    auto* attrs =
        xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
    // Viewable means that the window and all its ancestors are mapped; for a child of the root
    // this is the same as being mapped.
    const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attrs);
    return viewable;
  }
  // Plays the window manager: asks for the root's substructure requests and answers the next
  // _NET_ACTIVE_WINDOW message with the window it names.
  void become_window_manager() {
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    // X grants this mask on a window to one client at a time. From here on, map and restack
    // requests from other clients arrive here as events instead of taking effect.
    xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
    set32(root_, "_NET_SUPPORTED", XCB_ATOM_ATOM, {atom("_NET_ACTIVE_WINDOW")});
  }
  xcb_window_t activation_asked() {
    // At most 200 rounds with 10 ms between them, so a message that never comes costs about two
    // seconds and yields XCB_NONE.
    for (int i = 0; i < 200; ++i) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        xcb_window_t asked = XCB_NONE;
        // The top bit marks an event sent by another client, as such messages are: 33 arrives as
        // 161, and the mask brings it back to 33.
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
          const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
          // Looking up the atom waits for a reply, but events that arrive meanwhile stay in xcb's
          // queue for the next poll.
          if (m->type == atom("_NET_ACTIVE_WINDOW")) asked = m->window;
        }
        free(e);
        if (asked != XCB_NONE) return asked;
      }
      usleep(10'000);
    }
    return XCB_NONE;
  }
  xcb_window_t root() const { return root_; }
  // What a window manager publishes: its clients, bottom to top.
  void stacking(const std::vector<xcb_window_t>& bottom_to_top) {
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CLIENT_LIST_STACKING"),
                        XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(bottom_to_top.size()),
                        bottom_to_top.data());
    xcb_aux_sync();
  }

  xcb_atom_t atom_of(const char* name) { return atom(name); }

 private:
  xcb_atom_t atom(const char* name) {
    // The 0 asks the server to create the atom if it is new, so a property can be written before
    // any other client has used its name.
    auto* reply = xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return a;
  }
  void xcb_aux_sync() {
    // A round trip: the server handles one connection's requests in order, so once this reply is
    // back the earlier ones have taken effect and other clients can see them.
    free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  }

  xcb_connection_t* conn_;
  xcb_window_t root_;
};

TEST(BrowserWindows, VisibleBrowsersTopFirst) {
  fakes::PrivateXServer x;
  if (!x.up()) GTEST_SKIP() << "Xvfb is not installed";
  Windows make;
  const auto lister = make_x11_browser_windows();
  EXPECT_TRUE(lister->visible_browser_titles().empty());

  const auto chrome = make.add("Google-chrome", "Song - YouTube Music - Google Chrome");
  // A matching title is not enough: the class decides what counts as a browser.
  make.add("Gedit", "notes.txt - YouTube");
  make.add("firefox", "Hidden - Mozilla Firefox", false);
  const auto old_style = make.add("Chromium", "Ä title in WM_NAME", true, false);
  // This one has a browser's class but an empty title, and the next has a class in the wrong
  // letter case; neither may be listed.
  make.add("firefox", "");
  make.add("chromium", "wrong letter case");
  const auto edge = make.add("Microsoft-edge", "Tab - Microsoft Edge");
  EXPECT_EQ(lister->visible_browser_titles(),
            (std::vector<std::string>{"Tab - Microsoft Edge", "Ä title in WM_NAME",
                                      "Song - YouTube Music - Google Chrome"}))
      << "without a window manager: the root's children, top first";

  // The same lister is used again, so it must read the property on each call. The list ends with
  // old_style, which is therefore on top and comes first in the answer.
  make.stacking({edge, chrome, old_style});
  EXPECT_EQ(lister->visible_browser_titles(),
            (std::vector<std::string>{"Ä title in WM_NAME", "Song - YouTube Music - Google Chrome",
                                      "Tab - Microsoft Edge"}))
      << "the window manager's stacking order, top first";
}

TEST(BrowserWindows, RaisesTheTopmostBrowserWindowWithAWordOfTheSite) {
  fakes::PrivateXServer x;
  if (!x.up()) GTEST_SKIP() << "Xvfb is not installed";
  Windows make;
  const auto raiser = make_x11_browser_raiser();
  // The word is in lower case while the titles have capitals, so the match must ignore case.
  const std::vector<std::string_view> words{"microsoft teams"};
  EXPECT_FALSE(raiser->raise_browser_window(words));

  make.add("Gedit", "Microsoft Teams notes");
  make.add("Chromium", "Chat | Microsoft Teams - Chromium", false);  // closed, not minimised
  // The only window so far that is mapped, has a browser's class and has the word in its title.
  // The mail window added next lies above it but does not match, so it must be passed over.
  const auto lower = make.add("firefox", "Calendar | Microsoft Teams — Mozilla Firefox");
  make.add("Google-chrome", "Inbox - Gmail - Google Chrome");
  EXPECT_TRUE(raiser->raise_browser_window(words));
  EXPECT_EQ(make.focus(), lower) << "without a window manager the window is raised and focused";

  const auto minimised = make.add("Chromium", "Activity | Microsoft Teams", false);
  // The 3 marks the window as minimised. Without this property an unmapped window counts as
  // closed, like the first Chromium window above.
  make.set32(minimised, "WM_STATE", make.atom_of("WM_STATE"), {3, 0});
  EXPECT_TRUE(raiser->raise_browser_window(words));
  EXPECT_TRUE(make.mapped(minimised)) << "a minimised window is restored";
  EXPECT_EQ(make.focus(), minimised);

  make.become_window_manager();
  // The published order puts lower on top although minimised has the focus, so the answer below
  // shows that the published order picks the window.
  make.stacking({minimised, lower});
  // This call has to return before the request is read, since the same thread plays the window
  // manager afterwards.
  EXPECT_TRUE(raiser->raise_browser_window(words));
  EXPECT_EQ(make.activation_asked(), lower) << "with one, the window manager is asked";
}

TEST(BrowserWindows, NoDisplayNoWindows) {
  // No server answers at this display, so the lister must turn a failed connection into an empty
  // list.
  tirvane_test::ScopedEnv display("DISPLAY", ":65000");
  EXPECT_TRUE(make_x11_browser_windows()->visible_browser_titles().empty());
}

}  // namespace
}  // namespace tirvane_lib::platform
