/*
 * Follows desktop notifications by monitoring the session bus, and sends the program's own.
 * start() turns a private connection into a monitor, whose filter() passes other programs'
 * messages to on_message(). The content of a notification is in the Notify call but its id is in
 * the reply, so calls wait in pending_ until the reply moves them to shown_, where they stay until
 * closed or replaced. Notifications sent before start() are not known. mutex_ guards this state,
 * because GDBus runs filters on its worker thread. BusNotifier connects separately, since a
 * monitor may not send.
 */
#include "platform/linux/notification_monitor.h"

#include <cstdlib>
#include <cstring>

#include "platform/linux/dbus.h"
#include "platform/linux/desktop_icons.h"

namespace tirvane_lib::platform::linux_notifications {
namespace {

constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = 5000;
// Notify calls that never got a reply are forgotten beyond this many.
constexpr std::size_t kMaxPending = 64;

// Copies the string out before its variant is released; a child of another type gives an empty
// string. The index must lie within the tuple, which record_from_notify() ensures by checking the
// type first.
std::string text_of(GVariant* tuple, gsize index) {
  GVariant* child = g_variant_get_child_value(tuple, index);
  std::string text = g_variant_is_of_type(child, G_VARIANT_TYPE_STRING)
                         ? g_variant_get_string(child, nullptr)
                         : "";
  g_variant_unref(child);
  return text;
}

// Pixels beyond this are refused before they are copied.
constexpr std::size_t kMaxImageBytes = 4 * 1024 * 1024;

std::shared_ptr<const ToastPixels> pixels_of(GVariant* hints) {
  // The current name first, then the ones of older versions of the protocol.
  for (const char* key : {"image-data", "image_data", "icon_data"}) {
    // A value of the wrong type is returned as null, so the next key gets its turn.
    GVariant* value = g_variant_lookup_value(hints, key, G_VARIANT_TYPE("(iiibiiay)"));
    if (!value) continue;
    ToastPixels pixels;
    gboolean alpha = false;
    GVariant* bytes = nullptr;
    // "@ay" hands the bytes over as a variant of their own, which can be measured before copying
    // and needs its own unref.
    g_variant_get(value, "(iiibii@ay)", &pixels.width, &pixels.height, &pixels.rowstride, &alpha,
                  &pixels.bits_per_sample, &pixels.channels, &bytes);
    pixels.has_alpha = alpha;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
    // Oversized pixels leave data empty, and the loop goes on to the next key. A 1024 by 1024
    // picture at 4 bytes a pixel is exactly 4194304 bytes and still passes.
    if (size <= kMaxImageBytes) pixels.data.assign(data, size);
    g_variant_unref(bytes);
    g_variant_unref(value);
    if (!pixels.data.empty()) return std::make_shared<const ToastPixels>(std::move(pixels));
  }
  return nullptr;
}

std::string image_path_of(GVariant* hints, const std::string& app_icon) {
  for (const char* key : {"image-path", "image_path"}) {
    const char* path = nullptr;
    // "&s" borrows the text from hints; returning it as std::string makes the copy. An empty path
    // is passed over.
    if (g_variant_lookup(hints, key, "&s", &path) && path && *path) return path;
  }
  // The icon argument is the sender's picture only when it names a file, not a themed icon.
  if (app_icon.starts_with('/') || app_icon.starts_with("file://")) return app_icon;
  return {};
}

}  // namespace

std::string bus_address() {
  const char* address = std::getenv("TIRVANE_NOTIFICATIONS_BUS");
  return address ? address : "";
}

ToastRecord record_from_notify(GVariant* parameters) {
  ToastRecord record;
  // One check of the whole signature makes the fixed indices below valid. A body that does not
  // match gives an empty record. The id is not set here, as it is known only from the reply.
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(susssasa{sv}i)")))
    return record;
  record.app_name = text_of(parameters, 0);
  record.title = text_of(parameters, 3);
  record.body = text_of(parameters, 4);
  GVariant* hints = g_variant_get_child_value(parameters, 6);
  const char* entry = nullptr;
  if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) record.aumid = entry;
  record.image_data = pixels_of(hints);
  // A path is looked for only when the message carries no usable pixels, so embedded pixels win.
  if (!record.image_data) record.image_path = image_path_of(hints, text_of(parameters, 2));
  g_variant_unref(hints);
  return record;
}

