#pragma once
// Desktop notifications: the ones other programs show, as the mirror reads them, and our own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/result.h"

namespace tirvane_lib::platform {

// One notification currently on the desktop.
struct ToastRecord {
  std::uint32_t id = 0;
  std::string app_name;  // empty when the sender gave none
  std::string aumid;     // the sender's desktop entry id, empty when unknown
  std::string title, body, subtitle;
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

// Desktop entries of the XDG data folders, through GIO.
AppLauncher& desktop_app_launcher();

// Both on the session bus (TIRVANE_NOTIFICATIONS_BUS overrides its address, for tests).
ToastStore& session_toast_store();
Notifier& session_notifier();

}  // namespace tirvane_lib::platform
