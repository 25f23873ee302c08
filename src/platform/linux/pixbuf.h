#pragma once
// GDK pictures as tight RGBA rows.
#include "util/image.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace tirvane_lib::platform::gdk {

// Rows top-down with the row padding dropped and an opaque alpha added where the picture has
// none, so equal pictures give equal bytes whatever their stride.
util::RgbaImage tight_rgba(GdkPixbuf* pixbuf);

}  // namespace tirvane_lib::platform::gdk
