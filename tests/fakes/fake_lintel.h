#pragma once
// The lintel's doubles: a window whose geometry the test sets and whose changes it reads back,
// a key grabber and a scripted pointer.
#include <glib.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/hotkeys.h"
#include "platform/pointer.h"
#include "shell/app.h"
#include "shell/window.h"

namespace tirvane_lib::fakes {

class FakeLintel final : public shell::Window {
 public:
  const std::string& label() const override { return label_; }
  void show() override { visible = true; }
  void show_unraised() override {
    visible = true;
    ++unraised_shows;
  }
  void hide() override { visible = false; }
  bool is_visible() const override { return visible; }
  void focus() override {}
  void start_dragging() override { ++drags; }

  double scale_factor() const override { return scale; }
  Result<shell::Point> outer_position() const override {
    if (!position) return fail("unreadable");
    return *position;
  }
  Result<shell::Size> outer_size() const override {
    if (!size) return fail("unreadable");
    return *size;
  }
  Result<void> set_position(shell::Point p) override {
    if (refuse == "position") return fail("cannot move");
    moves.push_back(p);
    position = p;
    return {};
  }
  Result<void> set_size(std::uint32_t w, std::uint32_t h) override {
    sizes.push_back({w, h});
    return {};
  }
  Result<void> set_ignore_cursor_events(bool ignore) override {
    if (refuse == "click-through") return fail("cannot pass the pointer");
    click_through.push_back(ignore);
    return {};
  }
  void set_drawn_area(shell::Area area) override { drawn.push_back(area); }
  Result<void> set_always_on_top(bool) override {
    if (refuse == "above") return fail("cannot stay above");
    ++keep_above;
    return {};
  }
  Result<shell::Monitor> primary_monitor() const override {
    if (!monitor) return fail("no monitor");
    return *monitor;
  }
  Result<shell::Point> cursor_position() const override {
    if (!cursor) return fail("no pointer");
    return *cursor;
  }
  Result<std::uint64_t> native_handle() const override {
    if (!handle) return fail("window handle was not available");
    return *handle;
  }

  bool visible = true;
  double scale = 1.0;
  std::optional<shell::Point> position = shell::Point{0, 0};
  std::optional<shell::Size> size = shell::Size{820, 900};
  std::optional<shell::Monitor> monitor = shell::Monitor{{0, 0}, {1920, 1080}, 1.0};
  std::optional<shell::Point> cursor;
  std::optional<std::uint64_t> handle = 0x4a00003;
  std::string refuse;  // "position", "above" or "click-through": that operation fails
  std::vector<shell::Point> moves;
  std::vector<shell::Size> sizes;
  std::vector<bool> click_through;
  std::vector<shell::Area> drawn;
  int drags = 0, unraised_shows = 0, keep_above = 0;

 private:
  std::string label_ = "main";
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
  std::optional<platform::Point> next() override {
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
