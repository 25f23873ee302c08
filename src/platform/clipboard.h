#pragma once
// The desktop clipboard as the clipboard commands read and write it.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/image.h"
#include "util/result.h"

namespace tirvane_lib::platform {

// The failure of a read whose content a password manager marked as not to be recorded.
inline constexpr std::string_view kClipboardSecret = "the clipboard content is marked secret";

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Any thread except the main one, which answers them. Each waits a bounded time.
  virtual Result<std::string> read_text() = 0;
  virtual Result<util::RgbaImage> read_image() = 0;
  // `secret`: marked as a password manager marks its content, so that clipboard histories (our
  // shelf among them) leave it out.
  virtual Result<void> write_text(std::string_view text, bool secret) = 0;
  // A counter that moves whenever the clipboard's owner changes. Main thread.
  virtual std::uint32_t sequence() = 0;
};

// The CLIPBOARD selection of the X display, through GTK.
Clipboard& system_clipboard();

}  // namespace tirvane_lib::platform
