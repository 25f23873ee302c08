/*
 * Turns rate-limit readings from two sources into one LlmUsageUpdate shape and emits them as the
 * llm-usage-update event. Claude's are pushed in: a status line body is parsed and, if it carries
 * limits, sent at once. Codex's are pulled: CodexWatch wakes on a timer, reads the ends of the
 * newest session logs on the blocking pool, takes the last usable token count, maps its windows to
 * session and weekly, and sends the result only when it differs from the previous one. Malformed
 * input yields no update and does not stop later readings.
 */
#include "commands/llm_usage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "lintel/global_hotkey.h"
#include "log/log.h"
#include "util/env_path.h"
#include "util/strict_json.h"

namespace tirvane_lib::commands {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::llm_usage";
// With the tail size below, one pass reads at most 8 times 256 KiB, or 2 MiB, however many or long
// the logs are.
constexpr std::size_t kKeptFiles = 8;
constexpr off_t kTailBytes = 256 * 1024;

Json window_json(const std::optional<UsageWindow>& w) {
  if (!w) return nullptr;
  return Json{{"used_percentage", w->used_percentage},
              {"resets_at", w->resets_at ? Json(*w->resets_at) : Json(nullptr)}};
}

// {used_percentage: number (required), resets_at: i64?}, null or missing as a whole: absent.
Result<std::optional<UsageWindow>> statusline_window(const json& limits, const char* key) {
  auto object = strict_json::opt_object(limits, key);
  if (!object) return fail(object.error());
  if (!*object) return std::nullopt;
  auto used = strict_json::opt_number(**object, "used_percentage");
  if (!used) return fail(used.error());
  if (!*used) return fail(fmt::format("field `{}.used_percentage` is missing", key));
  auto resets = strict_json::opt_i64(**object, "resets_at");
  if (!resets) return fail(resets.error());
  return UsageWindow{**used, *resets};
}

Result<std::optional<CodexRateLimitWindow>> codex_window(const json& limits, const char* key) {
  auto object = strict_json::opt_object(limits, key);
  if (!object) return fail(object.error());
  if (!*object) return std::nullopt;
  auto used = strict_json::opt_number(**object, "used_percent");
  if (!used || !*used) return fail("used_percent");
  auto in = strict_json::opt_i64(**object, "resets_in_seconds");
  auto at = strict_json::opt_i64(**object, "resets_at");
  auto minutes = strict_json::opt_number(**object, "window_minutes");
  if (!in || !at || !minutes) return fail("resets");
  return CodexRateLimitWindow{**used, *in, *at, *minutes};
}

// Invalid sequences become U+FFFD, one per offending byte.
std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const std::size_t len = c < 0x80             ? 1
                            : (c & 0xE0) == 0xC0 ? 2
                            : (c & 0xF0) == 0xE0 ? 3
                            : (c & 0xF8) == 0xF0 ? 4
                                                 : 0;
    // A failed sequence advances by one byte, so what follows is still tried: C3 41 becomes U+FFFD
    // and then A. A character cut off at the end of the input fails the length test and gives one
    // U+FFFD for each of its bytes.
    if (len && i + len <= bytes.size() && is_valid_utf8(bytes.substr(i, len))) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append("\uFFFD");
      ++i;
    }
  }
  return out;
}

struct Candidate {
  fs::path path;
  std::int64_t mtime_ns;
};

std::vector<Candidate> find_rollout_files(const fs::path& sessions) {
  std::vector<Candidate> found;
  std::set<std::pair<dev_t, ino_t>> visited;  // links may lead back up: walk each folder once
  std::vector<fs::path> stack{sessions};
  struct stat root {};
  if (::stat(sessions.c_str(), &root) == 0) visited.insert({root.st_dev, root.st_ino});
  while (!stack.empty()) {
    const fs::path folder = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const fs::path path = it->path();
      struct stat info {};
      // stat follows links, so a linked folder or log counts by its target, and a dangling link is
      // passed over.
      if (::stat(path.c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        if (visited.insert({info.st_dev, info.st_ino}).second) stack.push_back(path);
        continue;
      }
      const std::string name = path.filename().string();
      if (name.starts_with("rollout-") && name.ends_with(".jsonl") && is_valid_utf8(name)) {
        found.push_back(
            {path, std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec});
      }
    }
  }
  return found;
}