NotificationMonitor::NotificationMonitor(std::string address) : address_(std::move(address)) {}

NotificationMonitor::~NotificationMonitor() {
  if (!bus_) return;
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
}

Result<void> NotificationMonitor::start() {
  std::lock_guard lock(mutex_);
  // Makes repeated calls cheap, which list(), subscribe() and can_read() rely on. After a failure
  // bus_ is still null, so the next call tries again.
  if (bus_) return {};
  auto bus = linux_dbus::connect_bus(address_, G_BUS_TYPE_SESSION);
  if (!bus) return fail(bus.error());
  // Copies of other programs' messages must never reach GDBus's own dispatch: it would answer
  // method calls, and a monitor that sends anything is thrown off the bus.
  g_dbus_connection_add_filter(*bus, &NotificationMonitor::filter, this, nullptr);
  // Replies do not name the interface they answer, so all of them are asked for, and on_message()
  // drops those that match no pending call. "^as" needs the closing nullptr.
  const char* rules[] = {
      "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
      "type='method_return'", "type='error'",
      "type='signal',interface='org.freedesktop.Notifications',member='NotificationClosed'",
      nullptr};
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      *bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
      "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, nullptr, &error);
  if (!reply) {
    std::string why = error ? error->message : "the bus refused to monitor";
    g_clear_error(&error);
    g_dbus_connection_close_sync(*bus, nullptr, nullptr);
    g_object_unref(*bus);
    return fail(std::move(why));
  }
  g_variant_unref(reply);
  bus_ = *bus;
  return {};
}

GDBusMessage* NotificationMonitor::filter(GDBusConnection* bus, GDBusMessage* message,
                                          gboolean incoming, gpointer self) {
  // Outgoing messages must be handed back, or they would not be sent, the BecomeMonitor call
  // included.
  if (!incoming) return message;
  const char* destination = g_dbus_message_get_destination(message);
  const char* own = g_dbus_connection_get_unique_name(bus);
  // Lets the reply to BecomeMonitor reach the waiting call. It must not go through on_message(),
  // which would block on the mutex_ that start() holds while it waits.
  if (destination && own && std::strcmp(destination, own) == 0) return message;
  static_cast<NotificationMonitor*>(self)->on_message(message);
  // Returning null tells GDBus the message is consumed, and the filter then has to release it.
  g_object_unref(message);
  return nullptr;
}

