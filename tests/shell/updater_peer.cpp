// The program as an update finds it, in a process of its own: checks the feed, installs over its
// own file and restarts into what it installed.
//   updater_peer FEED_URL PUBLIC_KEY [--pause-before-rename]
// Prints "installed" before the restart, "renaming" before the rename when asked to pause there
// (a test kills it then), or "update failed: {error}" and exits 2.
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "shell/updater.h"
#include "util/process.h"

using namespace tirvane_lib;

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  const auto self = util::running_executable();
  const bool pause = argc > 3 && std::string_view(argv[3]) == "--pause-before-rename";
  shell::Updater updater({.endpoints = {argv[1]},
                          .public_key = argv[2],
                          .current_version = "1.1.1",
                          .executable = self});
  auto found = updater.check();
  if (!found || !*found) {
    std::printf("update failed: %s\n", found ? "no update" : found.error().c_str());
    return 2;
  }
  auto installed = updater.download_and_install(**found, {}, [&] {
    if (!pause) return;
    std::puts("renaming");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(30));
  });
  if (!installed) {
    std::printf("update failed: %s\n", installed.error().c_str());
    return 2;
  }
  std::puts("installed");
  std::fflush(stdout);
  char* restart[] = {argv[0], const_cast<char*>("--restarted"), nullptr};
  std::printf("restart failed: %s\n", util::exec_program(self, restart).c_str());
  return 1;
}
