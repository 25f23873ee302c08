#pragma once
// Small synchronisation pieces with exact semantics: a value behind its own short-held lock,
// a wake-up signal that keeps at most one permit, and a lock that serves its waiters in the
// order they came (std::mutex promises no order).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace tirvane_lib::util {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Runs `f` on the value under the lock; keep it short and never wait inside.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// A signal given while nobody waits is kept for the next wait; a second one adds nothing.
class OnePermitSignal {
 public:
  void notify() {
    {
      std::lock_guard lock(mutex_);
      permit_ = true;
    }
    cv_.notify_one();
  }
  // True when a permit was taken, false when `timeout` passed first.
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [this] { return permit_; })) return false;
    permit_ = false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool permit_ = false;
};

// A ticket lock: lock() calls are served in arrival order. Usable with std::unique_lock.
class FifoLock {
 public:
  void lock() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_++;
    cv_.wait(lock, [&] { return serving_ == ticket; });
  }
  void unlock() {
    {
      std::lock_guard lock(mutex_);
      ++serving_;
    }
    cv_.notify_all();
  }
  // The holder and the waiters behind it.
  std::uint64_t queue_length() const {
    std::lock_guard lock(mutex_);
    return next_ - serving_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t next_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace tirvane_lib::util
