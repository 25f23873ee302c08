#pragma once
// An application over a recording backend: what was emitted or sent, exit and restart, and
// windows that record what was asked of them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_reply.h"
#include "shell/app.h"
#include "shell/ipc.h"
#include "shell/runtime.h"

namespace tirvane_lib::fakes {

class FakeWindow final : public shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  void show() override { visible_ = true; }
  void hide() override { visible_ = false; }
  bool is_visible() const override { return visible_; }
  void focus() override { ++focuses; }
  void start_dragging() override { ++drags; }
  double scale_factor() const override { return scale; }
  void set_drawn_area(shell::Area area, std::int32_t radius) override {
    drawn.emplace_back(area, radius);
  }

  int focuses = 0;
  int drags = 0;
  double scale = 1.0;
  std::vector<std::pair<shell::Area, std::int32_t>> drawn;

 private:
  std::string label_;
  bool visible_ = false;
};

class FakeAppBackend final : public shell::AppBackend {
 public:
  struct Emitted {
    std::string label;  // empty: every window
    std::string event;
    Json payload;
    friend bool operator==(const Emitted&, const Emitted&) = default;
  };
  struct ChannelMessage {
    std::string label;
    std::uint64_t channel;
    Json payload;
    friend bool operator==(const ChannelMessage&, const ChannelMessage&) = default;
  };

  std::shared_ptr<FakeWindow> add_window(std::string label) {
    auto window = std::make_shared<FakeWindow>(std::move(label));
    std::lock_guard lock(mutex_);
    windows_.push_back(window);
    return window;
  }

  std::vector<Emitted> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  std::vector<ChannelMessage> channel_messages() const {
    std::lock_guard lock(mutex_);
    return channel_messages_;
  }
  std::vector<int> exits() const {
    std::lock_guard lock(mutex_);
    return exits_;
  }
  int restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
  }

  void emit(std::string_view label, std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    emitted_.push_back({std::string(label), std::string(event), payload});
  }
  void send_channel(std::string_view label, std::uint64_t channel, const Json& payload) override {
    std::lock_guard lock(mutex_);
    channel_messages_.push_back({std::string(label), channel, payload});
  }
  std::shared_ptr<shell::Window> window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    for (const auto& w : windows_) {
      if (w->label() == label) return w;
    }
    return nullptr;
  }
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    exits_.push_back(code);
  }
  void restart() override {
    std::lock_guard lock(mutex_);
    ++restarts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::vector<Emitted> emitted_;
  std::vector<ChannelMessage> channel_messages_;
  std::vector<int> exits_;
  int restarts_ = 0;
};

// An App over a FakeAppBackend, and requests to it whose replies are recorded.
struct FakeApp {
  std::shared_ptr<FakeAppBackend> backend = std::make_shared<FakeAppBackend>();
  shell::AppHandle app;

  explicit FakeApp(shell::Runtime& runtime = shell::Runtime::shared())
      : app(std::make_shared<shell::App>(shell::Paths{}, backend, runtime)) {}

  struct Call {
    shell::Request request;
    std::shared_ptr<FakeReply> reply;
  };
  Call request(std::string name, shell::InvokeBody body = Json::object(),
               std::string window = "main") const {
    auto reply = std::make_shared<FakeReply>();
    return {shell::Request{std::move(name), std::move(body), std::move(window), app, reply}, reply};
  }
};

}  // namespace tirvane_lib::fakes
