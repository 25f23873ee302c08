#include "commands/system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "fakes/fake_platform.h"
#include "platform/os_info.h"
#include "shell/packaging.h"
#include "shell/test_support.h"

namespace tirvane_lib::commands {
namespace {

using namespace std::chrono_literals;
using platform::IfCounters;

constexpr std::uint64_t kGiB = 1ull << 30;

struct Rig {
  Rig() {
    auto owned = std::make_unique<fakes::FakeCounters>();
    counters = owned.get();
    counters->mem = {16 * kGiB, 4 * kGiB};
    sampler = std::make_unique<StatsSampler>(std::move(owned), [this] { return now; });
  }
  fakes::FakeCounters* counters;
  std::chrono::steady_clock::time_point now{};
  std::unique_ptr<StatsSampler> sampler;
};

IfCounters link(std::string name, std::uint32_t index, std::uint64_t rx, std::uint64_t tx,
                bool physical = true) {
  return {std::move(name), index, rx, tx, false, physical};
}

TEST(StatsSampler, MemoryFiguresAndTheJsonRecord) {
  Rig rig;
  const auto stats = rig.sampler->sample();
  EXPECT_EQ(stats.ram_used_gb, 12.0f);
  EXPECT_EQ(stats.ram_total_gb, 16.0f);
  EXPECT_EQ(stats.ram_percent, 75.0f);
  EXPECT_EQ(
      Json(stats).dump(),
      R"({"cpu_percent":0.0,"ram_percent":75.0,"ram_used_gb":12.0,"ram_total_gb":16.0,"gpu_percent":null,"net_download_mbps":0.0,"net_upload_mbps":0.0})");

  rig.counters->mem = {0, 0};
  EXPECT_EQ(rig.sampler->sample().ram_percent, 0.0f);
}

TEST(StatsSampler, RatesFollowTheCountersOverTheInjectedClock) {
  Rig rig;
  auto& list = rig.counters->list;
  list = {link("eth0", 2, 1'000'000, 0), {"lo", 1, 0, 0, true, false}};
  EXPECT_EQ(rig.sampler->sample().net_download_mbps, 0.0f) << "first sample";

  rig.now += 2s;
  list = {link("eth0", 2, 3'500'000, 250'000), {"lo", 1, 9'000'000, 9'000'000, true, false}};
  auto stats = rig.sampler->sample();
  EXPECT_FLOAT_EQ(stats.net_download_mbps, 10.0f) << "2.5 MB over 2 s; loopback not counted";
  EXPECT_FLOAT_EQ(stats.net_upload_mbps, 1.0f);

  // No time passed: no rate, whatever the counters say.
  list = {link("eth0", 2, 4'000'000, 250'000)};
  EXPECT_EQ(rig.sampler->sample().net_download_mbps, 0.0f);

  // A counter going back (a reset) adds nothing; a new adapter starts from its baseline.
  rig.now += 1s;
  list = {link("eth0", 2, 10, 10), link("wlan0", 3, 5'000'000, 0)};
  EXPECT_EQ(rig.sampler->sample().net_download_mbps, 0.0f);
  rig.now += 1s;
  list = {link("eth0", 2, 125'010, 10), link("wlan0", 3, 5'125'000, 0)};
  EXPECT_FLOAT_EQ(rig.sampler->sample().net_download_mbps, 2.0f);
}

TEST(StatsSampler, StackedVirtualLinksAreNotCountedTwice) {
  Rig rig;
  auto& list = rig.counters->list;
  const auto at = [&](std::uint64_t n) {
    return std::vector<IfCounters>{link("eth0", 2, n, 0), link("br0", 4, n, 0, false),
                                   link("tun0", 5, n, 0, false)};
  };
  list = at(0);
  rig.sampler->sample();
  rig.now += 1s;
  list = at(125'000);
  EXPECT_FLOAT_EQ(rig.sampler->sample().net_download_mbps, 1.0f);

  // Virtual links only (a container): those are what there is to count.
  Rig container;
  container.counters->list = {link("veth0", 7, 0, 0, false)};
  container.sampler->sample();
  container.now += 1s;
  container.counters->list = {link("veth0", 7, 250'000, 0, false)};
  EXPECT_FLOAT_EQ(container.sampler->sample().net_download_mbps, 2.0f);
}

TEST(StatsSampler, CpuFromTheTickDifference) {
  Rig rig;
  rig.counters->cpu_times = {100, 1000};
  EXPECT_EQ(rig.sampler->sample().cpu_percent, 0.0f);
  rig.counters->cpu_times = {400, 2000};
  EXPECT_FLOAT_EQ(rig.sampler->sample().cpu_percent, 30.0f);
}

TEST(StatsSampler, AFaultAnswersZerosAndStartsOver) {
  Rig rig;
  rig.counters->list = {link("eth0", 2, 0, 0)};
  rig.sampler->sample();
  rig.counters->throw_next = true;
  rig.now += 1s;
  EXPECT_EQ(rig.sampler->sample(), SystemStats{});
  // The next sample is a fresh baseline, and the one after has rates again.
  rig.now += 1s;
  rig.counters->list = {link("eth0", 2, 125'000, 0)};
  EXPECT_EQ(rig.sampler->sample().net_download_mbps, 0.0f);
  rig.now += 1s;
  rig.counters->list = {link("eth0", 2, 250'000, 0)};
  EXPECT_FLOAT_EQ(rig.sampler->sample().net_download_mbps, 1.0f);
}

TEST(StatsSampler, ConcurrentPollersShareOneSampler) {
  Rig rig;
  rig.counters->list = {link("eth0", 2, 0, 0)};
  std::atomic<int> bad{0};
  auto poll = [&] {
    for (int i = 0; i < 1000; ++i)
      if (rig.sampler->sample().ram_percent != 75.0f) ++bad;
  };
  std::thread a(poll), b(poll);
  a.join();
  b.join();
  EXPECT_EQ(bad, 0);
}

TEST(ProcfsParsers, ReadFixtureText) {
  const auto cpu = platform::parse_proc_stat(
      "cpu  10 20 30 400 50 6 7 8 9 10\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1 2\n");
  EXPECT_EQ(cpu, (platform::CpuTimes{81, 531}));

  const auto mem = platform::parse_meminfo(
      "MemTotal:       16384 kB\nMemFree:  100 kB\nMemAvailable:    4096 kB\nBogus\n");
  EXPECT_EQ(mem, (platform::MemInfo{16384ull * 1024, 4096ull * 1024}));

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
  std::filesystem::create_directories(sys / "class" / "net" / "eth0" / "device");
  const auto links = platform::make_procfs_counters({proc, sys})->interfaces();
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0], (IfCounters{"lo", 1, 1, 2, true, false}));
  EXPECT_EQ(links[1], (IfCounters{"eth0", 2, 3, 4, false, true}));
  EXPECT_EQ(links[2], (IfCounters{"br0", 3, 5, 6, false, false}));
}

TEST(ProcfsCounters, ThisMachinesLoadMovesWhenACoreIsBusy) {
  StatsSampler sampler(platform::make_procfs_counters());
  const auto first = sampler.sample();
  EXPECT_GT(first.ram_total_gb, 0.0f);
  EXPECT_GT(first.ram_percent, 0.0f);
  std::atomic<bool> stop{false};
  std::thread burner([&] {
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
  stop = true;
  burner.join();
  EXPECT_GT(cpu, 0.0f);
  EXPECT_LE(cpu, 100.0f);
}

TEST(OsTag, WindowsRuleTable) {
  struct Case {
    std::optional<std::string_view> build;
    std::optional<std::uint32_t> major;
    std::string tag;
  };
  const Case cases[] = {
      {"19045", 10, "win10-19045"},
      {"22000", 10, "win11-22000"},
      {"22000", std::nullopt, "win11-22000"},
      {"21999", 10, "win10-21999"},
      {"22631a", 10, "win10-22631"},
      {"+22631", 10, "win11"},
      {std::nullopt, 10, "win10"},
      {std::nullopt, std::nullopt, "win0"},
      {"99999999999", 10, "win10-99999999999"},
      {std::string_view("123456789012345678901234567890123456789012345678901234567890"), 10,
       "win10-1234567890123456789012345678901234"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::windows_os_tag(c.build, c.major), c.tag) << c.build.value_or("(none)");
  }
}

TEST(OsTag, LinuxTagFromOsRelease) {
  using platform::linux_os_tag;
  using platform::parse_os_release;
  EXPECT_EQ(linux_os_tag(parse_os_release(
                "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\nID=debian\n")),
            "linux-debian12");
  EXPECT_EQ(linux_os_tag(parse_os_release("ID='opensuse-tumbleweed'\nVERSION_ID=\"2024 0101\"\n")),
            "linux-opensuse-tumbleweed20240101");
  EXPECT_EQ(linux_os_tag(parse_os_release("ID=arch\n")), "linux-arch");
  EXPECT_EQ(linux_os_tag({"", "", "6.1.0-18-amd64"}), "linux-6.1");
  EXPECT_EQ(linux_os_tag({"", "", ""}), "linux-");
  EXPECT_EQ(linux_os_tag({std::string(60, 'x'), "1", ""}).size(), platform::kOsTagMax);

  const auto tag = get_os_tag();
  EXPECT_TRUE(tag.starts_with("linux-")) << tag;
  EXPECT_LE(tag.size(), platform::kOsTagMax);
}

TEST(InstallKind, FollowsThePackagedFlag) {
  EXPECT_EQ(install_kind(), shell::is_packaged() ? "store" : "direct");
}

}  // namespace
}  // namespace tirvane_lib::commands
