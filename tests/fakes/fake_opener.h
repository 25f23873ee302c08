#pragma once
// A link opener that records what it was asked to open and answers as told.
// Put in place with app->manage<shell::UrlOpener>(opener).
#include <mutex>
#include <string>
#include <vector>

#include "shell/opener.h"

namespace tirvane_lib::fakes {

class RecordingOpener final : public shell::UrlOpener {
 public:
  explicit RecordingOpener(Result<void> outcome = {}) : outcome_(std::move(outcome)) {}

  Result<void> open(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(url);
    return outcome_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  Result<void> outcome_;
  std::vector<std::string> opened_;
};

}  // namespace tirvane_lib::fakes
