#pragma once
// The end of a test's child process, waited for within a time limit: a child that stays is
// killed, so that no test hangs on one.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

namespace tirvane_lib::fakes {

// Reaps `pid` once it ends, waiting at most `limit`; one still running then is killed. Its wait
// status, or none when it had to be killed (or was not a child).
inline std::optional<int> reap_within(pid_t pid,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);  // a killed process always ends
  return std::nullopt;
}

// Asks the child to end (SIGTERM) and reaps it, killing it if it has not ended within `limit`.
inline void end_child(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  ::kill(pid, SIGTERM);
  (void)reap_within(pid, limit);
}

}  // namespace tirvane_lib::fakes
