/*
 * Starts other programs with the environment the user had, without the variables this process set
 * for itself. set_own_env records the names it adds; user_environment and user_launch_context
 * leave those names out, and exec_program and run_for_output build what they pass on from
 * user_environment. The list of names is the state they share, and it has no lock.
 */
#include "util/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

extern char** environ;

namespace tirvane_lib::util {
namespace {

// Written only before other threads start.
std::vector<std::string>& own_names() {
  static std::vector<std::string> names;
  return names;
}

bool is_own(std::string_view entry) {
  // The whole name is compared, so a recorded "AB" does not hide "ABC=1".
  const std::string_view name = entry.substr(0, entry.find('='));
  return std::ranges::find(own_names(), name) != own_names().end();
}

// The pointers borrow from `strings`, which must outlive them unchanged; the null at the end is
// the terminator that exec and spawn calls require.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

void set_own_env(const char* name, const char* value) {
  // A variable the user had is not recorded either, so it still reaches started programs.
  if (std::getenv(name)) return;
  ::setenv(name, value, 0);
  own_names().emplace_back(name);
}

std::vector<std::string> user_environment() {
  std::vector<std::string> out;
  for (char** entry = environ; *entry; ++entry) {
    if (!is_own(*entry)) out.emplace_back(*entry);
  }
  return out;
}

GAppLaunchContext* user_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const auto& name : own_names()) g_app_launch_context_unsetenv(context, name.c_str());
  return context;
}

std::filesystem::path running_executable() {
  static const std::filesystem::path path = [] {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("/proc/self/exe") : p;
  }();
  return path;
}

std::string exec_program(const std::filesystem::path& program, char** argv) {
  auto environment = user_environment();
  const auto envp = pointers(environment);
  ::execve(program.c_str(), argv, envp.data());
  return std::strerror(errno);
}

std::optional<std::string> run_for_output(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds limit) {
  if (argv.empty()) return std::nullopt;
  int out[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy dup2 makes on
  // standard output stays open.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> arguments = argv;
  auto environment = user_environment();
  const auto args = pointers(arguments);
  const auto envp = pointers(environment);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  // After the spawn this process must close its write end too, or the read below would never see
  // the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string text;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll that timed out goes round again, and the check at the top then ends the loop.
    if (ready <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // End of file or a read error ends the loop. Past 64 KiB the output is still read but dropped,
    // so that the program does not block on a full pipe.
    if (n <= 0) break;
    // A version line is short; a program that floods is not the one asked for.
    if (text.size() < 64 * 1024) text.append(buf, std::size_t(n));
  }
  ::close(out[0]);
  int status = 0;
  // Its output closed, the program still gets only what is left of the limit to exit.
  while (!timed_out) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) timed_out = true;
    else ::usleep(2000);
  }
  if (timed_out) {
    ::kill(pid, SIGKILL);
    // The killed child must still be reaped, or it would stay a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

}  // namespace tirvane_lib::util
