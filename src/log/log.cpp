// One spdlog logger with three sinks: standard output, the rotating file and the pages.
#include "log/log.h"

#include <limits.h>
#include <poll.h>
#include <spdlog/logger.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "log/log_file.h"

namespace tirvane_lib::logging {
namespace {

using spdlog::details::log_msg;

constexpr int kOff = int(Level::Error) + 1;

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace:
      return spdlog::level::trace;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
  }
  return spdlog::level::err;
}

Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return Level::Trace;
    case spdlog::level::debug:
      return Level::Debug;
    case spdlog::level::info:
      return Level::Info;
    case spdlog::level::warn:
      return Level::Warn;
    default:
      return Level::Error;
  }
}

std::string_view level_text(spdlog::level::level_enum level) {
  switch (from_spdlog(level)) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  return "ERROR";
}

void append(spdlog::memory_buf_t& out, std::string_view text) {
  out.append(text.data(), text.data() + text.size());
}

// One record is one line: a line feed or a terminal escape in outside text must not be able to
// forge a record or repaint the terminal. Backslashes stay as they are, for readable paths and
// patterns; the escapes only have to keep lines apart, not be reversible.
void append_escaped(spdlog::memory_buf_t& out, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != 0x7f) continue;
    append(out, text.substr(plain, i - plain));
    switch (c) {
      case '\n':
        append(out, "\\n");
        break;
      case '\r':
        append(out, "\\r");
        break;
      case '\t':
        append(out, "\\t");
        break;
      default:
        fmt::format_to(std::back_inserter(out), "\\x{:02x}", c);
    }
    plain = i + 1;
  }
  append(out, text.substr(plain));
}

// [YYYY-MM-DD][hh:mm:ss][target][LEVEL] message, in UTC. The record's target travels in the
// logger-name field of spdlog's record.
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const log_msg& msg, spdlog::memory_buf_t& out) override {
    const auto second = std::chrono::floor<std::chrono::seconds>(msg.time);
    if (second != stamp_second_ || stamp_.size() == 0) {
      const UtcFields t = utc_fields(second);
      stamp_.clear();
      fmt::format_to(std::back_inserter(stamp_), "[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}]", t.year,
                     t.month, t.day, t.hour, t.minute, t.second);
      stamp_second_ = second;
    }
    out.append(stamp_.data(), stamp_.data() + stamp_.size());
    out.push_back('[');
    append_escaped(out, {msg.logger_name.data(), msg.logger_name.size()});
    append(out, "][");
    append(out, level_text(msg.level));
    append(out, "] ");
    append_escaped(out, {msg.payload.data(), msg.payload.size()});
    out.push_back('\n');
  }
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineFormatter>();
  }

 private:
  // Formatting the date is most of the cost of a line, and records come in bursts.
  std::chrono::sys_seconds stamp_second_{};
  fmt::basic_memory_buffer<char, 32> stamp_;
};

// Standard output may be a pipe that nobody drains or a terminal on hold. A record waits for
// it once, briefly; after that a stalled output is skipped until it takes writes again.
class StdoutSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const log_msg& msg) override {
    if (broken_) return;
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    std::string_view rest(line.data(), line.size());
    while (!rest.empty()) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      const int ready = ::poll(&out, 1, stalled_ ? 0 : kPatienceMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        stalled_ = true;
        return;
      }
      if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        broken_ = true;
        return;
      }
      stalled_ = false;
      // Up to PIPE_BUF fits a pipe that reported room, so the write itself does not block.
      const ssize_t n =
          ::write(STDOUT_FILENO, rest.data(), std::min<std::size_t>(rest.size(), PIPE_BUF));
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) {
        broken_ = true;
        return;
      }
      rest.remove_prefix(std::size_t(n));
    }
  }
  void flush_() override {}

 private:
  static constexpr int kPatienceMs = 100;
  bool stalled_ = false;
  bool broken_ = false;
};

