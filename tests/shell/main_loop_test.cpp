#include "shell/main_loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "shell/runtime.h"

namespace tirvane_lib::shell {
namespace {

// Runs the default main context on this thread until `done` or a generous deadline.
void spin_until(const bool& done) {
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
}

TEST(MainLoop, PostedJobsRunInOrderAndSyncCallsFromMainRunInline) {
  mark_main_thread();
  std::vector<int> order;
  bool done = false;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) post_to_main([&order, i] { order.push_back(i); });
    post_to_main([&] { done = true; });
  });
  spin_until(done);
  poster.join();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);

  EXPECT_EQ(call_on_main_sync([] { return 42; }), 42);  // would deadlock if it queued
}

TEST(MainLoop, SyncCallFromAnotherThreadRunsOnMain) {
  mark_main_thread();
  bool ran_on_main = false, done = false;
  std::thread caller([&] {
    ran_on_main = call_on_main_sync([] { return on_main_thread(); });
    post_to_main([&] { done = true; });
  });
  spin_until(done);
  caller.join();
  EXPECT_TRUE(ran_on_main);
}

TEST(Runtime, AFailingTaskEndsOnlyItself) {
  Runtime runtime(1, 1);  // one thread each: the later task needs the faulted thread alive
  std::promise<void> later;
  runtime.spawn([] { throw std::runtime_error("task fault"); });
  runtime.spawn_blocking([] { throw std::runtime_error("blocking fault"); });
  runtime.spawn([&] { later.set_value(); });
  EXPECT_EQ(later.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace tirvane_lib::shell
