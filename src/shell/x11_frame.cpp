#include "shell/x11_frame.h"

#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace tirvane_lib::shell {

void shape_frame_input(GdkWindow* gdk, bool empty) {
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  ::Window window = GDK_WINDOW_XID(gdk), root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ::Window frame = 0;
  while (XQueryTree(xdisplay, window, &root, &parent, &children, &count)) {
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    frame = window = parent;
  }
  if (frame) {
    if (empty) {
      XShapeCombineRectangles(xdisplay, frame, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    } else {
      XShapeCombineMask(xdisplay, frame, ShapeInput, 0, 0, None, ShapeSet);
    }
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace tirvane_lib::shell
