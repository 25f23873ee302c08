#pragma once
// Doubles of the Bluetooth platform layer: device nodes that a test scripts (and can hold until
// it lets them go), and a watch that replays scripted reports on a clock of the test's own.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/bluetooth.h"

namespace tirvane_lib::fakes {

class FakeNodes final : public platform::NodeSource {
 public:
  std::vector<platform::RawNode> nodes;
  bool throw_next = false;

  std::vector<platform::RawNode> present_nodes() override {
    std::unique_lock lock(mutex_);
    ++calls_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    if (throw_next) {
      throw_next = false;
      throw std::runtime_error("configuration manager fault");
    }
    return nodes;
  }

  // While held, a reading waits inside present_nodes.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void wait_for_calls(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return calls_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int calls_ = 0;
};

// Each wait() moves the test's clock on by its period and then runs the reports due by then.
class FakeWatch final : public platform::WatchSource {
 public:
  using Time = std::chrono::steady_clock::time_point;
  struct Report {
    std::chrono::milliseconds at;
    std::function<void(platform::WatchSink&)> act;
  };

  std::vector<Result<void>> started{Result<void>{}};
  bool throw_on_start = false;
  std::vector<Report> reports;
  std::chrono::milliseconds run_for{0};  // wait() answers false once the clock passes it
  int waits = 0;

  Time now() const { return Time{} + elapsed_; }

  std::vector<Result<void>> start(platform::WatchSink& sink) override {
    if (throw_on_start) throw std::runtime_error("no watcher factory");
    sink_ = &sink;
    return started;
  }
  bool wait(std::chrono::milliseconds period) override {
    ++waits;
    elapsed_ += period;
    for (auto& report : reports) {
      if (report.act && report.at <= elapsed_) std::exchange(report.act, nullptr)(*sink_);
    }
    return elapsed_ <= run_for;
  }
  void stop() override {}

 private:
  platform::WatchSink* sink_ = nullptr;
  std::chrono::milliseconds elapsed_{0};
};

}  // namespace tirvane_lib::fakes
