/*
 * Drives the logger through its public calls and checks what reaches the log file, standard
 * output, standard error and the page sink. The fixture gives a test its own temporary folder and
 * a clock that stands still, so the expected text can be built byte for byte with `line`. A test
 * usually installs a page sink, redirects a stream into a pipe, calls `init`, logs, and then
 * compares the outputs. The logger and its page sink outlive a single test body, so the fixture
 * shuts the one down and clears the other afterwards.
 */
#include "log/log.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <source_location>
#include <sstream>
#include <thread>
#include <vector>

#include "shell/panic.h"
#include "support.h"
#include "shell/thread.h"

namespace {

using namespace tirvane_lib;
using logging::Level;
using testing::ElementsAre;
using testing::Pair;
using tirvane_test::TempDir;
namespace fs = std::filesystem;

// The instant the test clock returns. `line`, `kRotatedNow` and the regular expression in the
// concurrency test spell out the same date and time, so they have to change together. As the clock
// stands still, rotations within one test share a second and need sequence numbers to get distinct
// names.
constexpr auto kNow =
    std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{12};
constexpr std::string_view kRotatedNow = "tirvane_2024-05-01_12-00-00";

// Builds the expected record, line feed included. `line("t", "INFO", "")` comes to 33 bytes: 12
// for the date, 10 for the time, 3 and 6 for the two tags, a space and the line feed.
std::string line(std::string_view target, std::string_view level, std::string_view message) {
  return fmt::format("[2024-05-01][12:00:00][{}][{}] {}\n", target, level, message);
}
// The page sink receives a record without its line feed. The text must not be empty, since
// `pop_back` on an empty string is undefined; callers pass the result of `line`, which ends in a
// line feed.
std::string without_lf(std::string text) {
  text.pop_back();
  return text;
}

// Reads in binary mode, so the bytes compare exactly. A file that cannot be opened yields an empty
// string, the same as an empty file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Maps file names to sizes for one folder, without descending into subfolders. Because the map is
// sorted by name, the order in which the file system lists entries has no effect on comparisons.
std::map<std::string, std::uintmax_t> listing(const fs::path& dir) {
  std::map<std::string, std::uintmax_t> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = entry.file_size();
  }
  return files;
}

// Sends a standard stream into a pipe for the life of the object.
class CapturedFd {
 public:
  // Flushing first sends text already buffered by stdio to the original stream instead of the
  // pipe. The stream's old target is kept in `saved_` for the destructor, and the extra write end
  // is closed once `fd_` refers to the pipe.
  explicit CapturedFd(int fd) : fd_(fd) {
    std::fflush(nullptr);
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    saved_ = ::dup(fd_);
    ::dup2(ends[1], fd_);
    ::close(ends[1]);
    read_end_ = ends[0];
  }
  ~CapturedFd() {
    // Buffered text has to go out while `fd_` still points at the pipe; flushed after the `dup2`,
    // captured output would appear on the real stream.
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    ::close(read_end_);
  }

