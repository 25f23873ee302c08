/*
 * Checks with real threads and timed waits that OnePermitSignal stores at most one unconsumed
 * notify, and that FifoLock admits blocked threads in queue order.
 */
#include "util/sync.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace tirvane_lib::util {
namespace {

using namespace std::chrono_literals;

TEST(OnePermitSignal, KeepsOneSignalForTheNextWait) {
  OnePermitSignal signal;
  EXPECT_FALSE(signal.wait_for(1ms));
  signal.notify();
  signal.notify();  // adds nothing
  // Takes the single stored permit without blocking, so the next wait times out.
  EXPECT_TRUE(signal.wait_for(0ms));
  EXPECT_FALSE(signal.wait_for(1ms));

  std::thread waker([&] {
    std::this_thread::sleep_for(20ms);
    signal.notify();
  });
  // Ten seconds is only an upper bound; the notify normally ends the wait after about 20 ms.
  EXPECT_TRUE(signal.wait_for(10s));
  waker.join();
}

TEST(FifoLock, ServesWaitersInArrivalOrder) {
  FifoLock lock;
  std::mutex order_mutex;
  std::vector<int> order;
  // Held until all six waiters have queued. The holder counts in queue_length(), so the first
  // waiter (i = 0) brings it to 2.
  lock.lock();
  std::vector<std::thread> waiters;
  for (int i = 0; i < 6; ++i) {
    waiters.emplace_back([&, i] {
      std::unique_lock held(lock);
      std::lock_guard record(order_mutex);
      order.push_back(i);
    });
    // Each waiter takes its ticket before the next one starts.
    while (lock.queue_length() != std::uint64_t(i) + 2) std::this_thread::yield();
  }
  lock.unlock();
  for (auto& w : waiters) w.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace tirvane_lib::util
