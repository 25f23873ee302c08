/*
 * Checks how a short operating system tag is built from version facts. The Windows and Linux rules
 * are fed fixed values, so both run on any host, while the last checks ask for the real tag of the
 * machine and expect Linux. Every path shares one length limit, kOsTagMax.
 */
#include "platform/os_info.h"

#include <gtest/gtest.h>

#include "commands/system.h"

namespace tirvane_lib::platform {
namespace {

TEST(OsTag, WindowsRuleTable) {
  struct Case {
    std::optional<std::string_view> build;
    std::optional<std::uint32_t> major;
    std::string tag;
  };
  // The whole build text is read as a number to choose 10 or 11, but the suffix takes only its
  // leading digits. So "22631a" is no number and falls back to major 10, yet keeps 22631; "+22631"
  // counts as 11 but has no leading digit and gets no suffix. The last tag is cut to 6 + 34 = 40
  // characters.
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
  // With no ID, the first two parts of the kernel release stand in.
  EXPECT_EQ(linux_os_tag({"", "", "6.1.0-18-amd64"}), "linux-6.1");
  EXPECT_EQ(linux_os_tag({"", "", ""}), "linux-");
  EXPECT_EQ(linux_os_tag({std::string(60, 'x'), "1", ""}).size(), platform::kOsTagMax);

  const auto tag = commands::get_os_tag();
  EXPECT_TRUE(tag.starts_with("linux-")) << tag;
  EXPECT_LE(tag.size(), platform::kOsTagMax);
}

}  // namespace
}  // namespace tirvane_lib::platform
