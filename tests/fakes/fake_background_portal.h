#pragma once
// The sandbox's Background portal on a private bus: it answers each RequestBackground with a
// scripted Response on the request's own path (or with none), and records what it was asked.
#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tirvane_lib::fakes {

class FakeBackgroundPortal {
 public:
  struct Response {
    guint32 code = 0;
    bool background = true;
    bool autostart = true;
  };

  explicit FakeBackgroundPortal(std::string address) : address_(std::move(address)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return ready_; });
  }
  ~FakeBackgroundPortal() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  FakeBackgroundPortal(const FakeBackgroundPortal&) = delete;
  FakeBackgroundPortal& operator=(const FakeBackgroundPortal&) = delete;

  bool owned() const { return owned_; }
  // None: the portal never answers (a dialog nobody closes).
  void answer_with(std::optional<Response> response) {
    std::lock_guard lock(mutex_);
    response_ = response;
  }
  // The autostart option of each request, in order.
  std::vector<bool> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
  }

 private:
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.portal.Background'>"
      "<method name='RequestBackground'><arg type='s' direction='in'/>"
      "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
      "</interface><interface name='org.freedesktop.portal.Request'>"
      "<method name='Close'/></interface></node>";

  static void on_call(GDBusConnection* bus, const char* sender, const char*, const char*,
                      const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* portal = static_cast<FakeBackgroundPortal*>(self);
    std::lock_guard lock(portal->mutex_);
    if (std::string_view(method) == "Close") {
      ++portal->closes_;
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    GVariant* options = g_variant_get_child_value(params, 1);
    const char* token = "t";
    gboolean autostart = FALSE;
    g_variant_lookup(options, "handle_token", "&s", &token);
    g_variant_lookup(options, "autostart", "b", &autostart);
    portal->requests_.push_back(autostart);
    std::string path = std::string(sender + 1);
    for (char& c : path) {
      if (c == '.') c = '_';
    }
    path = "/org/freedesktop/portal/desktop/request/" + path + "/" + token;
    g_variant_unref(options);
    // The request's own object, where its Close is called.
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, path.c_str(), portal->request_info_, &vtable, portal,
                                      nullptr, nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    if (!portal->response_) return;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "background",
                          g_variant_new_boolean(portal->response_->background));
    g_variant_builder_add(&results, "{sv}", "autostart",
                          g_variant_new_boolean(portal->response_->autostart));
    g_dbus_connection_emit_signal(bus, sender, path.c_str(), "org.freedesktop.portal.Request",
                                  "Response",
                                  g_variant_new("(ua{sv})", portal->response_->code, &results),
                                  nullptr);
  }

  void serve() {
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    if (bus && info) {
      g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                        info->interfaces[0], &vtable, this, nullptr, nullptr);
      request_info_ = info->interfaces[1];
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      owned_ = reply != nullptr;
      if (reply) g_variant_unref(reply);
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    cv_.notify_all();
    g_main_loop_run(loop_);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (info) g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }

  GDBusInterfaceInfo* request_info_ = nullptr;
  std::string address_;
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool owned_ = false;
  std::optional<Response> response_ = Response{};
  std::vector<bool> requests_;
  int closes_ = 0;
};

}  // namespace tirvane_lib::fakes
