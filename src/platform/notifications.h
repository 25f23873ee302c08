#pragma once
// Desktop notifications: the ones other programs show, as the mirror reads them, and our own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/image.h"
#include "util/result.h"

namespace tirvane_lib::platform {

// A picture handed over as pixels ("image-data": width, height, row stride, alpha, bits per
// sample, channels, bytes), unchecked.
struct ToastPixels {
  std::int32_t width = 0, height = 0, rowstride = 0;
  bool has_alpha = false;
  std::int32_t bits_per_sample = 0, channels = 0;
  std::string data;
};

// One notification currently on the desktop.
struct ToastRecord {
  std::uint32_t id = 0;
  std::string app_name;  // empty when the sender gave none
  std::string aumid;     // the sender's desktop entry id, empty when unknown
  std::string title, body, subtitle;
  // The sender's picture, as the notification named it: its pixels (shared, as the list is
  // copied on every look), else a file (a path or a "file://" address) or an icon name.
  std::shared_ptr<const ToastPixels> image_data;
  std::string image_path;
};

enum class ToastChange { Added, Removed };

class ToastStore {
 public:
  virtual ~ToastStore() = default;
  // The notifications on the desktop now, oldest first; fails with the reason.
  virtual Result<std::vector<ToastRecord>> list() = 0;
  // `on_change` runs on a thread of the store's, never with a lock of the store held.
  virtual Result<void> subscribe(std::function<void(ToastChange)> on_change) = 0;
  // Whether the store can see other programs' notifications at all.
  virtual bool can_read() = 0;
  // The picture a notification's `image_path` names, decoded; none when it cannot be read
  // within the caps. The path comes from another program.
  virtual std::optional<util::RgbaImage> read_picture(const std::string& image_path) {
    (void)image_path;
    return std::nullopt;
  }
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual Result<void> show(const std::string& title, const std::string& body) = 0;
};

// Starts an installed app by the id of its desktop entry, handed over as one value and never
// through a shell.
class AppLauncher {
 public:
  virtual ~AppLauncher() = default;
  virtual Result<void> launch(const std::string& app_id) = 0;
};

// The browser windows on the desktop, for bringing a web messaging site forward.
class BrowserWindowRaiser {
 public:
  virtual ~BrowserWindowRaiser() = default;
  // Brings the topmost browser window whose lower-cased title holds one of `title_words` to the
  // front, restoring it when minimised; false when there is none. A window that will not take
  // the focus still counts as found.
  virtual bool raise_browser_window(const std::vector<std::string_view>& title_words) = 0;
};

// On the X server of $DISPLAY, by the window manager's client list and _NET_ACTIVE_WINDOW.
BrowserWindowRaiser& system_browser_raiser();

// Desktop entries of the XDG data folders, through GIO.
AppLauncher& desktop_app_launcher();

// Both on the session bus (TIRVANE_NOTIFICATIONS_BUS overrides its address, for tests).
ToastStore& session_toast_store();
Notifier& session_notifier();

}  // namespace tirvane_lib::platform
