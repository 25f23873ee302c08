#pragma once
// Launch-at-login doubles: a desktop entry in memory and a startup task with a scripted state.
#include <optional>
#include <string>

#include "platform/autostart.h"

namespace tirvane_lib::fakes {

class FakeLaunchEntry final : public platform::LaunchAtLogin {
 public:
  platform::EntryState entry = platform::EntryState::Absent;
  std::string refuse;  // a non-empty text fails every call with it
  int enables = 0;

  Result<platform::EntryState> state() override {
    if (!refuse.empty()) return fail(refuse);
    return entry;
  }
  Result<void> enable() override {
    if (!refuse.empty()) return fail(refuse);
    ++enables;
    entry = platform::EntryState::Enabled;
    return {};
  }
  Result<void> disable() override {
    if (!refuse.empty()) return fail(refuse);
    entry = platform::EntryState::Absent;
    return {};
  }
};

class FakeStartupTask final : public platform::StartupTask {
 public:
  platform::StartupTaskState current = platform::StartupTaskState::Disabled;
  // What a request to enable leads to; by default, Enabled.
  std::optional<platform::StartupTaskState> after_request;
  std::string refuse;

  Result<platform::StartupTaskState> state() override {
    if (!refuse.empty()) return fail("StartupTask::GetAsync: " + refuse);
    return current;
  }
  Result<void> disable() override {
    if (!refuse.empty()) return fail("StartupTask::Disable: " + refuse);
    current = platform::StartupTaskState::Disabled;
    return {};
  }
  Result<platform::StartupTaskState> request_enable() override {
    if (!refuse.empty()) return fail("StartupTask::RequestEnableAsync: " + refuse);
    current = after_request.value_or(platform::StartupTaskState::Enabled);
    return current;
  }
};

}  // namespace tirvane_lib::fakes
