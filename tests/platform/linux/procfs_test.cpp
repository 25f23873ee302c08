/*
 * Checks the readers of the kernel's processor, memory and network counters at three levels. Fixed
 * text goes through the parsers, a made-up proc and sys tree goes through the counters object, and
 * the sampler runs on the real machine while a thread keeps one core busy.
 */
#include "platform/linux/procfs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "commands/system.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

using namespace std::chrono_literals;
using platform::IfCounters;

TEST(ProcfsParsers, ReadFixtureText) {
  // The total is the first eight fields, 531; the last two are guest time, which the kernel
  // already counts under user and nice. Busy time leaves out idle and iowait: 531 - 400 - 50 = 81.
  const auto cpu = platform::parse_proc_stat(
      "cpu  10 20 30 400 50 6 7 8 9 10\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1 2\n");
  EXPECT_EQ(cpu, (platform::CpuTimes{81, 531}));

  // Kilobytes become bytes, the available figure is used rather than the free one, and a line
  // without a value is passed over.
  const auto mem = platform::parse_meminfo(
      "MemTotal:       16384 kB\nMemFree:  100 kB\nMemAvailable:    4096 kB\nBogus\n");
  EXPECT_EQ(mem, (platform::MemInfo{16384ull * 1024, 4096ull * 1024}));

  // Received bytes are the first number after the colon and sent bytes the ninth. The two heading
  // lines and the row that is too short give no link.
  const auto links = platform::parse_net_dev(
      "Inter-|   Receive                            |  Transmit\n"
      " face |bytes    packets errs drop fifo frame compressed multicast|bytes ...\n"
      "    lo: 1000 10 0 0 0 0 0 0 1000 10 0 0 0 0 0 0\n"
      "  eth0: 123456 100 0 0 0 0 0 0 654321 90 0 0 0 0 0 0\n"
      "broken: 1 2\n");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1].name, "eth0");
  EXPECT_EQ(links[1].rx_bytes, 123456u);
  EXPECT_EQ(links[1].tx_bytes, 654321u);
}

TEST(ProcfsCounters, FixtureTreesTellLinksApart) {
  tirvane_test::TempDir root;
  const auto proc = root.path() / "proc", sys = root.path() / "sys";
  std::filesystem::create_directories(proc / "net");
  std::ofstream(proc / "net" / "dev") << "h1\nh2\n lo: 1 0 0 0 0 0 0 0 2 0 0 0 0 0 0 0\n"
                                         "eth0: 3 0 0 0 0 0 0 0 4 0 0 0 0 0 0 0\n"
                                         "br0: 5 0 0 0 0 0 0 0 6 0 0 0 0 0 0 0\n";
  for (auto [name, index, type] : {std::tuple{"lo", 1, 772}, {"eth0", 2, 1}, {"br0", 3, 1}}) {
    std::filesystem::create_directories(sys / "class" / "net" / name);
    std::ofstream(sys / "class" / "net" / name / "ifindex") << index << "\n";
    std::ofstream(sys / "class" / "net" / name / "type") << type << "\n";
  }
  // Only eth0 gets a device entry, which marks real hardware. br0 has the same type 1 without one,
  // so its last flag stays false; lo is told by type 772.
  std::filesystem::create_directories(sys / "class" / "net" / "eth0" / "device");
  const auto links = platform::make_procfs_counters({proc, sys})->interfaces();
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0], (IfCounters{"lo", 1, 1, 2, true, false}));
  EXPECT_EQ(links[1], (IfCounters{"eth0", 2, 3, 4, false, true}));
  EXPECT_EQ(links[2], (IfCounters{"br0", 3, 5, 6, false, false}));
}

TEST(ProcfsCounters, ThisMachinesLoadMovesWhenACoreIsBusy) {
  StatsSampler sampler(platform::make_procfs_counters());
  // The processor counters only ever add up, so a load needs two readings; this one is the base
  // for the next.
  const auto first = sampler.sample();
  EXPECT_GT(first.ram_total_gb, 0.0f);
  EXPECT_GT(first.ram_percent, 0.0f);
  std::atomic<bool> stop{false};
  std::thread burner([&] {
    // volatile keeps the compiler from dropping the additions.
    volatile std::uint64_t x = 0;
    while (!stop) x = x + 1;
  });
  // Poll until the busy core shows, with a generous deadline.
  float cpu = 0;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (cpu <= 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    cpu = sampler.sample().cpu_percent;
  }
  // The flag must be set before the join, or the join would never return. No ASSERT may stand
  // between start and join: it would leave the test with a joinable thread, which ends the
  // program.
  stop = true;
  burner.join();
  EXPECT_GT(cpu, 0.0f);
  EXPECT_LE(cpu, 100.0f);
}

}  // namespace
}  // namespace tirvane_lib::commands
