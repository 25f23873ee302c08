#pragma once
// X11 helpers for a GTK window: the input shape of the frame the window manager puts around it.

typedef struct _GdkWindow GdkWindow;

namespace tirvane_lib::shell {

// Window managers that frame a window do not all pass its input shape on to the frame (openbox
// does not), and a frame with the full input region would still swallow every click. So the
// frame, when there is one, gets the same input shape. Errors are trapped: the frame is the
// window manager's and may vanish at any moment.
void shape_frame_input(GdkWindow* gdk, bool empty);

}  // namespace tirvane_lib::shell