// The receiver lives apart from the logger, so it can be set before or after init.
std::atomic<std::shared_ptr<const PageSink>> g_page_sink;
thread_local bool t_in_page_sink = false;

class PageOutput final : public spdlog::sinks::sink {
 public:
  void log(const log_msg& msg) override {
    if (t_in_page_sink) return;  // the receiver logged; passing that on would recurse
    const std::shared_ptr<const PageSink> receiver = g_page_sink.load();
    if (!receiver) return;
    spdlog::memory_buf_t line;
    {
      std::lock_guard lock(mutex_);
      formatter_.format(msg, line);
    }
    const std::string text(line.data(), line.size() - 1);  // without the line feed
    struct Guard {
      Guard() { t_in_page_sink = true; }
      ~Guard() { t_in_page_sink = false; }
    } guard;
    (*receiver)(text, from_spdlog(msg.level));
  }
  void flush() override {}
  void set_pattern(const std::string&) override {}  // the line format is fixed
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  std::mutex mutex_;
  LineFormatter formatter_;
};

// spdlog's logger carries one name; this one sends each record under its own target.
class TargetLogger final : public spdlog::logger {
 public:
  TargetLogger(std::vector<spdlog::sink_ptr> sinks, Clock clock)
      : spdlog::logger("tirvane", sinks.begin(), sinks.end()), clock_(std::move(clock)) {}

  void write(Level level, std::string_view target, std::string_view message) {
    const auto spd_level = to_spdlog(level);
    const log_msg record(clock_(), {}, {target.data(), target.size()}, spd_level,
                         {message.data(), message.size()});
    log_it_(record, should_log(spd_level), tracer_.enabled());
  }

 private:
  Clock clock_;
};

std::atomic<std::shared_ptr<TargetLogger>> g_logger;
std::atomic<int> g_min_level{kOff};
std::mutex g_init_mutex;  // init and shutdown, not records

}  // namespace

Result<void> init(const Config& config) {
  std::lock_guard lock(g_init_mutex);
  std::error_code ec;
  std::filesystem::create_directories(config.dir, ec);
  if (ec) {
    return fail(
        fmt::format("Could not create the log folder {}: {}", config.dir.string(), ec.message()));
  }
  Clock clock =
      config.clock ? config.clock : Clock([] { return std::chrono::system_clock::now(); });

  std::string notice;
  auto file = RotatingFileSink::open(
      {config.dir, config.file_stem, config.max_bytes, config.keep_rotated, clock}, notice);
  if (!file) return fail(file.error());

  std::vector<spdlog::sink_ptr> sinks;
  if (config.to_stdout) sinks.push_back(std::make_shared<StdoutSink>());
  sinks.push_back(*file);
  sinks.push_back(std::make_shared<PageOutput>());
  for (auto& sink : sinks) sink->set_formatter(std::make_unique<LineFormatter>());

  auto logger = std::make_shared<TargetLogger>(std::move(sinks), std::move(clock));
  logger->set_level(to_spdlog(config.level));
  g_logger.store(std::move(logger));
  g_min_level = int(config.level);
  if (!notice.empty()) warn("tirvane_lib::logging", "{}", notice);
  return {};
}

void shutdown() {
  std::lock_guard lock(g_init_mutex);
  g_min_level = kOff;
  // A record in flight keeps the logger alive; the file closes when the last one is done.
  g_logger.store(nullptr);
}

bool active() { return g_min_level.load(std::memory_order_relaxed) != kOff; }

bool enabled(Level level) { return int(level) >= g_min_level.load(std::memory_order_relaxed); }

void set_page_sink(PageSink sink) {
  g_page_sink.store(sink ? std::make_shared<const PageSink>(std::move(sink)) : nullptr);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  if (const auto logger = g_logger.load()) logger->write(level, target, message);
}

}  // namespace tirvane_lib::logging
