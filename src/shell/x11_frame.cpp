/*
 * Sends X requests for a GDK window, and does nothing for null or a window of another backend.
 * Each function works between the push and pop of an error trap, so an X error from a window that
 * has vanished is dropped instead of ending the program.
 */
#include "shell/x11_frame.h"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace tirvane_lib::shell {

void shape_frame_input(GdkWindow* gdk) {
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  const ::Window client = GDK_WINDOW_XID(gdk);
  ::Window window = client, root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ::Window frame = 0;
  // The client's offset in the frame, summed over the windows between them.
  int dx = 0, dy = 0;
  // Climbs until the parent is the root, which leaves the outermost window in frame. A window
  // directly under the root leaves it 0, and no shape is set.
  while (XQueryTree(xdisplay, window, &root, &parent, &children, &count)) {
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(xdisplay, window, &attributes)) break;
    // The position is that of the border's outer corner, but shapes count from inside the border:
    // x 4 with border 1 adds 5.
    dx += attributes.x + attributes.border_width;
    dy += attributes.y + attributes.border_width;
    frame = window = parent;
  }
  if (frame) XShapeCombineShape(xdisplay, frame, ShapeInput, dx, dy, client, ShapeInput, ShapeSet);
  gdk_x11_display_error_trap_pop_ignored(display);
}

void take_focus(GdkWindow* gdk, std::uint32_t time) {
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const ::Window window = GDK_WINDOW_XID(gdk);
  gdk_x11_display_error_trap_push(display);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = XInternAtom(xdisplay, "_NET_ACTIVE_WINDOW", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = 1;  // from an application
  message.xclient.data.l[1] = static_cast<long>(time);
  XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &message);
  // The server ignores this when time is earlier than the last focus change, so a stale click
  // cannot take the focus back.
  XSetInputFocus(xdisplay, window, RevertToParent, time);
  gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace tirvane_lib::shell
