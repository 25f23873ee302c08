// Small X11 actions for the desktop checks that the usual tools lack:
//   x11_tool fullscreen       maps a borderless full-screen window, asks for it to be active,
//                             prints its id and stays until killed
//   x11_tool show-desktop 1|0 asks the window manager to show (or stop showing) the desktop
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return a;
}

void send_to_root(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                  std::uint32_t d0, std::uint32_t d1) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  event.data.data32[0] = d0;
  event.data.data32[1] = d1;
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::string_view what = argv[1];
  if (what == "show-desktop" && argc == 3) {
    send_to_root(c, screen->root, screen->root, atom(c, "_NET_SHOWING_DESKTOP"),
                 std::atoi(argv[2]) ? 1 : 0, 0);
    xcb_flush(c);
    xcb_disconnect(c);
    return 0;
  }
  if (what != "fullscreen") return 2;
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->black_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, screen->width_in_pixels,
                    screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL, values);
  const xcb_atom_t state = atom(c, "_NET_WM_STATE");
  const xcb_atom_t fullscreen = atom(c, "_NET_WM_STATE_FULLSCREEN");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, 1, &fullscreen);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 10,
                      "fullscreen");
  xcb_map_window(c, w);
  send_to_root(c, screen->root, w, atom(c, "_NET_ACTIVE_WINDOW"), 2, XCB_CURRENT_TIME);
  xcb_flush(c);
  std::printf("0x%x\n", w);
  std::fflush(stdout);
  pause();
}
