/*
 * Builds calendar contexts whose clocks, timeouts, event sink and task queue belong to the test.
 * The constructor makes one context, and make() can add others that share the same folder, fake
 * server, clocks and lists. Events and tasks arrive through callbacks that lock one mutex, so they
 * may come from other threads while the test reads names or runs tasks.
 */
#pragma once
// A calendar context against FakeGoogle: a fake clock, the events it emits, its background
// tasks held until the test runs them, and a folder of its own.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/gcal_state.h"
#include "commands/gcal_store.h"
#include "fakes/fake_google.h"
#include "fakes/fake_protector.h"
#include "support.h"

namespace tirvane_test {

class GcalFixture {
 public:
  // Default member initialisers finish before this body runs, so make() can use the folder and
  // protector declared further down.
  GcalFixture() { context = make(); }

  std::shared_ptr<tirvane_lib::commands::GcalContext> make(
      const std::function<void(tirvane_lib::commands::GcalSetup&)>& change = {}) {
    using namespace tirvane_lib::commands;
    GcalSetup setup;
    setup.endpoints = google.endpoints();
    setup.client = OAuthClient{"client id", "s3cret/+"};
    setup.protector = protector;
    setup.app_data_dir = folder;
    setup.clock = {[this] { return wall_ms.load(); },
                   [this] {
                     // Real time keeps flowing here; adding 60000 to mono_ms jumps a minute ahead
                     // without waiting.
                     return std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(mono_ms.load());
                   },
                   [this] { return boot_ms.load(); }};
    setup.timings.http_timeout = std::chrono::seconds(5);
    setup.timings.revoke_timeout = std::chrono::milliseconds(300);
    setup.emit = [this](std::string_view event, const tirvane_lib::Json& payload) {
      std::lock_guard lock(mutex);
      emitted.emplace_back(std::string(event), payload);
    };
    setup.background = [this](std::function<void()> task) {
      std::lock_guard lock(mutex);
      held.push_back(std::move(task));
    };
    // Runs after the defaults, so a test can replace them, and before the setup is moved away.
    if (change) change(setup);
    return std::make_shared<GcalContext>(std::move(setup));
  }

  void store(const std::string& refresh_token, const std::string& email) {
    // A failed ASSERT leaves only this function: the state below stays untouched and the caller
    // carries on.
    ASSERT_TRUE(tirvane_lib::commands::gcal_store::save_stored_credentials(
        *context, {refresh_token, email}));
    context->state.signed_in = true;
    context->state.account_email.set(email);
  }
  std::vector<std::string> event_names() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& [name, payload] : emitted) out.push_back(name);
    return out;
  }
  std::size_t run_held() {
    std::vector<std::function<void()>> tasks;
    {
      // Only the swap is locked. A task that queues another would otherwise lock the mutex twice;
      // what it queues waits for the next call.
      std::lock_guard lock(mutex);
      tasks.swap(held);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }
  std::filesystem::path file(std::string_view name) const { return folder / name; }

  FakeGoogle google;
  TempDir dir;
  std::filesystem::path folder = dir.path() / "com.tirvane.app";
  std::shared_ptr<tirvane_lib::platform::DataProtector> protector =
      tirvane_lib::platform::user_data_protector(dir.path() / "keys" / "data-protection.key");
  std::atomic<std::int64_t> wall_ms{1767223800000};  // 2025-12-31 23:30 UTC
  std::atomic<std::int64_t> mono_ms{0};  // added to the real monotonic clock
  std::atomic<std::int64_t> boot_ms{5'000'000};
  std::mutex mutex;
  std::vector<std::pair<std::string, tirvane_lib::Json>> emitted;
  std::vector<std::function<void()>> held;
  // Declared last, so released first: the callbacks capture this fixture and use the members
  // above.
  std::shared_ptr<tirvane_lib::commands::GcalContext> context;
};

}  // namespace tirvane_test
