#pragma once
// The application handle: what commands, tasks and threads may ask of the running program.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "app/definition.h"
#include "shell/runtime.h"
#include "shell/window.h"
#include "util/json.h"

namespace tirvane_lib::shell {

struct Paths {
  std::filesystem::path local_data;    // $XDG_DATA_HOME/<identifier>
  std::filesystem::path roaming_data;  // $XDG_CONFIG_HOME/<identifier>
  std::filesystem::path log_dir;       // <local_data>/logs
  std::filesystem::path cache_dir;     // $XDG_CACHE_HOME/<identifier>
  std::filesystem::path runtime_dir;   // $XDG_RUNTIME_DIR/<identifier>, else a per-user /tmp folder

  // The XDG folders of the current user, with their documented defaults.
  static Paths for_identifier(std::string_view identifier);
};

// What the windowing shell provides; tests put a fake in its place.
class AppBackend {
 public:
  virtual ~AppBackend() = default;
  // Delivers an event to the pages of window `label`, or of every window when it is empty.
  // Any thread; events from one thread arrive in the order they were sent.
  virtual void emit(std::string_view label, std::string_view event, const Json& payload) = 0;
  // Delivers one message to a page's channel. Any thread.
  virtual void send_channel(std::string_view label, std::uint64_t channel, const Json& payload) = 0;
  // Main thread only; null when no such window exists.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  // Builds the window of `def` (shown only if `def` says so) and starts loading its page; fails
  // when its label is taken. Main thread only.
  virtual Result<std::shared_ptr<Window>> create_window(const app::WindowDef& def) = 0;
  // End the event loop with `code`, or start the program afresh in place of this process.
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

class App {
 public:
  App(Paths paths, std::shared_ptr<AppBackend> backend, Runtime& runtime)
      : paths_(std::move(paths)), backend_(std::move(backend)), runtime_(runtime) {}

  void emit(std::string_view event, const Json& payload) { backend_->emit({}, event, payload); }
  void emit_to(std::string_view label, std::string_view event, const Json& payload) {
    backend_->emit(label, event, payload);
  }
  void send_channel(std::string_view label, std::uint64_t channel, const Json& payload) {
    backend_->send_channel(label, channel, payload);
  }
  std::shared_ptr<Window> window(std::string_view label) { return backend_->window(label); }
  Result<std::shared_ptr<Window>> create_window(const app::WindowDef& def) {
    return backend_->create_window(def);
  }
  void exit(int code) { backend_->exit(code); }
  void restart() { backend_->restart(); }

  const Paths& paths() const { return paths_; }
  Runtime& runtime() { return runtime_; }

  // Managed state, one value per type; registered before the event loop runs.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    state_[typeid(T)] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(typeid(T));
    return it == state_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  Paths paths_;
  std::shared_ptr<AppBackend> backend_;
  Runtime& runtime_;
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
};

using AppHandle = std::shared_ptr<App>;

}  // namespace tirvane_lib::shell
