#pragma once
// Named threads, whose escaping exceptions become the program's panic report.
#include <cstddef>
#include <functional>
#include <string>

#include "util/result.h"

namespace tirvane_lib {

// Starts a detached thread under `name` (the OS gets the first 15 bytes; logs keep it whole).
// An exception escaping `body` is reported as a panic and ends only this thread.
// `stack_bytes` 0 keeps the default stack size. Fails with the system's error text.
Result<void> spawn_named(std::string name, std::function<void()> body,
                         std::size_t stack_bytes = 0);

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it. The error is
// "spawn" when the thread could not be started and "panic" when the body panicked (the panic
// is reported on that thread).
enum class JoinedFailure { spawn, panic };
std::expected<void, JoinedFailure> run_on_thread_and_wait(std::function<void()> body,
                                                          std::size_t stack_bytes);

}  // namespace tirvane_lib
