#pragma once
// One instance per user. The first process holds a lock in the per-user runtime folder and
// listens on a socket beside it; a later launch hands its arguments and working folder to the
// first one over that socket and ends.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "util/result.h"

namespace tirvane_lib::shell {

struct InstanceTimeouts {
  std::chrono::milliseconds io{2000};       // each connect, send and read of a hand-over
  std::chrono::milliseconds give_up{3000};  // waiting out an instance that starts or ends
};

class SingleInstance {
 public:
  // This launch was passed to the running instance; the caller ends with code 0.
  struct HandedOver {};
  using OnSecond = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // Makes sure of `dir` (a folder of ours with mode 0700, created when missing) and takes the
  // instance lock in it, or hands `args` and `cwd` to the instance that holds the lock. Fails
  // when the folder is unsafe, or when the holder neither answers nor lets go in time.
  static Result<std::variant<SingleInstance, HandedOver>> acquire(const std::filesystem::path& dir,
                                                                  std::span<const std::string> args,
                                                                  const std::filesystem::path& cwd,
                                                                  InstanceTimeouts timeouts = {});

  SingleInstance(SingleInstance&& other) noexcept = default;
  SingleInstance& operator=(SingleInstance&& other) noexcept;
  // Stops serving and gives up the lock. Not needed before exec: every descriptor here is
  // close-on-exec, so a program started in place can take the lock at once.
  ~SingleInstance();

  // Hears later launches on the thread "single-instance" and calls `on_second` with each one on
  // the main thread (queued until the main loop runs). Call it soon after acquire, since a
  // waiting launch gives up after its timeouts. Once only.
  Result<void> serve(OnSecond on_second);

 private:
  struct State;
  explicit SingleInstance(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void release();

  std::shared_ptr<State> state_;
};

}  // namespace tirvane_lib::shell
