#include "shell/opener.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tirvane_lib::shell {
namespace {

namespace fs = std::filesystem;

// GIO reads the desktop's handler registry once per process, so every launch runs in a fresh
// child process that sees only a registry made here: one handler for the scheme
// "tirvane-test" that records its arguments.
class GioOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::remove_all(root_);
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    const fs::path script = root_ / "record";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "printf '%s\\n' \"$#\" \"$@\" > '" << out_.string() << ".tmp'\n"
                          << "mv '" << out_.string() << ".tmp' '" << out_.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(root_ / "data/applications/tirvane-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/tirvane-test;\nNoDisplay=true\n";
    std::ofstream(root_ / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/tirvane-test=tirvane-recorder.desktop\n";
  }

  // In the child: only our registry, and no desktop bus or virtual file system to wait on.
  void isolate() const {
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ / "config").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root_ / "no-bus").string()).c_str(), 1);
    setenv("GIO_USE_VFS", "local", 1);
  }

  // What the handler received, once it has run.
  std::string recorded() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(out_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ostringstream text;
    text << std::ifstream(out_).rdbuf();
    return text.str();
  }

  // One per test, as tests run in parallel; named, not random, because the death tests' child
  // runs SetUp again and must find the same folder.
  const fs::path root_ = fs::path(TIRVANE_TEST_BINARY_DIR) /
                         (std::string("gio-opener-") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
  const fs::path out_ = root_ / "arguments";
};

TEST_F(GioOpenerTest, HandsTheUrlToTheHandlerAsOneArgument) {
  // Words, quotes and substitutions that a shell would act on.
  static constexpr const char* kUrl = "tirvane-test:a b;$(touch x)`id`&|<>'\"*%20";
  EXPECT_EXIT(
      {
        isolate();
        const auto opened = GioOpener().open(kUrl);
        if (!opened) std::fprintf(stderr, "%s\n", opened.error().c_str());
        std::_Exit(opened ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(recorded(), std::string("1\n") + kUrl + "\n");
}

TEST_F(GioOpenerTest, FailsWhenNoApplicationHandlesTheScheme) {
  EXPECT_EXIT(
      {
        isolate();
        const auto opened = GioOpener().open("tirvane-unhandled:x");
        if (!opened) std::fprintf(stderr, "refused: %s\n", opened.error().c_str());
        std::_Exit(opened ? 1 : 0);
      },
      ::testing::ExitedWithCode(0),
      "refused: no application is set to open tirvane-unhandled links");
}

TEST_F(GioOpenerTest, GivesUpWhenTheLaunchNeverCompletes) {
  EXPECT_EXIT(
      {
        isolate();
        // A desktop bus that takes the connection and never answers holds the launch up.
        const fs::path bus = root_ / "silent-bus";
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", bus.c_str());
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 4) != 0) {
          std::_Exit(2);
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus.string()).c_str(), 1);
        const auto opened = GioOpener(std::chrono::milliseconds(100)).open("tirvane-test:x");
        if (!opened) std::fprintf(stderr, "refused: %s\n", opened.error().c_str());
        std::_Exit(opened ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "refused: timed out opening the link");
}

TEST(GioOpener, RefusesAUrlThatWouldBeCutShort) {
  EXPECT_EQ(GioOpener().open(std::string_view("https://x.y\0.evil", 17)),
            Result<void>(fail("invalid URL")));
  EXPECT_EQ(GioOpener().open(""), Result<void>(fail("invalid URL")));
}

}  // namespace
}  // namespace tirvane_lib::shell
