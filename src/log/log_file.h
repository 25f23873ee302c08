#pragma once
// The log file: one current file that grows to a size limit, and a few rotated files beside it.
#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log/log.h"
#include "util/result.h"

namespace tirvane_lib::logging {

// The UTC calendar fields of a time, shared by the line stamps and the rotated names.
struct UtcFields {
  int year;
  unsigned month, day, hour, minute, second;
};
UtcFields utc_fields(std::chrono::system_clock::time_point time);

struct RotatedFile {
  std::string stamp;  // YYYY-MM-DD_HH-MM-SS: fixed-width digits, so text order is time order
  unsigned sequence;  // 0 for the plain name, which comes before .1, .2, ...
  std::filesystem::path path;
};

// Writes each record with one write(2), so what is logged survives a crash of the process.
// Rotated files are named <stem>_YYYY-MM-DD_HH-MM-SS.log after the UTC time of the rotation;
// a second rotation within the same second gets .1, .2, ... before the extension.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  struct Settings {
    std::filesystem::path dir;
    std::string stem;
    std::uintmax_t max_bytes;
    unsigned keep_rotated;
    Clock clock;
  };

  // Opens or creates <dir>/<stem>.log, rotates it at once when it is already full and prunes
  // the rotated files. Fails only when the file cannot be opened; a rotation that fails leaves
  // the current file in use and is described in `notice`.
  static Result<std::shared_ptr<RotatingFileSink>> open(Settings settings, std::string& notice);
  ~RotatingFileSink() override;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  explicit RotatingFileSink(Settings settings);
  Result<void> open_current();
  void close_current();
  Result<void> rotate();
  Result<void> move_aside();
  std::vector<RotatedFile> list_rotated() const;  // oldest first
  void prune(unsigned keep);

  Settings settings_;
  std::filesystem::path current_;
  int fd_ = -1;
  std::uintmax_t size_ = 0;
};

}  // namespace tirvane_lib::logging
