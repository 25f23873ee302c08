/*
 * Starts pulseaudio as a child, waits for its socket to appear, and lets tests drive it with pactl
 * through the same address. Both programs go through spawn(), which gives them a bare environment,
 * so the caller's own sound settings don't reach them. The constructor returns even when the wait
 * runs out, so a test checks ready() before relying on the server.
 */
#pragma once
// A private PulseAudio server with one null sink, in a folder of the caller's, ended by its pid.
// Its socket is "<dir>/native".
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fakes/child_process.h"

namespace tirvane_lib::fakes {

class PrivateSoundServer {
 public:
  explicit PrivateSoundServer(const std::filesystem::path& dir, const std::string& sink = "test.sink")
      : dir_(dir) {
    socket_ = (dir / "native").string();
    const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
    // With -n no default configuration is loaded, which leaves just the two modules named by -L.
    // The idle time of -1 keeps the server up while no client is connected.
    std::vector<std::string> args{"pulseaudio",
                                  "-n",
                                  "--daemonize=no",
                                  "--exit-idle-time=-1",
                                  "--disable-shm=yes",
                                  "--use-pid-file=no",
                                  "--log-target=stderr",
                                  "-L",
                                  native,
                                  "-L",
                                  "module-null-sink sink_name=" + sink};
    pid_ = spawn("/usr/bin/pulseaudio", args);
    // Polls every 20 ms for at most 20 s, and goes on as soon as the socket file exists.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(socket_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~PrivateSoundServer() { stop(); }
  void stop() {
    if (pid_ > 0) {
      end_child(pid_);
      // Makes a second stop(), such as the destructor's after an explicit one, do nothing instead
      // of acting on a pid that may have been reused.
      pid_ = -1;
    }
  }
  std::string server() const { return "unix:" + socket_; }
  bool ready() const { return std::filesystem::exists(socket_); }

  // Waits for pactl to be reaped; -1 means that it couldn't be started or that reap_within gave no
  // result.
  int pactl(std::vector<std::string> args) {
    args.insert(args.begin(), {"pactl", "--server=" + server()});
    const pid_t pid = spawn("/usr/bin/pactl", args);
    return pid > 0 ? reap_within(pid).value_or(-1) : -1;
  }

 private:
  pid_t spawn(const char* program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // posix_spawn takes char* but leaves the strings alone, so the casts are sound; args must
    // outlive the call.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string home = "HOME=" + dir_.string(), runtime = "XDG_RUNTIME_DIR=" + dir_.string();
    std::vector<char*> env{const_cast<char*>(home.c_str()), const_cast<char*>(runtime.c_str()),
                           nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The call returns an error number and may leave pid unset on failure, hence the reset to -1.
    if (::posix_spawn(&pid, program, &actions, nullptr, argv.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  std::filesystem::path dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

}  // namespace tirvane_lib::fakes
