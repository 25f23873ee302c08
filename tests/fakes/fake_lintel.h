#pragma once
// The lintel's doubles: its window, a key grabber and a scripted pointer.
#include <glib.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_window.h"
#include "platform/hotkeys.h"
#include "platform/pointer.h"
#include "shell/app.h"
#include "shell/window.h"

namespace tirvane_lib::fakes {

// The lintel window: shown, 820 × 900, with an X window id and a web view.
class FakeLintel final : public FakeWindow {
 public:
  FakeLintel() : FakeWindow("main") {
    visible = true;
    size = shell::Size{820, 900};
    handle = 0x4a00003;
    webview = std::make_shared<FakeWebView>();
  }
};

// An application whose only window is a FakeLintel (or none), recording the events emitted.
class LintelApp final : public shell::AppBackend {
 public:
  static std::pair<std::shared_ptr<LintelApp>, shell::AppHandle> make() {
    auto backend = std::make_shared<LintelApp>();
    return {backend,
            std::make_shared<shell::App>(shell::Paths{}, backend, shell::Runtime::shared())};
  }

  void emit(std::string_view, std::string_view event, const Json&) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event);
  }
  void send_channel(std::string_view, std::uint64_t, const Json&) override {}
  std::shared_ptr<shell::Window> window(std::string_view label) override {
    return label == "main" && has_window ? lintel : nullptr;
  }
  Result<std::shared_ptr<shell::Window>> create_window(const app::WindowDef&) override {
    return fail("no windows are made here");
  }
  void exit(int code) override { exits.push_back(code); }
  void restart() override {}

  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::shared_ptr<FakeLintel> lintel = std::make_shared<FakeLintel>();
  bool has_window = true;
  std::vector<int> exits;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// Grabs every combination but those in `taken`, and keeps what it holds.
struct FakeGrabber final : platform::KeyGrabber {
  bool grab(platform::Hotkey key) override {
    ++grabs;
    if (taken.contains(key)) return false;
    held.insert(key);
    return true;
  }
  void ungrab(platform::Hotkey key) override { held.erase(key); }
  std::set<platform::Hotkey> taken, held;
  int grabs = 0;
};

// Hands out scripted positions; before each, runs whatever the pointer thread posted to the
// main loop, as the main thread would.
class ScriptedPointer final : public platform::PointerSource {
 public:
  explicit ScriptedPointer(std::vector<platform::Point> script) : script_(std::move(script)) {}
  std::vector<std::chrono::milliseconds> holds;  // as each call asked
  std::optional<platform::Point> next(std::chrono::milliseconds hold) override {
    holds.push_back(hold);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (at_ == script_.size()) return std::nullopt;
    return script_[at_++];
  }

 private:
  std::vector<platform::Point> script_;
  std::size_t at_ = 0;
};

}  // namespace tirvane_lib::fakes
