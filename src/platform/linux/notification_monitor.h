#pragma once
// The mirror's view of the session bus: a monitor connection that sees every Notify call to the
// notification server, the server's reply (which carries the id) and NotificationClosed, and
// keeps the list of notifications on screen. Our own notifications go out by Notify.
#include <gio/gio.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/notifications.h"

namespace tirvane_lib::platform::linux_notifications {

// The parts of a Notify call the mirror reads: (susssasa{sv}i).
ToastRecord record_from_notify(GVariant* parameters);

class NotificationMonitor final : public ToastStore {
 public:
  // `address` empty: the session bus.
  explicit NotificationMonitor(std::string address);
  ~NotificationMonitor() override;
  NotificationMonitor(const NotificationMonitor&) = delete;
  NotificationMonitor& operator=(const NotificationMonitor&) = delete;

  Result<std::vector<ToastRecord>> list() override;
  Result<void> subscribe(std::function<void(ToastChange)> on_change) override;
  bool can_read() override;
  std::optional<util::RgbaImage> read_picture(const std::string& image_path) override;

 private:
  static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                              gpointer self);
  void on_message(GDBusMessage* message);
  // Becomes a monitor unless it is one already; the refusal's text otherwise.
  Result<void> start();

  std::string address_;
  std::mutex mutex_;
  GDBusConnection* bus_ = nullptr;
  std::map<std::pair<std::string, std::uint32_t>, ToastRecord> pending_;  // sender, serial
  std::vector<ToastRecord> shown_;
  std::function<void(ToastChange)> on_change_;
  std::string server_;  // the unique name that answers Notify
};

class BusNotifier final : public Notifier {
 public:
  explicit BusNotifier(std::string address) : address_(std::move(address)) {}
  Result<void> show(const std::string& title, const std::string& body) override;

 private:
  std::string address_;
};

}  // namespace tirvane_lib::platform::linux_notifications
