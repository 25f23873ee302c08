/*
 * Runs a mock BlueZ in a child process and steers it from the test's process over the same private
 * bus. start() turns the device list into JSON parameters, spawns the mock and waits until
 * org.bluez has an owner; call() and its wrappers then change the mock's state; stop() ends the
 * child and waits for the name to go. The client connection belongs to the test's side and stays
 * open across restarts, so one object can play a service that vanishes and comes back.
 */
#pragma once
// BlueZ on a private bus: python-dbusmock serving fakes/bluez_template.py as the system bus's
// org.bluez, stopped and started again as bluetoothd can be, and driven through its mock methods.
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/child_process.h"
#include "fakes/fake_bus_service.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::fakes {

class FakeBluez {
 public:
  struct Device {
    std::string address;  // AA:BB:CC:DD:EE:FF
    std::string alias;
    bool paired = true;
    bool connected = false;
    // When unset, the battery key is left out of the JSON altogether rather than sent as zero.
    std::optional<int> battery{};
  };

  // Debian's interpreter, where python3-dbusmock is installed.
  static constexpr const char* kPython = "/usr/bin/python3";

  static bool available() {
    // The shell exits non-zero both when the interpreter is missing and when the import fails, so
    // either reads as not available.
    const std::string check = std::string(kPython) + " -c 'import dbusmock' 2>/dev/null";
    return std::system(check.c_str()) == 0;
  }

  // The object path BlueZ gives a device of adapter hci0.
  static std::string path_of(std::string address) {
    // Edits its own copy: AA:BB:CC:DD:EE:FF gives /org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF, with the
    // letter case kept.
    for (char& c : address) c = c == ':' ? '_' : c;
    return "/org/bluez/hci0/dev_" + address;
  }

  explicit FakeBluez(std::string bus_address)
      : address_(std::move(bus_address)), client_(connect_to_bus(address_)) {}
  ~FakeBluez() {
    // The wait inside stop() queries the bus through client_, so the connection may be dropped
    // only afterwards.
    stop();
    if (client_) g_object_unref(client_);
  }
  FakeBluez(const FakeBluez&) = delete;
  FakeBluez& operator=(const FakeBluez&) = delete;

  // Starts the service with adapter hci0 and `devices`; true once it owns org.bluez.
  bool start(const std::vector<Device>& devices = {}) {
    Json list = Json::array();
    for (const auto& d : devices) {
      Json one = {{"address", d.address},
                  {"alias", d.alias},
                  {"paired", d.paired},
                  {"connected", d.connected}};
      if (d.battery) one["battery"] = *d.battery;
      list.push_back(std::move(one));
    }
    const std::string parameters = Json{{"devices", list}}.dump();
    const std::string tmpl = TIRVANE_SOURCE_DIR "/tests/fakes/bluez_template.py";
    const char* argv[] = {kPython,      "-m", "dbusmock",         "--system", "--template",
                          tmpl.c_str(), "-p", parameters.c_str(), nullptr};
    // --system sends the mock to the system bus, and this variable makes that the private bus, for
    // the child alone. g_environ_setenv takes over the list and returns it, so a single g_strfreev
    // is enough.
    gchar** env =
        g_environ_setenv(g_get_environ(), "DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), TRUE);
    GPid pid = 0;
    const bool spawned =
        g_spawn_async(nullptr, const_cast<gchar**>(argv), env,
                      GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                      nullptr, &pid, nullptr);
    g_strfreev(env);
    if (!spawned) return false;
    // Stored before the wait, so that stop() still ends a child that never gets the name.
    pid_ = pid;
    return wait_for_owner(true);
  }

  // Ends the service, as a stopped bluetoothd; returns once the name has no owner.
  void stop() {
    if (pid_ <= 0) return;
    end_child(pid_);
    pid_ = -1;
    wait_for_owner(false);
  }

  // A method of the mock's own interface on "/" ("AddDevice", "ConnectDevice", ...).
  Result<void> call(const char* method, GVariant* args) {
    GError* error = nullptr;
    // A floating `args` is consumed by the call, so callers pass a fresh g_variant_new and free
    // nothing. The reply's content is dropped; only success or the error text gets through.
    GVariant* reply =
        g_dbus_connection_call_sync(client_, "org.bluez", "/", "org.bluez.Mock", method, args,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
      std::string why = error->message;
      g_error_free(error);
      return fail(why);
    }
    g_variant_unref(reply);
    return {};
  }
  Result<void> add_paired(const std::string& address, const std::string& alias) {
    // A failed AddDevice is returned as it is, and pairing is not tried.
    if (auto added =
            call("AddDevice", g_variant_new("(sss)", "hci0", address.c_str(), alias.c_str()));
        !added) {
      return added;
    }
    return call("PairDevice", g_variant_new("(ssi)", "hci0", address.c_str(), 0));
  }
  Result<void> connect(const std::string& address) {
    return call("ConnectDevice", g_variant_new("(ss)", "hci0", address.c_str()));
  }
  Result<void> disconnect(const std::string& address) {
    return call("DisconnectDevice", g_variant_new("(ss)", "hci0", address.c_str()));
  }

 private:
  bool has_owner() {
    // Asks the bus daemon, not the mock, so it gets an answer while org.bluez is absent. A failed
    // query counts as no owner.
    GVariant* reply = g_dbus_connection_call_sync(
        client_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.bluez"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }
  bool wait_for_owner(bool wanted) {
    // Polls every 20 ms; the deadline is checked between queries, so one already under way can run
    // past it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (has_owner() == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string address_;
  GDBusConnection* client_ = nullptr;
  GPid pid_ = -1;
};

}  // namespace tirvane_lib::fakes
