#pragma once
// The asynchronous runtime: worker threads for tasks and timers, and a separate blocking pool
// for calls that may hold a thread for long.
#include <functional>
#include <memory>

#include "util/asio.h"

namespace tirvane_lib::shell {

class Runtime {
 public:
  Runtime(unsigned workers, unsigned blocking_threads);
  ~Runtime();  // stops both pools and joins their threads
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Fire and forget. An exception escaping a task is reported as a panic and ends that task.
  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> task);

  boost::asio::io_context& io() { return io_; }

  // The process's shared runtime, created on first use.
  static Runtime& shared();

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
};

}  // namespace tirvane_lib::shell
