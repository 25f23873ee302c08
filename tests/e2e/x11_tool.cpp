// Small X11 actions for the desktop checks that the usual tools lack:
//   x11_tool fullscreen       maps a borderless full-screen window, asks for it to be active,
//                             prints its id and stays until killed
//   x11_tool show-desktop 1|0 asks the window manager to show (or stop showing) the desktop
//   x11_tool shape-contains <window> <x> <y>
//                             prints "yes" when the window's bounding shape holds that pixel
//                             (window coordinates), else "no"
//   x11_tool capture <dir> <every ms> <for ms> <x> <y> <w> <h>
//                             reads that area of the screen at that pace and writes one line
//                             per frame to <dir>/frames.txt: its time in ms and "dark" when
//                             fewer than a third of its pixels are light (the lintel's black
//                             shape and what it holds), else "empty"; the first frame of each
//                             kind is also kept as
//                             <dir>/<kind>.ppm
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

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
  if (what == "shape-contains" && argc == 5) {
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0));
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    auto* reply = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING), nullptr);
    if (!reply) return 1;
    bool inside = false;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i) {
      inside |= x >= r[i].x && x < r[i].x + r[i].width && y >= r[i].y && y < r[i].y + r[i].height;
    }
    std::free(reply);
    std::puts(inside ? "yes" : "no");
    xcb_disconnect(c);
    return 0;
  }
  if (what == "capture" && argc == 9) {
    const std::string dir = argv[2];
    const auto every = std::chrono::milliseconds(std::atoi(argv[3]));
    const auto span = std::chrono::milliseconds(std::atoi(argv[4]));
    const auto x = static_cast<std::int16_t>(std::atoi(argv[5]));
    const auto y = static_cast<std::int16_t>(std::atoi(argv[6]));
    const auto w = static_cast<std::uint16_t>(std::atoi(argv[7]));
    const auto h = static_cast<std::uint16_t>(std::atoi(argv[8]));
    std::ofstream frames(dir + "/frames.txt");
    bool kept[2] = {false, false};
    const auto start = std::chrono::steady_clock::now();
    for (auto next = start; next - start < span; next += every) {
      std::this_thread::sleep_until(next);
      auto* image = xcb_get_image_reply(
          c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, x, y, w, h, ~0u), nullptr);
      if (!image) return 1;
      const std::uint8_t* px = xcb_get_image_data(image);
      const int length = xcb_get_image_data_length(image);
      // The panel's faint highlights stay far below any desktop behind it; its text (the
      // collapsed row's clock) lights a few pixels, the desktop showing through lights half
      // (Xvfb's weave) or all of them.
      int light = 0;
      for (int i = 0; i + 3 < length; i += 4)
        light += px[i] >= 64 || px[i + 1] >= 64 || px[i + 2] >= 64;
      const bool dark = light * 3 < length / 4;
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      frames << ms.count() << (dark ? " dark" : " empty") << '\n';
      if (!kept[dark]) {
        kept[dark] = true;
        std::ofstream ppm(dir + (dark ? "/dark.ppm" : "/empty.ppm"), std::ios::binary);
        ppm << "P6 " << w << ' ' << h << " 255\n";
        for (int i = 0; i + 3 < length; i += 4) ppm << px[i + 2] << px[i + 1] << px[i];
      }
      std::free(image);
    }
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
