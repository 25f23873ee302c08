#pragma once
// The picture of an installed app, by the id of its desktop entry.
#include <optional>
#include <string_view>

#include "util/image.h"

namespace tirvane_lib::platform {

class IconSource {
 public:
  virtual ~IconSource() = default;
  // At most 64 x 64; none when the app or its icon cannot be found or read. Any thread.
  virtual std::optional<util::RgbaImage> load(std::string_view app_id) = 0;
};

// Desktop entries and the icon theme of the XDG data folders.
IconSource& desktop_icon_source();

}  // namespace tirvane_lib::platform
