/*
 * Runs posted tasks on two sets of threads, one driving the io_context and one for calls that
 * block. Both spawn functions wrap the task so that an escaping exception is reported and its
 * thread lives on; work posted straight to io() has no such wrapper.
 */
#include "shell/runtime.h"

#include <pthread.h>

#include <algorithm>

#include "shell/panic.h"

namespace tirvane_lib::shell {
namespace {
std::function<void()> guarded(std::function<void()> task) {
  return [task = std::move(task)] {
    try {
      task();
    } catch (...) {
      report_panic(std::current_exception());
    }
  };
}
}  // namespace

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : work_(boost::asio::make_work_guard(io_)), blocking_(std::max(1u, blocking_threads)) {
  for (unsigned i = 0; i < std::max(1u, workers); ++i) {
    workers_.emplace_back([this] {
      // Linux allows 15 characters in a thread name; a longer one would be refused.
      pthread_setname_np(pthread_self(), "runtime-worker");
      io_.run();
    });
  }
}

Runtime::~Runtime() {
  // Dropping the guard and stopping abandons tasks still queued, while the joins wait for those
  // already running. The runtime must not be destroyed from one of its own threads, which would
  // then join itself.
  work_.reset();
  io_.stop();
  for (auto& t : workers_) t.join();
  blocking_.stop();
  blocking_.join();
}

void Runtime::spawn(std::function<void()> task) {
  boost::asio::post(io_, guarded(std::move(task)));
}

void Runtime::spawn_blocking(std::function<void()> task) {
  boost::asio::post(blocking_, guarded(std::move(task)));
}

Runtime& Runtime::shared() {
  // Leaked on purpose: tasks may still run while static destructors do.
  static Runtime* runtime = new Runtime(
      std::clamp(std::thread::hardware_concurrency(), 2u, 4u), 8);
  return *runtime;
}

}  // namespace tirvane_lib::shell
