/*
 * Getters answer from public fields, and an empty optional makes the matching getter fail, which
 * is how a test scripts an unreadable value. Setters mostly append to a list or raise a counter;
 * showing, hiding and moving also update the state that the getters report. An operation named in
 * refuse fails before it records anything. Handlers registered by the code under test are kept and
 * run synchronously, on the thread of the test that triggers them.
 */
#pragma once
// A window whose geometry the test sets and whose calls it reads back, and its web view, whose
// settings it records and whose process events the test raises.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/webview.h"
#include "shell/window.h"

namespace tirvane_lib::fakes {

class FakeWebView final : public shell::WebView {
 public:
  void set_dev_tools_enabled(bool on) override { dev_tools = on; }
  void set_default_context_menus_enabled(bool on) override { menus = on; }
  void set_browser_accelerator_keys_enabled(bool on) override { keys = on; }
  bool dev_tools_enabled() const override { return dev_tools; }
  bool default_context_menus_enabled() const override { return menus; }
  bool browser_accelerator_keys_enabled() const override { return keys; }
  void on_process_event(std::function<void(shell::WebProcessEvent)> handler) override {
    handler_ = std::move(handler);
  }

  // What the web view would report; false when nothing listens.
  bool raise(shell::WebProcessEvent event) {
    // Lets a test tell an event nobody subscribed to from one that was delivered.
    if (!handler_) return false;
    handler_(event);
    return true;
  }

  // All start on, so a test can see that the code under test switched them off.
  bool dev_tools = true, menus = true, keys = true;

 private:
  std::function<void(shell::WebProcessEvent)> handler_;
};

class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  void show() override {
    calls.push_back("show");
    visible = true;
  }
  void show_unraised() override {
    visible = true;
    // Counted apart and left out of calls, so "show" there means a raising show.
    ++unraised_shows;
  }
  void hide() override { visible = false; }
  bool is_visible() const override { return visible; }
  void focus() override {
    calls.push_back("focus");
    ++focuses;
  }
  void unminimize() override { calls.push_back("unminimize"); }
  void center() override { calls.push_back("center"); }
  void close() override {
    calls.push_back("close");
    // The exchange empties on_close before running it, so a second close() logs again but does not
    // call back again. The callback lives in a temporary while it runs, and no member is touched
    // afterwards, so it may drop the last reference to this window.
    if (on_close) std::exchange(on_close, nullptr)();
  }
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
    // Logged both as text, to check its order against show or focus, and as a point in moves. A
    // move to 10, 20 reads "move 10,20", and outer_position() then returns that point.
    calls.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
    moves.push_back(p);
    position = p;
    return {};
  }
  Result<void> set_size(std::uint32_t w, std::uint32_t h) override {
    // Only recorded: size is not updated, so outer_size() keeps answering what the test set.
    sizes.push_back({w, h});
    return {};
  }
  Result<void> set_ignore_cursor_events(bool ignore) override {
    if (refuse == "click-through") return fail("cannot pass the pointer");
    click_through.push_back(ignore);
    return {};
  }
  void set_pointer_area(shell::Area area) override { pointer_areas.push_back(area); }
  void on_pointer(std::function<void(shell::Point)> handler) override {
    pointer = std::move(handler);
  }
  void set_drawn_area(shell::Area area, std::int32_t radius) override {
    drawn.emplace_back(area, radius);
  }
  Result<void> set_always_on_top(bool) override {
    if (refuse == "above") return fail("cannot stay above");
    // Counts successful calls whichever value was passed, so it does not tell on from off.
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
  Result<void> with_webview(const std::function<void(shell::WebView&)>& fn) override {
    if (!webview) return fail("the window has no web view");
    // Runs before this returns, and the reference is lent for the call only. Success means that a
    // web view was there, as fn has no result to pass on.
    fn(*webview);
    return {};
  }

  bool visible = false;
  double scale = 1.0;
  std::optional<shell::Point> position = shell::Point{0, 0};
  // Empty at first, so outer_size() fails until a test or a derived window sets it; position, by
  // contrast, starts at the origin.
  std::optional<shell::Size> size;
  std::optional<shell::Monitor> monitor = shell::Monitor{{0, 0}, {1920, 1080}, 1.0};
  std::optional<shell::Point> cursor;
  std::optional<std::uint64_t> handle;
  std::shared_ptr<FakeWebView> webview;  // none: with_webview fails
  // Holds one name at a time, so a single operation can be refused while the others still succeed.
  std::string refuse;              // "position", "above" or "click-through": that operation fails
  std::function<void()> on_close;  // the backend forgets the window
  // show, focus, unminimize, center, close and "move x,y", in order.
  std::vector<std::string> calls;
  std::vector<shell::Point> moves;
  std::vector<shell::Size> sizes;
  std::vector<bool> click_through;
  std::vector<shell::Area> pointer_areas;
  // Empty until on_pointer() registers a handler; a test invokes it directly to act out a
  // crossing, and calling it while empty throws std::bad_function_call.
  std::function<void(shell::Point)> pointer;  // the window's own crossings, as the shell reports
  std::vector<std::pair<shell::Area, std::int32_t>> drawn;
  int drags = 0, focuses = 0, unraised_shows = 0, keep_above = 0;

 private:
  std::string label_;
};

}  // namespace tirvane_lib::fakes
