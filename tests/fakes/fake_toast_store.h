#pragma once
// A notification list the test sets, whose changes the test fires, and whose list or
// subscription can be made to fail.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/notifications.h"

namespace tirvane_lib::fakes {

class FakeToastStore final : public platform::ToastStore {
 public:
  void set(std::vector<platform::ToastRecord> toasts) {
    std::lock_guard lock(mutex_);
    toasts_ = std::move(toasts);
  }
  void fail_list_with(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    list_error_ = std::move(error);
  }
  void fail_subscribe_with(std::string error) { subscribe_error_ = std::move(error); }
  // Runs the subscriber as the store's own thread would.
  void fire(platform::ToastChange change) {
    std::function<void(platform::ToastChange)> subscriber;
    {
      std::lock_guard lock(mutex_);
      subscriber = subscriber_;
    }
    if (subscriber) subscriber(change);
  }
  int lists() const {
    std::lock_guard lock(mutex_);
    return lists_;
  }
  int subscriptions() const {
    std::lock_guard lock(mutex_);
    return subscriptions_;
  }

  Result<std::vector<platform::ToastRecord>> list() override {
    std::lock_guard lock(mutex_);
    ++lists_;
    if (list_error_) return fail(*list_error_);
    return toasts_;
  }
  Result<void> subscribe(std::function<void(platform::ToastChange)> on_change) override {
    if (!subscribe_error_.empty()) return fail(subscribe_error_);
    std::lock_guard lock(mutex_);
    ++subscriptions_;
    subscriber_ = std::move(on_change);
    return {};
  }
  bool can_read() override { return true; }
  std::optional<util::RgbaImage> read_picture(const std::string& image_path) override {
    std::lock_guard lock(mutex_);
    read_paths.push_back(image_path);
    const auto found = pictures.find(image_path);
    if (found == pictures.end()) return std::nullopt;
    return found->second;
  }

  // The pictures read_picture finds, by path; and the paths it was asked for.
  std::map<std::string, util::RgbaImage> pictures;
  std::vector<std::string> read_paths;

 private:
  mutable std::mutex mutex_;
  std::vector<platform::ToastRecord> toasts_;
  std::optional<std::string> list_error_;
  std::string subscribe_error_;
  std::function<void(platform::ToastChange)> subscriber_;
  int lists_ = 0, subscriptions_ = 0;
};

}  // namespace tirvane_lib::fakes
