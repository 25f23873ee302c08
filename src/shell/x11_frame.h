#pragma once
// X11 helpers for a GTK window: the input shape of the frame the window manager puts around
// it, and the keyboard focus that a window manager does not give it.
#include <cstdint>

typedef struct _GdkWindow GdkWindow;

namespace tirvane_lib::shell {

// Window managers that frame a window do not all pass its input shape on to the frame (openbox
// does not); a frame with the full input region would swallow every click, and one with none
// would keep every event from the window. So the frame, when there is one, gets the window's
// own input shape. Errors are trapped: the frame is the window manager's and may vanish at any
// moment.
void shape_frame_input(GdkWindow* gdk);

// Asks the window manager to activate the window for a click at `time`, and sets the focus on
// it as the click's owner may, for window managers that activate no dock.
void take_focus(GdkWindow* gdk, std::uint32_t time);

}  // namespace tirvane_lib::shell
