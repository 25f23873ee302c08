/*
 * Throws faults as exceptions that carry their source location, and turns whatever was caught into
 * one line of text. The terminate hook sends exceptions nobody caught down the same reporting path
 * before it ends the process.
 */
#include "shell/panic.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "log/log.h"

namespace tirvane_lib {

Panic::Panic(std::string message, std::source_location location)
    : std::runtime_error(std::move(message)), location_(location) {}

void panic(std::string message, std::source_location location) {
  throw Panic(std::move(message), location);
}

std::string panic_text(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const Panic& p) {
    // Panic is also a std::exception, so it must be caught first or its location would be lost.
    return fmt::format("PANIC: {} at {}:{}:{}", p.what(), p.location().file_name(),
                       p.location().line(), p.location().column());
  } catch (const std::exception& e) {
    return fmt::format("PANIC: {}", e.what());
  } catch (...) {
  }
  // Reached by a null pointer, which skips the rethrow, and by thrown values of foreign types.
  return "PANIC: Unknown panic";
}

void report_panic(std::exception_ptr error) noexcept {
  try {
    const std::string text = panic_text(error);
    if (logging::active()) logging::write(logging::Level::Error, "tirvane_lib", text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  } catch (...) {
    // Building the text can itself throw, for example when memory is short; this fallback
    // allocates nothing.
    std::fputs("PANIC: Unknown panic\n", stderr);
  }
}

void install_panic_hook() {
  std::set_terminate([] {
    report_panic(std::current_exception());
    // Leaves at once, without running static destructors or atexit handlers.
    std::_Exit(kPanicExitCode);
  });
}

}  // namespace tirvane_lib