void NotificationMonitor::on_message(GDBusMessage* message) {
  const char* sender = g_dbus_message_get_sender(message);
  GVariant* body = g_dbus_message_get_body(message);
  std::optional<ToastChange> change;
  std::function<void(ToastChange)> notify;
  {
    std::lock_guard lock(mutex_);
    switch (g_dbus_message_get_message_type(message)) {
      case G_DBUS_MESSAGE_TYPE_METHOD_CALL:
        if (!sender || g_strcmp0(g_dbus_message_get_interface(message), kInterface) != 0) break;
        if (pending_.size() >= kMaxPending) pending_.erase(pending_.begin());
        // Serials are unique only within one connection, so the sender is part of the key.
        pending_[{sender, g_dbus_message_get_serial(message)}] = record_from_notify(body);
        break;
      case G_DBUS_MESSAGE_TYPE_METHOD_RETURN:
      case G_DBUS_MESSAGE_TYPE_ERROR: {
        const char* to = g_dbus_message_get_destination(message);
        if (!to) break;
        // A reply goes to the caller and quotes its serial: a call from ":1.5" with serial 12 is
        // answered to ":1.5" with reply serial 12.
        auto call = pending_.find({to, g_dbus_message_get_reply_serial(message)});
        if (call == pending_.end()) break;
        ToastRecord record = std::move(call->second);
        pending_.erase(call);
        // An error, or a reply without an id, ends here. The call has already left pending_, so
        // nothing is shown for it.
        if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) break;
        g_variant_get(body, "(u)", &record.id);
        if (sender) server_ = sender;
        // A server reuses the id when a notification replaces an earlier one. The old record goes,
        // and the new one is appended and reported as Added.
        std::erase_if(shown_, [&](const ToastRecord& r) { return r.id == record.id; });
        shown_.push_back(std::move(record));
        change = ToastChange::Added;
        break;
      }
      case G_DBUS_MESSAGE_TYPE_SIGNAL: {
        // Only the server that gave out the ids closes them.
        if (!sender || server_ != sender || !body ||
            !g_variant_is_of_type(body, G_VARIANT_TYPE("(uu)")))
          break;
        std::uint32_t id = 0, reason = 0;
        g_variant_get(body, "(uu)", &id, &reason);
        // An id that is not in shown_ changes nothing and calls nobody.
        if (std::erase_if(shown_, [&](const ToastRecord& r) { return r.id == id; }) > 0)
          change = ToastChange::Removed;
        break;
      }
      default:
        break;
    }
    // Copied under the lock but called after it is released, so the callback may call list()
    // without blocking on mutex_. It runs on the thread that delivered the message.
    if (change) notify = on_change_;
  }
  if (change && notify) notify(*change);
}

Result<std::vector<ToastRecord>> NotificationMonitor::list() {
  // start() takes mutex_ itself, so it has to finish before the lock below.
  if (auto started = start(); !started) return fail(started.error());
  std::lock_guard lock(mutex_);
  return shown_;
}

Result<void> NotificationMonitor::subscribe(std::function<void(ToastChange)> on_change) {
  if (auto started = start(); !started) return started;
  std::lock_guard lock(mutex_);
  // Replaces the previous callback; there is one at a time.
  on_change_ = std::move(on_change);
  return {};
}

// Not a passive check: it starts the monitor if it is not yet running.
bool NotificationMonitor::can_read() { return start().has_value(); }

std::optional<util::RgbaImage> NotificationMonitor::read_picture(const std::string& image_path) {
  return linux_icons::read_named_picture(image_path);
}

Result<void> BusNotifier::show(const std::string& title, const std::string& body) {
  auto bus = linux_dbus::connect_bus(address_, G_BUS_TYPE_SESSION);
  if (!bus) return fail(bus.error());
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  GError* error = nullptr;
  // Replaces-id 0 asks for a new notification, and -1 leaves the expiry to the server.
  // g_variant_new uses up both builders and the call takes the tuple, so none of them is freed
  // here.
  GVariant* reply = g_dbus_connection_call_sync(
      *bus, kInterface, "/org/freedesktop/Notifications", kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", "Tirvane", 0u, "", title.c_str(), body.c_str(), &actions,
                    &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  g_object_unref(*bus);
  if (!reply) {
    std::string why = error ? error->message : "the notification server did not answer";
    g_clear_error(&error);
    return fail(std::move(why));
  }
  g_variant_unref(reply);
  return {};
}

}  // namespace tirvane_lib::platform::linux_notifications

namespace tirvane_lib::platform {

ToastStore& session_toast_store() {
  // Built on first use and kept until exit. The bus is not contacted until a method needs it, so a
  // missing bus shows up as that method's error.
  static linux_notifications::NotificationMonitor store(linux_notifications::bus_address());
  return store;
}

Notifier& session_notifier() {
  static linux_notifications::BusNotifier notifier(linux_notifications::bus_address());
  return notifier;
}

}  // namespace tirvane_lib::platform
