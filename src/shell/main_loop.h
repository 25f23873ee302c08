#pragma once
// The main thread runs the GLib main loop; every window and web-view call happens there.
#include <functional>
#include <future>
#include <type_traits>

namespace tirvane_lib::shell {

// Marks the calling thread as the main thread. Called once, by run(), before anything else.
void mark_main_thread();
bool on_main_thread();

// Queues `fn` to run on the main loop, after everything queued before it. Any thread.
void post_to_main(std::function<void()> fn);

// Runs `fn` on the main thread and returns its result. Runs inline when already there, so a
// main-thread caller cannot deadlock on itself. Never call while holding a lock the main thread
// may take.
template <class F>
auto call_on_main_sync(F&& fn) -> std::invoke_result_t<F> {
  if (on_main_thread()) return fn();
  using R = std::invoke_result_t<F>;
  std::packaged_task<R()> task(std::forward<F>(fn));
  auto result = task.get_future();
  post_to_main([&task] { task(); });
  return result.get();
}

}  // namespace tirvane_lib::shell
