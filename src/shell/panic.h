#pragma once
// Panics: an unrecoverable fault of one thread. A panic ends the thread it happens on; on the
// main thread it ends the process with code 101.
#include <exception>
#include <source_location>
#include <stdexcept>
#include <string>

namespace tirvane_lib {

inline constexpr int kPanicExitCode = 101;

class Panic : public std::runtime_error {
 public:
  explicit Panic(std::string message,
                 std::source_location location = std::source_location::current());
  const std::source_location& location() const noexcept { return location_; }

 private:
  std::source_location location_;
};

[[noreturn]] void panic(std::string message,
                        std::source_location location = std::source_location::current());

// "PANIC: {payload}{ at file:line:col}"; "Unknown panic" for anything that is not an exception.
std::string panic_text(std::exception_ptr error);

// Writes the panic text to the log (Error, target "tirvane_lib") when logging is active, and to
// standard error. Safe on any thread, also on several at once.
void report_panic(std::exception_ptr error) noexcept;

// Reports whatever still escapes (std::terminate) in the same words.
void install_panic_hook();

}  // namespace tirvane_lib
