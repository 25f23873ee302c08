// App icons from a fixture of XDG data folders: a desktop entry, its themed icon and caps.
#include "platform/linux/desktop_icons.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "support.h"

namespace tirvane_lib::platform::linux_icons {
namespace {

std::string png_of(std::uint32_t w, std::uint32_t h) {
  util::RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 200)};
  return *util::encode_png(image);
}

struct DesktopIcons : ::testing::Test {
  tirvane_test::TempDir home, system;
  tirvane_test::ScopedEnv data_home{"XDG_DATA_HOME", home.path().string()};
  // The system's folders last, for the MIME database that picture decoding reads.
  tirvane_test::ScopedEnv data_dirs{"XDG_DATA_DIRS", system.path().string() + ":/usr/share"};

  void entry(const std::string& id, const std::string& icon) {
    std::filesystem::create_directories(home.path() / "applications");
    tirvane_test::spit(
        home.path() / "applications" / (id + ".desktop"),
        "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=true\nIcon=" + icon + "\n");
  }
  std::filesystem::path themed(const std::filesystem::path& root, const std::string& size,
                               const std::string& name) {
    const auto dir = root / "icons/hicolor" / size / "apps";
    std::filesystem::create_directories(dir);
    return dir / (name + ".png");
  }
};

TEST_F(DesktopIcons, AnEntrysThemedIconFittedTo64) {
  entry("com.example.Chat", "com.example.chat");
  tirvane_test::spit(themed(system.path(), "128x128", "com.example.chat"), png_of(128, 96));
  tirvane_test::spit(themed(system.path(), "16x16", "com.example.chat"), png_of(16, 16));
  DesktopIconSource source;
  const auto icon = source.load("com.example.Chat");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 64u);
  EXPECT_EQ(icon->height, 48u);
  EXPECT_FALSE(source.load("com.example.Missing"));
}

TEST_F(DesktopIcons, OtherProgramsFilesAreReadWithinCaps) {
  const auto dirs = xdg_data_dirs();
  ASSERT_EQ(dirs.front(), home.path());
  // A pipe in the icon's place is never opened, and names cannot climb out of the theme.
  const auto pipe = themed(home.path(), "64x64", "piped");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(find_icon_file("piped", dirs));
  EXPECT_FALSE(find_icon_file("/dev/zero", dirs));
  EXPECT_FALSE(find_icon_file("../../x", dirs));
  std::filesystem::create_directories(home.path() / "pixmaps");
  tirvane_test::spit(home.path() / "pixmaps/plain.png", png_of(8, 8));
  EXPECT_EQ(find_icon_file("plain", dirs), home.path() / "pixmaps/plain.png");
  // A picture over the pixel cap is refused; a small one is kept at its size.
  EXPECT_FALSE(decode_icon(png_of(2048, 1024)));
  EXPECT_FALSE(decode_icon("not a picture"));
  const auto small = decode_icon(png_of(8, 8));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 8u);
}

}  // namespace
}  // namespace tirvane_lib::platform::linux_icons

namespace tirvane_lib::platform::linux_icons {
namespace {

TEST_F(DesktopIcons, LaunchRunsTheEntryWhoseIdHoldsShellCharacters) {
  const auto marker = home.path() / "started";
  const std::string id = "odd & name (x)";
  std::filesystem::create_directories(home.path() / "applications");
  tirvane_test::spit(
      home.path() / "applications" / (id + ".desktop"),
      "[Desktop Entry]\nType=Application\nName=Odd\nExec=touch " + marker.string() + "\n");
  DesktopLauncher launcher;
  ASSERT_TRUE(launcher.launch(id));
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(marker));
  // Nothing a shell would have made of "&" ran: only the entry's own command.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "name"));
  EXPECT_FALSE(launcher.launch("not installed"));
}

}  // namespace
}  // namespace tirvane_lib::platform::linux_icons
