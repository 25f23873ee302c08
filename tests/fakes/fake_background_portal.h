#pragma once
// The sandbox's Background portal on a private bus: it answers each RequestBackground with a
// scripted Response on the request's own path (or with none), and records what it was asked.
#include <gio/gio.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_bus_service.h"

namespace tirvane_lib::fakes {

class FakeBackgroundPortal {
 public:
  struct Response {
    guint32 code = 0;
    bool background = true;
    bool autostart = true;
  };

  explicit FakeBackgroundPortal(std::string address)
      : service_(std::move(address), "org.freedesktop.portal.Desktop",
                 {{"/org/freedesktop/portal/desktop", kBackgroundXml}},
                 [this](const auto& call) { return answer(call); }) {
    service_.start();
  }

  bool owned() const { return service_.owned(); }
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
  static constexpr const char* kBackgroundXml =
      "<interface name='org.freedesktop.portal.Background'>"
      "<method name='RequestBackground'><arg type='s' direction='in'/>"
      "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method></interface>";
  static constexpr const char* kRequestXml =
      "<interface name='org.freedesktop.portal.Request'><method name='Close'/></interface>";

  bool answer(const FakeBusService::Incoming& call) {
    std::lock_guard lock(mutex_);
    if (call.method == "Close") {
      ++closes_;
      g_dbus_method_invocation_return_value(call.invocation, nullptr);
      return true;
    }
    if (call.method != "RequestBackground") return false;
    GVariant* options = g_variant_get_child_value(call.params, 1);
    const char* token = "t";
    gboolean autostart = FALSE;
    g_variant_lookup(options, "handle_token", "&s", &token);
    g_variant_lookup(options, "autostart", "b", &autostart);
    requests_.push_back(autostart);
    std::string path(call.sender.substr(1));
    for (char& c : path) {
      if (c == '.') c = '_';
    }
    path = "/org/freedesktop/portal/desktop/request/" + path + "/" + token;
    g_variant_unref(options);
    // The request's own object, where its Close is called.
    service_.add_object({path, kRequestXml});
    g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(o)", path.c_str()));
    if (!response_) return true;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "background",
                          g_variant_new_boolean(response_->background));
    g_variant_builder_add(&results, "{sv}", "autostart",
                          g_variant_new_boolean(response_->autostart));
    const std::string sender(call.sender);
    service_.emit(sender.c_str(), path, "org.freedesktop.portal.Request", "Response",
                  g_variant_new("(ua{sv})", response_->code, &results));
    return true;
  }

  mutable std::mutex mutex_;
  std::optional<Response> response_ = Response{};
  std::vector<bool> requests_;
  int closes_ = 0;
  FakeBusService service_;  // last: it stops serving before the rest goes
};

}  // namespace tirvane_lib::fakes
