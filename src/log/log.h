#pragma once
// The core's log: records with a level and a target (the module path of the code that logs).
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tirvane_lib::logging {

enum class Level : int { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

// Stamps records and names rotated files; tests put a fixed time in its place.
using Clock = std::function<std::chrono::system_clock::time_point()>;

struct Config {
  std::filesystem::path dir;              // the log folder; created when missing
  std::string file_stem = "tirvane";      // tirvane.log, tirvane_<utc>.log
  std::uintmax_t max_bytes = 1'000'000;
  unsigned keep_rotated = 3;
  Level level = Level::Info;
  bool to_stdout = true;
  Clock clock{};                          // empty: the system clock
};

// Opens (and if need be rotates) the log file; from then on records reach every output. Fails
// with a text naming the folder or file when either cannot be made or opened.
Result<void> init(const Config& config);
// Closes the file; later records are dropped. For tests and orderly exits.
void shutdown();
bool active();
bool enabled(Level level);

// The third output: every kept record, formatted as its line (without the line feed), with its
// level. Called on the logging thread; the receiver hands it on asynchronously. Records the
// receiver itself logs reach the other outputs only. An empty sink removes the receiver.
using PageSink = std::function<void(const std::string& line, Level level)>;
void set_page_sink(PageSink sink);

void write(Level level, std::string_view target, std::string_view message);

template <class... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> format,
         Args&&... args) {
  if (enabled(level)) write(level, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... a) {
  log(Level::Error, target, f, std::forward<Args>(a)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... a) {
  log(Level::Warn, target, f, std::forward<Args>(a)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... a) {
  log(Level::Info, target, f, std::forward<Args>(a)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... a) {
  log(Level::Debug, target, f, std::forward<Args>(a)...);
}

}  // namespace tirvane_lib::logging
