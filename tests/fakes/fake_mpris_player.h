#pragma once
// A media player of our own on a private bus: it owns org.mpris.MediaPlayer2.<suffix>, answers
// the properties of the player interface from a table the test changes, records the method
// calls and property writes it gets, and can leave chosen methods unanswered, as a hung player
// does. Served on a thread of its own.
#include <gio/gio.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tirvane_lib::fakes {

class FakeMprisPlayer {
 public:
  FakeMprisPlayer(std::string address, std::string suffix)
      : address_(std::move(address)), name_("org.mpris.MediaPlayer2." + std::move(suffix)) {
    player_["PlaybackStatus"] = g_variant_ref_sink(g_variant_new_string("Paused"));
    for (const char* can : {"CanControl", "CanSeek", "CanGoNext", "CanGoPrevious"})
      player_[can] = g_variant_ref_sink(g_variant_new_boolean(TRUE));
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  ~FakeMprisPlayer() {
    // Through the context, so that a loop not yet running still hears it.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    for (auto& [key, value] : player_) g_variant_unref(value);
    for (auto* invocation : held_) g_object_unref(invocation);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  FakeMprisPlayer(const FakeMprisPlayer&) = delete;
  FakeMprisPlayer& operator=(const FakeMprisPlayer&) = delete;

  bool owned() const { return owned_; }
  const std::string& name() const { return name_; }

  // A property of the player interface; with `announce`, PropertiesChanged tells the bus.
  void set(const std::string& property, GVariant* value, bool announce = false) {
    g_variant_ref_sink(value);
    {
      std::lock_guard lock(mutex_);
      auto& slot = player_[property];
      if (slot) g_variant_unref(slot);
      slot = g_variant_ref(value);
    }
    if (announce) {
      struct Change {
        FakeMprisPlayer* self;
        std::string property;
        GVariant* value;
      };
      g_main_context_invoke(
          context_,
          [](gpointer data) -> gboolean {
            auto* c = static_cast<Change*>(data);
            GVariantBuilder changed;
            g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&changed, "{sv}", c->property.c_str(), c->value);
            g_dbus_connection_emit_signal(
                c->self->bus_, nullptr, "/org/mpris/MediaPlayer2",
                "org.freedesktop.DBus.Properties", "PropertiesChanged",
                g_variant_new("(sa{sv}as)", "org.mpris.MediaPlayer2.Player", &changed, nullptr),
                nullptr);
            g_dbus_connection_flush_sync(c->self->bus_, nullptr, nullptr);
            g_variant_unref(c->value);
            delete c;
            return G_SOURCE_REMOVE;
          },
          new Change{this, property, g_variant_ref(value)});
    }
    g_variant_unref(value);
  }
  void unset(const std::string& property) {
    std::lock_guard lock(mutex_);
    if (auto it = player_.find(property); it != player_.end()) {
      g_variant_unref(it->second);
      player_.erase(it);
    }
  }
  void set_desktop_entry(std::string entry) {
    std::lock_guard lock(mutex_);
    desktop_entry_ = std::move(entry);
  }
  // Calls of these members ("GetAll", "Next", ...) are never answered.
  void hang(std::string member) {
    std::lock_guard lock(mutex_);
    hung_.insert(std::move(member));
  }
  // Method calls and property writes, as "Next ()" or "Set ('Shuffle', <true>)".
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static constexpr const char* kXml =
      "<node>"
      "<interface name='org.freedesktop.DBus.Properties'>"
      "<method name='Get'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='out'/></method>"
      "<method name='GetAll'><arg type='s' direction='in'/>"
      "<arg type='a{sv}' direction='out'/></method>"
      "<method name='Set'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='in'/></method>"
      "<signal name='PropertiesChanged'><arg type='s'/><arg type='a{sv}'/><arg type='as'/>"
      "</signal></interface>"
      "<interface name='org.mpris.MediaPlayer2.Player'>"
      "<method name='PlayPause'/><method name='Next'/><method name='Previous'/>"
      "<method name='Seek'><arg type='x' direction='in'/></method>"
      "<method name='SetPosition'><arg type='o' direction='in'/><arg type='x' direction='in'/>"
      "</method></interface>"
      "</node>";

  static void on_call(GDBusConnection*, const char*, const char*, const char* iface,
                      const char* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* self = static_cast<FakeMprisPlayer*>(data);
    std::lock_guard lock(self->mutex_);
    if (self->hung_.count(method)) {
      self->held_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
      return;
    }
    const std::string_view i(iface), m(method);
    if (i == "org.freedesktop.DBus.Properties" && m != "Set") {
      const char* on = nullptr;
      const char* prop = nullptr;
      if (m == "Get") {
        g_variant_get(params, "(&s&s)", &on, &prop);
      } else {
        g_variant_get(params, "(&s)", &on);
      }
      if (std::string_view(on) == "org.mpris.MediaPlayer2") {
        if (m == "Get" && std::string_view(prop) == "DesktopEntry" &&
            !self->desktop_entry_.empty()) {
          g_dbus_method_invocation_return_value(
              invocation, g_variant_new("(v)", g_variant_new_string(self->desktop_entry_.c_str())));
        } else {
          g_dbus_method_invocation_return_dbus_error(
              invocation, "org.freedesktop.DBus.Error.UnknownProperty", "none");
        }
        return;
      }
      if (m == "GetAll") {
        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE_VARDICT);
        for (const auto& [key, value] : self->player_)
          g_variant_builder_add(&all, "{sv}", key.c_str(), value);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{sv})", &all));
        return;
      }
      const auto found = self->player_.find(prop);
      if (found == self->player_.end()) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.UnknownProperty", prop);
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", found->second));
      return;
    }
    gchar* text = g_variant_print(params, FALSE);
    self->calls_.push_back(std::string(method) + " " + text);
    g_free(text);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve() {
    g_main_context_push_thread_default(context_);
    bus_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    if (bus_ && info) {
      for (GDBusInterfaceInfo** i = info->interfaces; *i; ++i)
        g_dbus_connection_register_object(bus_, "/org/mpris/MediaPlayer2", *i, &vtable, this,
                                          nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", name_.c_str(), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      owned_ = reply != nullptr;
      if (reply) g_variant_unref(reply);
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (info) g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }

  std::string address_, name_;
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* bus_ = nullptr;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
  bool owned_ = false;
  std::string desktop_entry_;
  std::set<std::string> hung_;
  std::map<std::string, GVariant*> player_;
  std::vector<GDBusMethodInvocation*> held_;
  std::vector<std::string> calls_;
};

}  // namespace tirvane_lib::fakes