// No value when the file cannot be opened or measured; a read error part-way still returns the
// bytes read before it.
std::optional<std::string> read_tail(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    // A file of 1,000,000 bytes is read from offset 737,856; one shorter than the tail starts at
    // 0.
    off_t at = std::max<off_t>(0, info.st_size - kTailBytes);
    std::string bytes(std::size_t(info.st_size - at), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, at + off_t(done));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file shrank after fstat; the resize below drops the unfilled rest of the
      // buffer.
      if (n <= 0) break;
      done += std::size_t(n);
    }
    bytes.resize(done);
    text = std::move(bytes);
  }
  ::close(fd);
  return text;
}

}  // namespace

Json to_json(const LlmUsageUpdate& u) {
  Json out{{"provider", u.provider},
           {"session", window_json(u.session)},
           {"weekly", window_json(u.weekly)}};
  if (u.observed_at) out["observed_at"] = *u.observed_at;
  return out;
}

void emit_llm_usage(const shell::AppHandle& app, const LlmUsageUpdate& update) {
  app->emit("llm-usage-update", to_json(update));
}

Result<StatusLineReading> read_statusline_payload(std::string_view body) {
  auto parsed = strict_json::parse(body);
  if (!parsed) return fail(parsed.error());
  if (!parsed->is_object()) return fail("the payload is not a JSON object");
  auto limits = strict_json::opt_object(*parsed, "rate_limits");
  if (!limits) return fail(limits.error());
  StatusLineReading reading;
  if (!*limits) return reading;
  auto session = statusline_window(**limits, "five_hour");
  if (!session) return fail(session.error());
  auto weekly = statusline_window(**limits, "seven_day");
  if (!weekly) return fail(weekly.error());
  reading.has_rate_limits = true;
  reading.update = {"claude", *session, *weekly, std::nullopt};
  return reading;
}

void handle_claude_statusline(const shell::AppHandle& app, std::string_view body) {
  static std::once_flag first_statusline_logged;
  handle_claude_statusline(app, body, first_statusline_logged);
}

void handle_claude_statusline(const shell::AppHandle& app, std::string_view body,
                              std::once_flag& first) {
  auto reading = read_statusline_payload(body);
  if (!reading) {
    logging::warn(kTarget, "Usage Meter: statusLine payload didn't parse ({} bytes): {}",
                  body.size(), reading.error());
    return;
  }
  // A body that did not parse has already returned, so it does not use up the one-time message.
  std::call_once(first, [&] {
    logging::info(kTarget, "Usage Meter: first statusLine received this run (rate_limits {})",
                  reading->has_rate_limits ? "present" : "absent: API-key account or first turn");
  });
  if (reading->has_rate_limits) emit_llm_usage(app, reading->update);
}

std::int64_t unix_now() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return std::max<std::int64_t>(0, s);
}

UsageWindow usage_window_from_codex(const CodexRateLimitWindow& w, const UnixClock& now) {
  UsageWindow out{w.used_percent, w.resets_at};
  // An absolute reset time wins; otherwise the offset is added to now: 1000 plus 3600 gives 4600.
  if (!out.resets_at && w.resets_in_seconds) {
    std::int64_t sum = 0;
    // Garbage offsets saturate instead of overflowing.
    if (__builtin_add_overflow(now(), *w.resets_in_seconds, &sum)) {
      // A sum overflows only when both operands have the same sign, so the offset's sign tells
      // which end to clamp to.
      sum = *w.resets_in_seconds > 0 ? INT64_MAX : INT64_MIN;
    }
    out.resets_at = sum;
  }
  return out;
}

