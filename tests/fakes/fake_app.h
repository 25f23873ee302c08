#pragma once
// An application over a recording backend: what was emitted or sent, exit and restart, and
// windows, added or built from their definitions, that record what was asked of them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_reply.h"
#include "fakes/fake_window.h"
#include "shell/app.h"
#include "shell/ipc.h"
#include "shell/runtime.h"

namespace tirvane_lib::fakes {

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
    // A closed window is gone from the application at once.
    window->on_close = [this, w = window.get()] {
      std::lock_guard lock(mutex_);
      std::erase_if(windows_, [w](const auto& held) { return held.get() == w; });
    };
    std::lock_guard lock(mutex_);
    windows_.push_back(window);
    return window;
  }

  // Every window built from a definition, the closed ones too.
  std::vector<std::shared_ptr<FakeWindow>> built() const {
    std::lock_guard lock(mutex_);
    return built_;
  }
  // Building a window fails with this text, when it is not empty.
  std::string refuse_windows;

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
  Result<std::shared_ptr<shell::Window>> create_window(const app::WindowDef& def) override {
    if (!refuse_windows.empty()) return fail(refuse_windows);
    if (window(def.label)) return fail("a window labelled " + std::string(def.label) + " exists");
    auto made = add_window(std::string(def.label));
    made->size = shell::Size{std::uint32_t(def.width), std::uint32_t(def.height)};
    made->visible = def.visible;
    made->webview = std::make_shared<FakeWebView>();
    std::lock_guard lock(mutex_);
    built_.push_back(made);
    return std::shared_ptr<shell::Window>(made);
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
  std::vector<std::shared_ptr<FakeWindow>> built_;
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