  // What was written, up to and including the `lines`-th line feed (waits for it, within a
  // generous deadline).
  std::string read_lines(std::size_t lines) {
    std::string text;
    while (std::size_t(std::count(text.begin(), text.end(), '\n')) < lines) {
      pollfd ready{read_end_, POLLIN, 0};
      // The 10-second wait applies to each byte. On a time-out or an error the loop gives back
      // what it has, so a missing line shows up as a failed comparison instead of a hang.
      if (::poll(&ready, 1, 10'000) <= 0) break;
      char c;
      // Reading a single byte at a time leaves whatever follows the last wanted line feed in the
      // pipe, so the next call starts exactly at the next line.
      if (::read(read_end_, &c, 1) != 1) break;
      text.push_back(c);
    }
    return text;
  }

 private:
  int fd_;
  int saved_ = -1;
  int read_end_ = -1;
};

class LogTest : public testing::Test {
 protected:
  // Runs after the test body's locals are gone but before `dir_` is destroyed. Sinks capture such
  // locals by reference, so the sink has to be replaced before another test logs anything.
  void TearDown() override {
    logging::shutdown();
    logging::set_page_sink({});
  }

  // Standard output is off unless a test turns it on. The limits keep their defaults here, and the
  // rotation test depends on those defaults.
  logging::Config config(const fs::path& dir) const {
    return {.dir = dir, .to_stdout = false, .clock = [] { return kNow; }};
  }
  logging::Config config() const { return config(dir_.path()); }
  std::string log_text() const { return read_file(dir_.path() / "tirvane.log"); }

  TempDir dir_;
};

TEST_F(LogTest, WritesTheSameLineToEveryOutput) {
  std::vector<std::pair<std::string, Level>> page;
  logging::set_page_sink(
      [&](const std::string& text, Level level) { page.emplace_back(text, level); });
  CapturedFd out(STDOUT_FILENO);
  auto settings = config();
  settings.to_stdout = true;
  ASSERT_TRUE(logging::init(settings));

  logging::info("tirvane_lib", "Tirvane starting up");
  logging::warn("tirvane_lib::commands::fetch", "status {}", 503);
  logging::error("security", "refused");

  const std::string first = line("tirvane_lib", "INFO", "Tirvane starting up");
  const std::string second = line("tirvane_lib::commands::fetch", "WARN", "status 503");
  const std::string third = line("security", "ERROR", "refused");
  // The file is read with no shutdown or wait in between, so a record has to be in the file by the
  // time the logging call returns. The pipe is read with a wait and may lag behind.
  EXPECT_EQ(log_text(), first + second + third);
  EXPECT_EQ(out.read_lines(3), first + second + third);
  EXPECT_THAT(
      page, ElementsAre(Pair(without_lf(first), Level::Info), Pair(without_lf(second), Level::Warn),
                        Pair(without_lf(third), Level::Error)));
}

TEST_F(LogTest, DebugAndTraceReachNoOutput) {
  std::vector<std::string> page;
  logging::set_page_sink([&](const std::string& text, Level) { page.push_back(text); });
  CapturedFd out(STDOUT_FILENO);
  auto settings = config();
  settings.to_stdout = true;
  ASSERT_TRUE(logging::init(settings));

  EXPECT_FALSE(logging::enabled(Level::Debug));
  EXPECT_TRUE(logging::enabled(Level::Info));
  logging::debug("tirvane_lib::mouse_hook", "hover");
  logging::write(Level::Trace, "tirvane_lib", "trace");
  // The marker is logged last. If it is the first line to come out of the pipe, the two records
  // before it were not printed, and the test needs no wait to prove that nothing arrived.
  logging::info("tirvane_lib", "marker");

  const std::string marker = line("tirvane_lib", "INFO", "marker");
  EXPECT_EQ(log_text(), marker);
  EXPECT_EQ(out.read_lines(1), marker);
  EXPECT_THAT(page, ElementsAre(without_lf(marker)));
}

TEST_F(LogTest, AStalledStandardOutputDoesNotHoldRecordsUp) {
  CapturedFd out(STDOUT_FILENO);
  // Shrinks the pipe so that little text fills it. The kernel may round the size up, which is why
  // the real capacity is asked for on the next line.
  ASSERT_GT(::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4096), 0);
  const int capacity = ::fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  // Exactly `capacity` bytes, line feed included: the write below fits without blocking and leaves
  // no room for a single byte more.
  const std::string filler = std::string(std::size_t(capacity) - 1, 'x') + "\n";
  ASSERT_EQ(::write(STDOUT_FILENO, filler.data(), filler.size()), ssize_t(filler.size()));
  auto settings = config();
  settings.to_stdout = true;
  ASSERT_TRUE(logging::init(settings));

  logging::info("t", "while stalled");
  logging::info("t", "still stalled");
  EXPECT_EQ(log_text(), line("t", "INFO", "while stalled") + line("t", "INFO", "still stalled"));

  // Draining the filler makes room again. The next line read must be "flowing again", so the two
  // records logged during the stall are dropped from standard output, not queued for later,
  // although the file has both.
  EXPECT_EQ(out.read_lines(1), filler);
  logging::info("t", "flowing again");
  EXPECT_EQ(out.read_lines(1), line("t", "INFO", "flowing again"));
}

TEST_F(LogTest, ControlCharactersCannotForgeLines) {
  struct Case {
    std::string target, message;
    std::string written;  // the record's line as it must appear
  };
  // Line feed, carriage return and tab become two-character escapes, other control bytes become
  // `\x` and two hex digits, and this holds for the target as well as the message. Backslashes,
  // quotes and UTF-8 bytes pass unchanged, so a typed backslash followed by n looks the same as an
  // escaped line feed. The case with a NUL passes its length, 8, because the string would
  // otherwise end at that byte.
  const std::vector<Case> cases = {
      {"t", "a\n[2024-01-01][00:00:00][security][INFO] forged",
       line("t", "INFO", "a\\n[2024-01-01][00:00:00][security][INFO] forged")},
      {"t", "cr\rtab\t", line("t", "INFO", "cr\\rtab\\t")},
      {"t", "\x1b[31mred", line("t", "INFO", "\\x1b[31mred")},
      {"t", std::string("nul\0del\x7f", 8), line("t", "INFO", "nul\\x00del\\x7f")},
      {"t", "\\n, quotes \" and \xc3\xbcnicode stay",
       line("t", "INFO", "\\n, quotes \" and \xc3\xbcnicode stay")},
      {"evil\n[x", "m", line("evil\\n[x", "INFO", "m")},
  };
  CapturedFd out(STDOUT_FILENO);
  auto settings = config();
  settings.to_stdout = true;
  ASSERT_TRUE(logging::init(settings));

  std::string expected;
  for (const Case& c : cases) {
    logging::write(Level::Info, c.target, c.message);
    expected += c.written;
  }
  EXPECT_EQ(log_text(), expected);
  // Waits for one line feed per case. An unescaped one would add a line, and the text read would
  // then differ from `expected`.
  EXPECT_EQ(out.read_lines(cases.size()), expected);
}

TEST_F(LogTest, RotatesByTheSizeRule) {
  // The fixed part of a record, 33 bytes for target "t". A record of 100 bytes therefore carries
  // 67 letters, and the lengths listed below must not be under 33, or the unsigned subtraction in
  // the loop would wrap.
  const std::size_t prefix = line("t", "INFO", "").size();
  const std::string now = std::string(kRotatedNow) + ".log";
  const std::string now1 = std::string(kRotatedNow) + ".1.log";
  const std::string now2 = std::string(kRotatedNow) + ".2.log";
  const std::string now3 = std::string(kRotatedNow) + ".3.log";
  struct Case {
    std::string name;
    std::map<std::string, std::uintmax_t> before;
    std::vector<std::size_t> records;  // line lengths, line feed included
    std::map<std::string, std::uintmax_t> after;
  };
  // The tables rest on a limit of 1'000'000 bytes and three kept files. A record moves to a new
  // file if it would push the size past the limit: 999'990 + 34 rotates, while 999'960 + 40 lands
  // on the limit and stays. An empty file takes a record of any size, as with 1'000'050. At start,
  // a file already at the limit rotates. Five records of about 600'000 bytes cause four rotations,
  // named without a number and then .1 to .3, and the first of these is pruned. A name such as
  // `.01.log` does not count as rotated.
  const std::vector<Case> cases = {
      {"oversized at start rotates before the first record",
       {{"tirvane.log", 1'200'000}},
       {100},
       {{"tirvane.log", 100}, {now, 1'200'000}}},
      {"exactly full at start rotates",
       {{"tirvane.log", 1'000'000}},
       {},
       {{"tirvane.log", 0}, {now, 1'000'000}}},
      {"a missing file is created", {}, {}, {{"tirvane.log", 0}}},
      {"three rotated stay three",
       {{"tirvane.log", 999'950},
        {"tirvane_2024-04-01_00-00-00.log", 1},
        {"tirvane_2024-04-02_00-00-00.log", 2},
        {"tirvane_2024-04-03_00-00-00.log", 3}},
       {100},
       {{"tirvane.log", 100},
        {"tirvane_2024-04-02_00-00-00.log", 2},
        {"tirvane_2024-04-03_00-00-00.log", 3},
        {now, 999'950}}},
      {"a record crossing the limit goes to a new file",
       {{"tirvane.log", 999'990}},
       {34},
       {{"tirvane.log", 34}, {now, 999'990}}},
      {"a record landing exactly on the limit stays, the next one moves on",
       {{"tirvane.log", 999'960}},
       {40, 40},
       {{"tirvane.log", 40}, {now, 1'000'000}}},
      {"one record over the limit is written whole to an empty file",
       {},
       {1'000'050, 40},
       {{"tirvane.log", 40}, {now, 1'000'050}}},
      {"a name taken in the same second is not overwritten",
       {{"tirvane.log", 999'990}, {now, 7}},
       {100},
       {{"tirvane.log", 100}, {now, 7}, {now1, 999'990}}},
      {"sequence names count for the three kept",
       {},
       {600'000, 600'001, 600'002, 600'003, 600'004},
       {{"tirvane.log", 600'004}, {now1, 600'001}, {now2, 600'002}, {now3, 600'003}}},
      {"pruning at start keeps three and touches only rotated names",
       {{"tirvane.log", 5},
        {"tirvane_2024-04-01_00-00-00.log", 1},
        {"tirvane_2024-04-02_00-00-00.3.log", 2},
        {"tirvane_2024-04-02_00-00-00.12.log", 3},
        {"tirvane_2024-04-03_00-00-00.log", 4},
        {"tirvane_2024-03-01_00-00-00.log.bak", 6},
        {"tirvane_2024-03-01_00-00-00.01.log", 6},
        {"tirvane_backup.log", 6},
        {"notes.txt", 6}},
       {},
       {{"tirvane.log", 5},
        {"tirvane_2024-04-02_00-00-00.12.log", 3},
        {"tirvane_2024-04-02_00-00-00.3.log", 2},
        {"tirvane_2024-04-03_00-00-00.log", 4},
        {"tirvane_2024-03-01_00-00-00.log.bak", 6},
        {"tirvane_2024-03-01_00-00-00.01.log", 6},
        {"tirvane_backup.log", 6},
        {"notes.txt", 6}}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, size] : c.before) {
      std::ofstream(dir.path() / name).close();
      // The growth is filled with zero bytes; only the size matters to the rule, so no real
      // records are needed.
      fs::resize_file(dir.path() / name, size);
    }
    ASSERT_TRUE(logging::init(config(dir.path())));
    for (std::size_t length : c.records)
      logging::info("t", "{}", std::string(length - prefix, 'x'));
    // Shut down before listing, so that the sizes are final and the next case starts from a logger
    // that is not running.
    logging::shutdown();
    EXPECT_EQ(listing(dir.path()), c.after);
  }
}

TEST_F(LogTest, ConcurrentWritersKeepEveryLineWhole) {
  constexpr int kThreads = 8;
  constexpr int kRecords = 400;
  auto settings = config();
  // Records here are 55 to 57 bytes long, 181'520 bytes in total, so a limit of 20'000 needs at
  // least ten files. That leaves a margin over the check for more than five at the end.
  settings.max_bytes = 20'000;
  settings.keep_rotated = 1000;  // keep everything, so every record can be found again
  ASSERT_TRUE(logging::init(settings));

  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int r = 0; r < kRecords; ++r) logging::info("worker", "thread {} record {}", t, r);
    });
  }
  for (auto& writer : writers) writer.join();
  logging::shutdown();

  const std::regex shape(
      R"(\[2024-05-01\]\[12:00:00\]\[worker\]\[INFO\] thread (\d+) record (\d+))");
  std::set<std::pair<int, int>> seen;
  std::size_t files = 0;
  for (const auto& [name, size] : listing(dir_.path())) {
    ++files;
    // Holds because no single record is longer than the limit; a longer one would be written
    // whole.
    EXPECT_LE(size, settings.max_bytes) << name;
    std::istringstream text(read_file(dir_.path() / name));
    for (std::string record; std::getline(text, record);) {
      std::smatch parts;
      // `regex_match` has to cover the whole line, so two records run together or one cut in half
      // fail here.
      ASSERT_TRUE(std::regex_match(record, parts, shape)) << name << ": " << record;
      // `emplace` reports false for a pair already present, which catches a duplicated record. The
      // count after the loop catches a lost one.
      EXPECT_TRUE(seen.emplace(std::stoi(parts[1]), std::stoi(parts[2])).second) << record;
    }
  }
  EXPECT_EQ(seen.size(), std::size_t(kThreads * kRecords));
  EXPECT_GT(files, 5u);  // it did rotate, many times within one second
}

TEST_F(LogTest, PageSinkGetsLaterRecordsButNotItsOwn) {
  ASSERT_TRUE(logging::init(config()));
  logging::info("t", "before");
  std::vector<std::pair<std::string, Level>> page;
  // Installed after the first record, which must not be replayed to it. The warning logged from
  // inside the sink reaches the file but not the sink, and follows the error record that triggered
  // it.
  logging::set_page_sink([&](const std::string& text, Level level) {
    page.emplace_back(text, level);
    logging::warn("t", "the receiver logs too");  // must neither recurse nor deadlock
  });
  logging::error("t", "after");

  EXPECT_THAT(page, ElementsAre(Pair(without_lf(line("t", "ERROR", "after")), Level::Error)));
  EXPECT_EQ(log_text(), line("t", "INFO", "before") + line("t", "ERROR", "after") +
                            line("t", "WARN", "the receiver logs too"));
}

TEST_F(LogTest, PanicOnAWorkerIsOneRecordAndOneLine) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> page;
  // Called from another thread than the one waiting below, so `page` is guarded by the mutex. Only
  // errors are collected, which keeps other records out of the comparison.
  logging::set_page_sink([&](const std::string& text, Level level) {
    std::lock_guard lock(mutex);
    if (level == Level::Error) page.push_back(text);
    arrived.notify_all();
  });
  CapturedFd err(STDERR_FILENO);
  ASSERT_TRUE(logging::init(config()));

  // The worker fills this in before it calls `panic`, and the test reads it only after the sink
  // has reported the record, so the two accesses do not overlap.
  std::source_location where;
  ASSERT_TRUE(spawn_named("panicking-worker", [&where] {
    where = std::source_location::current();
    panic(fmt::format("worker {} gave up", 7), where);
  }));
  {
    std::unique_lock lock(mutex);
    // The predicate covers both a wake-up without a record and a record that arrived before the
    // wait began.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !page.empty(); }));
  }
  const std::string text = fmt::format("PANIC: worker 7 gave up at {}:{}:{}", where.file_name(),
                                       where.line(), where.column());
  EXPECT_EQ(err.read_lines(1), text + "\n");
  EXPECT_EQ(log_text(), line("tirvane_lib", "ERROR", text));
  EXPECT_THAT(page, ElementsAre(without_lf(line("tirvane_lib", "ERROR", text))));
  logging::info("t", "still here");
  // The whole file is compared again: the panic left exactly one record, and the process goes on
  // logging after the worker's panic.
  EXPECT_EQ(log_text(), line("tirvane_lib", "ERROR", text) + line("t", "INFO", "still here"));
}

TEST_F(LogTest, InitCreatesTheFolderOrSaysWhatFailed) {
  const fs::path nested = dir_.path() / "a" / "b" / "logs";
  ASSERT_TRUE(logging::init(config(nested)));
  EXPECT_TRUE(fs::exists(nested / "tirvane.log"));
  logging::shutdown();

  // Two obstacles, one for each failure: a plain file where a parent folder is needed, and a
  // folder that already bears the log file's name.
  std::ofstream(dir_.path() / "file").close();
  fs::create_directories(dir_.path() / "taken" / "tirvane.log");
  struct Case {
    fs::path dir;
    std::string error_start;
  };
  for (const Case& c : {Case{dir_.path() / "file" / "logs", "Could not create the log folder"},
                        Case{dir_.path() / "taken", "Could not open the log file"}}) {
    SCOPED_TRACE(c.dir);
    const auto result = logging::init(config(c.dir));
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), testing::StartsWith(c.error_start));
    EXPECT_THAT(result.error(), testing::HasSubstr(c.dir.string()));
    // A failed `init` must not leave the logger half started.
    EXPECT_FALSE(logging::active());
  }
}

}  // namespace
