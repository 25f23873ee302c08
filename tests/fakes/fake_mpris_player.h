#pragma once
// A media player of our own on a private bus: it owns org.mpris.MediaPlayer2.<suffix>, answers
// the properties of the player interface from a table the test changes, records the method
// calls and property writes it gets, and can leave chosen methods unanswered, as a hung player
// does.
#include <gio/gio.h>

#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_bus_service.h"

namespace tirvane_lib::fakes {

class FakeMprisPlayer {
 public:
  FakeMprisPlayer(std::string address, std::string suffix)
      : service_(std::move(address), "org.mpris.MediaPlayer2." + std::move(suffix),
                 {{kPath, kPlayerXml}}, [this](const auto& call) { return answer(call); }) {
    service_.set(kPath, "PlaybackStatus", g_variant_new_string("Paused"));
    for (const char* can : {"CanControl", "CanSeek", "CanGoNext", "CanGoPrevious"})
      service_.set(kPath, can, g_variant_new_boolean(TRUE));
    service_.start();
  }

  bool owned() const { return service_.owned(); }
  const std::string& name() const { return service_.name(); }

  // A property of the player interface; with `announce`, PropertiesChanged tells the bus.
  void set(const std::string& property, GVariant* value, bool announce = false) {
    service_.set(kPath, property, value);
    if (announce) service_.announce(kPath, kPlayer, property);
  }
  void unset(const std::string& property) { service_.unset(kPath, property); }
  void set_desktop_entry(std::string entry) {
    std::lock_guard lock(mutex_);
    desktop_entry_ = std::move(entry);
  }
  // Calls of these members ("GetAll", "Next", ...) are never answered.
  void hang(std::string member) { service_.hang(std::move(member)); }
  // Method calls and property writes, as "Next ()" or "Set ('Shuffle', <true>)".
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const auto& call : service_.calls()) out.push_back(call.method + " " + call.args);
    return out;
  }

 private:
  static constexpr const char* kPath = "/org/mpris/MediaPlayer2";
  static constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
  static constexpr const char* kPlayerXml =
      "<interface name='org.mpris.MediaPlayer2.Player'>"
      "<method name='PlayPause'/><method name='Next'/><method name='Previous'/>"
      "<method name='Seek'><arg type='x' direction='in'/></method>"
      "<method name='SetPosition'><arg type='o' direction='in'/><arg type='x' direction='in'/>"
      "</method></interface>";

  // The root interface has only its desktop entry; the player's properties are the table's.
  bool answer(const FakeBusService::Incoming& call) {
    if (call.interface != "org.freedesktop.DBus.Properties" || call.method == "Set") return false;
    const char* on = nullptr;
    const char* prop = nullptr;
    if (call.method == "Get") {
      g_variant_get(call.params, "(&s&s)", &on, &prop);
    } else {
      g_variant_get(call.params, "(&s)", &on);
    }
    if (std::string_view(on) != "org.mpris.MediaPlayer2") return false;
    std::lock_guard lock(mutex_);
    if (prop && std::string_view(prop) == "DesktopEntry" && !desktop_entry_.empty()) {
      g_dbus_method_invocation_return_value(
          call.invocation, g_variant_new("(v)", g_variant_new_string(desktop_entry_.c_str())));
    } else {
      g_dbus_method_invocation_return_dbus_error(
          call.invocation, "org.freedesktop.DBus.Error.UnknownProperty", "none");
    }
    return true;
  }

  mutable std::mutex mutex_;
  std::string desktop_entry_;
  FakeBusService service_;  // last: it stops serving before the rest goes
};

}  // namespace tirvane_lib::fakes
