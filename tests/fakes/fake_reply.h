#pragma once
// A reply that records its one answer and can be waited for, for requests answered on
// another thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "shell/ipc.h"

namespace tirvane_lib::fakes {

struct Answer {
  bool ok = false;
  Json payload;  // the value, or the rejection text as a JSON string

  static Answer resolved(Json value) { return {true, std::move(value)}; }
  static Answer rejected(std::string text) { return {false, Json(std::move(text))}; }
  friend bool operator==(const Answer&, const Answer&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << (a.ok ? "resolved " : "rejected ") << a.payload.dump();
  }
};

class FakeReply final : public shell::Reply {
 public:
  // The answer, once it has come; waits at most `timeout` for it.
  std::optional<Answer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return answer_.has_value(); });
    return answer_;
  }
  // The answer given so far, without waiting.
  std::optional<Answer> answer() {
    std::lock_guard lock(mutex_);
    return answer_;
  }

 protected:
  void deliver(bool ok, Json payload) override {
    {
      std::lock_guard lock(mutex_);
      answer_ = Answer{ok, std::move(payload)};
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Answer> answer_;
};

}  // namespace tirvane_lib::fakes
