#pragma once
// A notification-area icon with a menu of plain text items.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace tirvane_lib::platform {

// A menu item; an empty id makes a separator.
struct TrayItem {
  std::string id;
  std::string text;
  friend bool operator==(const TrayItem&, const TrayItem&) = default;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Replaces the whole menu. Texts are shown as they are (no mnemonics).
  virtual Result<void> set_menu(const std::vector<TrayItem>& items) = 0;
  virtual Result<void> set_tooltip(const std::string& text) = 0;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  // PNG images, the first that decodes wins; with none the icon has no image.
  std::vector<std::span<const unsigned char>> images;
  // A folder of the user's own where the image may be written for the panel to read.
  std::string image_dir;
  // Called on the main thread with the id of the item the user chose.
  std::function<void(const std::string& id)> on_item;
};

// The desktop's tray: a StatusNotifierItem, or an icon of the old system tray where no
// StatusNotifierWatcher runs. Main thread; GTK must be initialised.
Result<std::unique_ptr<TrayIcon>> system_tray(TraySpec spec);

}  // namespace tirvane_lib::platform
