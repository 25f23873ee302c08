// Launch at login of a Flatpak: the Background portal's autostart request.
#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/linux/background_portal.h"
#include "platform/linux/dbus.h"
#include "platform/linux/xdg_autostart.h"

namespace tirvane_lib::platform {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// Bounds only the call that hands the request over; the wait for the user's decision has its own
// limit, `wait_`.
constexpr std::chrono::milliseconds kCallTimeout{10'000};

// What the portal decided, filled by on_response. The defaults stand for keys the answer leaves
// out: a missing "background" is not read as a refusal, and a missing "autostart" is not read as
// consent.
struct Answer {
  bool done = false;
  guint32 response = 2;
  bool background = true;
  bool autostart = false;
};

// Where the portal answers a request with this token.
std::string request_path(GDBusConnection* bus, std::string_view token) {
  // The path is made of the connection's unique name without its colon and with dots as
  // underscores: ":1.42" and the token "tirvane1" end in "/request/1_42/tirvane1".
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + std::string(token);
}

// Runs inside the main context that request() iterates, on the same thread, so the Answer on that
// function's stack needs no lock.
void on_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                 GVariant* params, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  GVariant* results = nullptr;
  g_variant_get(params, "(u@a{sv})", &answer->response, &results);
  // GLib writes a gboolean, which is an int and wider than bool, so the value goes through a local
  // rather than straight into the fields.
  gboolean flag = FALSE;
  if (g_variant_lookup(results, "background", "b", &flag)) answer->background = flag;
  if (g_variant_lookup(results, "autostart", "b", &flag)) answer->autostart = flag;
  g_variant_unref(results);
  answer->done = true;
}

// Takes ownership of `error` and frees it; the caller must not touch it afterwards.
std::string error_text(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Each request opens its own bus connection and main context and tears both down before returning,
// so the object holds only settings between calls.
class BackgroundPortal final : public StartupTask {
 public:
  BackgroundPortal(std::string address, std::filesystem::path entry, std::chrono::milliseconds wait)
      : address_(std::move(address)), entry_(std::move(entry)), wait_(wait) {}

  Result<StartupTaskState> state() override {
    std::error_code ec;
    // An absent file leaves `ec` clear and means switched off; `ec` is set when the folder could
    // not be examined, which is reported instead of being passed off as Disabled.
    if (!std::filesystem::exists(entry_, ec)) {
      if (ec) return fail("StartupTask::GetAsync: " + ec.message());
      return StartupTaskState::Disabled;
    }
    std::ifstream in(entry_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return fail("StartupTask::GetAsync: cannot read " + entry_.string());
    auto state = autostart_entry_state(text.str());
    if (!state) return fail("StartupTask::GetAsync: " + state.error());
    return *state == EntryState::Enabled ? StartupTaskState::Enabled
                                         : StartupTaskState::DisabledByUser;
  }

  Result<void> disable() override {
    auto answer = request(false);
    if (!answer) return fail("StartupTask::Disable: " + answer.error().text);
    return {};
  }

  Result<StartupTaskState> request_enable() override {
    auto answer = request(true);
    if (!answer) {
      // The ".get()" form is for a request that went out without an answer in time; the plain form
      // is for one that could not be made.
      return fail((answer.error().waiting ? "StartupTask::RequestEnableAsync .get(): "
                                          : "StartupTask::RequestEnableAsync: ") +
                  answer.error().text);
    }
    // Response 0 means the request was completed, 1 that the user cancelled it. Completed is not
    // yet granted, so the flags decide: 0 with autostart is Enabled, 0 with background refused is
    // DisabledByUser, and 0 with background alone falls through to Disabled, as does response 2.
    if (answer->response == 0 && answer->autostart) return StartupTaskState::Enabled;
    // Refused by the user, in the portal's dialog or in the desktop's settings before.
    if (answer->response == 1 || (answer->response == 0 && !answer->background)) {
      return StartupTaskState::DisabledByUser;
    }
    return StartupTaskState::Disabled;
  }

 private:
  struct Failure {
    std::string text;
    bool waiting = false;  // the request went out; its answer did not come
  };

  // Sends one RequestBackground call and blocks until its Response signal arrives or `wait_` runs
  // out. The portal replies twice: at once with the path of a request object, later with the
  // decision as a signal from that object.
  std::expected<Answer, Failure> request(bool autostart) {
    std::string address = address_;
    if (address.empty()) {
      GError* error = nullptr;
      gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
      if (!session) return std::unexpected(Failure{error_text(error)});
      address = session;
      g_free(session);
    }
    GDBusConnection* bus = linux_dbus::open_bus(address);
    if (!bus) return std::unexpected(Failure{"the session bus cannot be reached"});
    // A signal is delivered to the context that was the thread's default when it was subscribed
    // to. This private one must therefore be pushed before subscribing, and iterating it runs none
    // of the program's other sources.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);

    // Shared by all instances and atomic, so two requests of this process never use the same
    // token.
    static std::atomic<unsigned> serial{0};
    const std::string token = "tirvane" + std::to_string(++serial);
    Answer answer;
    // Subscribed before the call, so that an answer cannot come first.
    std::string path = request_path(bus, token);
    guint subscription = g_dbus_connection_signal_subscribe(
        bus, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // Lets the portal build the path that request_path() predicted; both must use the same token.
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "reason",
                          g_variant_new_string("Start Tirvane when you log in"));
    g_variant_builder_add(&options, "{sv}", "autostart", g_variant_new_boolean(autostart));
    g_variant_builder_add(&options, "{sv}", "dbus-activatable", g_variant_new_boolean(FALSE));
    GError* error = nullptr;
    // The reply only carries the request's path. A Response that comes in meanwhile is queued in
    // the context and handled by the loop below.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, kPortal, kPortalPath, "org.freedesktop.portal.Background", "RequestBackground",
        g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(kCallTimeout.count()), nullptr, &error);

    std::optional<Failure> failure;
    if (!reply) {
      failure = Failure{error_text(error)};
    } else {
      const char* handle = nullptr;
      // `handle` points into `reply`, so it is copied to `path` before the reply is released.
      g_variant_get(reply, "(&o)", &handle);
      // Portals older than the handle_token option answer on a path of their own.
      if (handle != path) {
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        path = handle;
        subscription = g_dbus_connection_signal_subscribe(
            bus, kPortal, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
      }
      g_variant_unref(reply);
      bool timed_out = false;
      // The iteration below blocks until some source is ready; without this timer a silent portal
      // would hold the thread for good.
      GSource* timer = g_timeout_source_new(static_cast<guint>(wait_.count()));
      g_source_set_callback(
          timer,
          [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
          },
          &timed_out, nullptr);
      g_source_attach(timer, context);
      while (!answer.done && !timed_out) g_main_context_iteration(context, TRUE);
      // Destroying detaches the timer from the context, which matters when the answer came first,
      // as `timed_out` is a local. The unref then gives up our own reference.
      g_source_destroy(timer);
      g_source_unref(timer);
      // Tests the answer and not the timer, so an answer that arrives together with the timeout
      // still counts.
      if (!answer.done) {
        // Takes the question off the screen; nobody is waiting for it any more.
        g_dbus_connection_call(bus, kPortal, path.c_str(), "org.freedesktop.portal.Request",
                               "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
                               nullptr, nullptr);
        // The Close call above is only queued; it has to leave before the connection is closed
        // below.
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        failure = Failure{"no answer from the portal within " + std::to_string(wait_.count()) +
                              " ms",
                          true};
      }
    }
    // Must come before `answer` goes out of scope, since the subscription holds its address.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    // Popped on the thread that pushed it, and before the last reference is dropped.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (failure) return std::unexpected(std::move(*failure));
    return answer;
  }

  std::string address_;
  std::filesystem::path entry_;
  std::chrono::milliseconds wait_;
};

}  // namespace

std::unique_ptr<StartupTask> background_portal(std::string bus_address,
                                               std::filesystem::path portal_entry,
                                               std::chrono::milliseconds answer_timeout) {
  return std::make_unique<BackgroundPortal>(std::move(bus_address), std::move(portal_entry),
                                            answer_timeout);
}

StartupTask& system_startup_task(std::string_view fallback_id) {
  // Built on the first call and kept for the process, so `fallback_id` and the environment count
  // only then. With HOME "/home/me" and FLATPAK_ID "org.example.App" the entry is
  // "/home/me/.config/autostart/org.example.App.desktop". An empty variable is treated like an
  // unset one.
  static const std::unique_ptr<StartupTask> task = [&] {
    const char* id = std::getenv("FLATPAK_ID");
    const char* home = std::getenv("HOME");
    const std::filesystem::path entry = std::filesystem::path(home && *home ? home : "/") /
                                        ".config/autostart" /
                                        ((id && *id ? std::string(id) : std::string(fallback_id)) +
                                         ".desktop");
    return background_portal("", entry, std::chrono::minutes(2));
  }();
  return *task;
}

}  // namespace tirvane_lib::platform