// Accepts a line only if it is an event_msg object whose payload is a token_count with rate
// limits; everything else, broken JSON included, gives no value, so that the caller tries the line
// before it.
std::optional<CodexRateLimits> codex_line_rate_limits(std::string_view line) {
  auto parsed = strict_json::parse(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto type = strict_json::opt_string(*parsed, "type");
  auto payload = strict_json::opt_object(*parsed, "payload");
  if (!type || !*type || !payload) return std::nullopt;
  if (**type != "event_msg" || !*payload) return std::nullopt;
  const json& p = **payload;
  auto kind = strict_json::opt_string(p, "type");
  auto limits = strict_json::opt_object(p, "rate_limits");
  if (!kind || !*kind || !limits) return std::nullopt;
  if (**kind != "token_count" || !*limits) return std::nullopt;
  auto limit_id = strict_json::opt_string(**limits, "limit_id");
  // A line without limit_id is accepted as the main limit; one that names another limit is
  // refused.
  if (!limit_id || (*limit_id && **limit_id != kCodexMainLimit)) return std::nullopt;
  auto primary = codex_window(**limits, "primary");
  auto secondary = codex_window(**limits, "secondary");
  // One window is enough, but a malformed one rejects the line even when the other is good.
  if (!primary || !secondary || (!*primary && !*secondary)) return std::nullopt;
  std::optional<std::int64_t> observed;
  if (auto stamp = strict_json::opt_string(*parsed, "timestamp"); stamp && *stamp) {
    // An unreadable stamp does not reject the line; the time stays empty and
    // read_codex_rate_limits fills in the file's.
    observed = parse_rfc3339(**stamp);
  }
  return CodexRateLimits{*primary, *secondary, observed};
}

// Gives seconds since the epoch in UTC, or no value when the text is malformed. The zone is
// required, and fractional seconds are dropped, not rounded.
std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  int y, mo, d, h, mi, sec, consumed = 0;
  const std::string s(text);
  // %n records how much was consumed; 19 is the full length of 2030-01-02T03:04:05, so shortened
  // fields such as 2030-1-2 are refused and substr(19) below cannot throw.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &consumed) != 6 ||
      consumed != 19) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(19);
  if (rest.starts_with('.')) {
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
  }
  std::int64_t offset = 0;
  if (rest == "Z" || rest == "z") {
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    int oh = 0, om = 0;
    if (std::sscanf(std::string(rest.substr(1)).c_str(), "%2d:%2d", &oh, &om) != 2) return std::nullopt;
    // Local time is UTC plus the offset, so it is subtracted at the end: 12:00:00+02:00 has offset
    // 7200 and becomes 10:00:00 UTC.
    offset = (rest[0] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  // Second 60 is allowed for leap seconds; timegm carries it into the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  return std::int64_t(::timegm(&tm)) - offset;
}

LlmUsageUpdate codex_update(const CodexRateLimits& limits, const UnixClock& now) {
  // Relative resets count from when the reading was made: observed at 1000 with 600 seconds left
  // resets at 1600, even if it is read at 5000.
  const std::int64_t base = limits.observed_at ? *limits.observed_at : now();
  const UnixClock at = [base] { return base; };
  const auto window = [&](const std::optional<CodexRateLimitWindow>& w) {
    return w ? std::optional(usage_window_from_codex(*w, at)) : std::nullopt;
  };
  enum Place { kSession, kWeekly };
  const auto place = [](const CodexRateLimitWindow& w, Place slot) {
    // A window of unknown length stays in its slot. Otherwise up to 1440 minutes is a session and
    // more is weekly: 300 goes to session, 10080 to weekly.
    if (!w.window_minutes) return slot;
    return *w.window_minutes <= 24 * 60 ? kSession : kWeekly;
  };
  LlmUsageUpdate update{"codex", window(limits.primary), window(limits.secondary), limits.observed_at};
  const auto& p = limits.primary;
  const auto& q = limits.secondary;
  // Two windows that claim one place keep their slots.
  const bool swap = p && q ? place(*p, kSession) == kWeekly && place(*q, kWeekly) == kSession
                    : p    ? place(*p, kSession) == kWeekly
                    : q    ? place(*q, kWeekly) == kSession
                           : false;
  // With a lone window the other side is empty, so the swap moves it: a primary of 10080 minutes
  // ends up as weekly with no session.
  if (swap) std::swap(update.session, update.weekly);
  return update;
}

std::optional<CodexRateLimits> read_codex_rate_limits(
    const fs::path& sessions, const std::function<void(const fs::path&)>& open_file) {
  auto candidates = find_rollout_files(sessions);
  // Newest first, so a hit in the first file ends the search; files of equal time keep the order
  // in which they were found.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.mtime_ns > b.mtime_ns; });
  if (candidates.size() > kKeptFiles) candidates.resize(kKeptFiles);
  for (const auto& candidate : candidates) {
    if (open_file) open_file(candidate.path);
    const auto bytes = read_tail(candidate.path);
    if (!bytes) continue;
    const std::string text = lossy_utf8(*bytes);
    std::size_t end = text.size();
    for (;;) {
      // Scans lines from the end, since the last usable one is wanted. For a, newline, b the first
      // round takes b from offset 2, then end becomes 1 and the next takes a. The test for end 0
      // keeps end - 1 from wrapping when the text is empty or starts with a newline.
      const std::size_t start = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
      const std::size_t from = start == std::string::npos ? 0 : start + 1;
      std::string_view line(text.data() + from, end - from);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (auto limits = codex_line_rate_limits(line)) {
        if (!limits->observed_at) limits->observed_at = candidate.mtime_ns / 1'000'000'000;
        return limits;
      }
      if (from == 0) break;
      end = from - 1;
    }
  }
  return std::nullopt;
}

namespace {

// One polling loop: pass hands the file work to the blocking pool, and schedule arms the timer for
// the next pass. Each pending task or timer wait holds a shared pointer, which keeps the object
// alive with no owner elsewhere, so it must be created through a shared_ptr.
struct CodexWatch : std::enable_shared_from_this<CodexWatch> {
  CodexWatch(shell::AppHandle app, fs::path sessions, CodexWatchConfig config)
      : app(std::move(app)),
        sessions(std::move(sessions)),
        config(std::move(config)),
        timer(this->app->runtime().io()) {}

  shell::AppHandle app;
  fs::path sessions;
  CodexWatchConfig config;
  boost::asio::steady_timer timer;
  std::optional<LlmUsageUpdate> last_sent;  // touched only by the pass in flight

  void pass() {
    std::error_code ec;
    // Switched on again, the meter hears the current reading once more.
    if (!config.enabled->load()) last_sent.reset();
    // The loop goes on while the meter is off or the folder is missing, so either can change later
    // without a restart.
    if (!config.enabled->load() || !fs::exists(sessions, ec)) return schedule();
    app->runtime().spawn_blocking([self = shared_from_this()] {
      try {
        if (auto limits = read_codex_rate_limits(self->sessions)) {
          auto update = codex_update(*limits, self->config.now);
          // Sent when it changes: an unchanged reading keeps its age on the page.
          if (update != self->last_sent) {
            emit_llm_usage(self->app, update);
            self->last_sent = std::move(update);
          }
        }
      } catch (const std::exception&) {
        // A failed pass is only that pass.
      }
      // Outside the try block, so a pass that threw a standard exception still arms the next one.
      self->schedule();
    });
  }

  // The next pass starts a full period after this one finished, so passes never overlap.
  void schedule() {
    timer.expires_after(config.period);
    timer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (!ec) self->pass();
    });
  }
};

}  // namespace

void watch_codex_usage(const shell::AppHandle& app, CodexWatchConfig config) {
  if (!config.enabled) config.enabled = &usage_meter_enabled;
  std::optional<fs::path> home = config.codex_home;
  // The configured folder comes first, then CODEX_HOME, then .codex in the home folder; with none
  // of them no watch starts.
  if (!home) home = env_path("CODEX_HOME");
  if (!home) {
    const auto profile = home_dir();
    if (!profile) return;
    home = *profile / ".codex";
  }
  auto watch = std::make_shared<CodexWatch>(app, *home / "sessions", std::move(config));
  boost::asio::post(app->runtime().io(), [watch] { watch->pass(); });
}

}  // namespace tirvane_lib::commands
