/*
 * Keeps a log in one open file and moves it aside under a timestamped name when the next record
 * would push it past the byte limit. open() builds the sink; after that sink_it_() formats each
 * record, rotates if needed and writes. rotate() closes the file, thins out the old ones, renames
 * or deletes the current one and opens it anew. Rotated files are found again by parsing the names
 * in the folder, so rotated_name() and parse_rotated() must change together. fd_ and size_
 * describe the current file, and a negative fd_ means that none is open.
 */
#include "log/log_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

namespace tirvane_lib::logging {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kExtension = ".log";
// A 0 stands for any digit and other characters for themselves. stamp_text() must keep to this
// shape, or its files would no longer be recognised.
constexpr std::string_view kStampMask = "0000-00-00_00-00-00";
// Bounds the search for a free name in a folder crowded with look-alikes.
constexpr unsigned kMaxSequence = 1000;

std::string errno_text(int error) { return std::generic_category().message(error); }

std::string stamp_text(const UtcFields& t) {
  return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
}

std::string rotated_name(std::string_view stem, const std::string& stamp, unsigned sequence) {
  std::string name = fmt::format("{}_{}", stem, stamp);
  if (sequence > 0) name += fmt::format(".{}", sequence);
  name += kExtension;
  return name;
}

// Checks the shape and not the calendar, so 2024-99-99_99-99-99 passes.
bool is_stamp(std::string_view text) {
  if (text.size() != kStampMask.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool ok =
        kStampMask[i] == '0' ? text[i] >= '0' && text[i] <= '9' : text[i] == kStampMask[i];
    if (!ok) return false;
  }
  return true;
}

// Pruning deletes files, so it recognises exactly the names rotation makes and nothing else:
// <stem>_<stamp>.log and <stem>_<stamp>.<n>.log with n a positive number without leading zeros.
std::optional<RotatedFile> parse_rotated(std::string_view stem, std::string_view name) {
  if (!name.starts_with(stem)) return std::nullopt;
  name.remove_prefix(stem.size());
  // With the stem app, app_... goes on and app2_... stops here, so a log whose stem merely begins
  // the same is left alone.
  if (!name.starts_with('_') || !name.ends_with(kExtension)) return std::nullopt;
  name.remove_prefix(1);
  name.remove_suffix(kExtension.size());
  if (name.size() < kStampMask.size() || !is_stamp(name.substr(0, kStampMask.size()))) {
    return std::nullopt;
  }
  RotatedFile file{std::string(name.substr(0, kStampMask.size())), 0, {}};
  std::string_view rest = name.substr(kStampMask.size());
  if (rest.empty()) return file;
  // A dot and at most nine digits: the largest number, 999999999, fits an unsigned with room for
  // the additions in move_aside(). A leading zero is refused because the plain name already stands
  // for 0.
  if (rest.size() < 2 || rest.size() > 10 || rest[0] != '.' || rest[1] == '0') return std::nullopt;
  rest.remove_prefix(1);
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), file.sequence);
  // from_chars stops at the first non-digit, so .12x parses as 12 and is refused for its leftover
  // x.
  if (error != std::errc{} || end != rest.data() + rest.size()) return std::nullopt;
  return file;
}

// Returns 0 or the errno; never replaces `to`.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  // The kernel checks and renames in one step, so no file can appear at the target in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system lacks the flag. Only this process writes the folder (one instance per
  // user), so checking first is enough there.
  std::error_code ec;
  // Looks at the link itself, so even a dangling symbolic link counts as a taken name.
  if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

UtcFields utc_fields(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the past even before 1970: half a second before the epoch becomes
  // 23:59:59 of the previous day.
  const auto second = floor<seconds>(time);
  const auto day = floor<days>(second);
  const year_month_day date{day};
  const hh_mm_ss clock{second - day};
  return {int(date.year()),
          unsigned(date.month()),
          unsigned(date.day()),
          unsigned(clock.hours().count()),
          unsigned(clock.minutes().count()),
          unsigned(clock.seconds().count())};
}

RotatingFileSink::RotatingFileSink(Settings settings)
    : settings_(std::move(settings)),
      current_(settings_.dir / (settings_.stem + std::string(kExtension))) {}

RotatingFileSink::~RotatingFileSink() { close_current(); }

Result<std::shared_ptr<RotatingFileSink>> RotatingFileSink::open(Settings settings,
                                                                 std::string& notice) {
  std::shared_ptr<RotatingFileSink> sink(new RotatingFileSink(std::move(settings)));
  if (auto opened = sink->open_current(); !opened) return fail(opened.error());
  if (sink->size_ >= sink->settings_.max_bytes) {
    if (auto rotated = sink->rotate(); !rotated) {
      // A closed file here means that reopening failed, which leaves nowhere to write. With the
      // file open, the failure is only reported in the notice.
      if (sink->fd_ < 0) return fail(rotated.error());
      notice = rotated.error();
    }
  }
  // Runs even without a rotation, so a lowered keep_rotated takes effect at the next start.
  sink->prune(sink->settings_.keep_rotated);
  return sink;
}

Result<void> RotatingFileSink::open_current() {
  fd_ = ::open(current_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    return fail(
        fmt::format("Could not open the log file {}: {}", current_.string(), errno_text(errno)));
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    // Saved first, because closing the descriptor may overwrite errno.
    const int error = errno;
    close_current();
    return fail(
        fmt::format("Could not read the log file {}: {}", current_.string(), errno_text(error)));
  }
  // Bytes from earlier runs count towards the limit too.
  size_ = std::uintmax_t(info.st_size);
  return {};
}

void RotatingFileSink::close_current() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second call harmless and tells sink_it_() to reopen the file.
  fd_ = -1;
}

Result<void> RotatingFileSink::rotate() {
  close_current();
  const unsigned keep = settings_.keep_rotated;
  // Leaves room for the file about to be added: with keep at 3, two stay and the rename makes
  // three. Zero is handled apart because 0 - 1 would wrap to a huge count and prune nothing.
  prune(keep > 0 ? keep - 1 : 0);
  Result<void> moved = move_aside();
  // After a failed rename this reopens the full file, so records still have a place to go.
  if (auto opened = open_current(); !opened) return opened;
  return moved;
}

Result<void> RotatingFileSink::move_aside() {
  if (settings_.keep_rotated == 0) {
    // With nothing to keep, the file is deleted and rotate() creates an empty one. A file that is
    // already gone counts as success.
    if (::unlink(current_.c_str()) == 0 || errno == ENOENT) return {};
    return fail(
        fmt::format("Could not empty the log file {}: {}", current_.string(), errno_text(errno)));
  }
  const UtcFields now = utc_fields(settings_.clock());
  // After every file of this second, even when pruning freed an earlier name: the newest file
  // must sort last, or the next pruning would take it first.
  const std::string stamp = stamp_text(now);
  // If only .2 is left of this second, the search starts at .3 although the plain name and .1 are
  // free.
  unsigned first = 0;
  for (const RotatedFile& file : list_rotated()) {
    if (file.stamp == stamp) first = std::max(first, file.sequence + 1);
  }
  // A name can be taken even past the highest listed number, since list_rotated() skips
  // directories and links. Only that case tries the next number; other errors end the search.
  for (unsigned sequence = first; sequence <= first + kMaxSequence; ++sequence) {
    const fs::path target = settings_.dir / rotated_name(settings_.stem, stamp, sequence);
    const int error = rename_no_replace(current_, target);
    if (error == 0) return {};
    if (error != EEXIST) {
      return fail(fmt::format("Could not rotate the log file {} to {}: {}", current_.string(),
                              target.filename().string(), errno_text(error)));
    }
  }
  return fail(fmt::format("Could not rotate the log file {}: every name for this second is taken",
                          current_.string()));
}

std::vector<RotatedFile> RotatingFileSink::list_rotated() const {
  std::vector<RotatedFile> rotated;
  std::error_code ec;
  // The error_code overloads keep a folder that cannot be read from throwing; the list then ends
  // early or stays empty.
  for (fs::directory_iterator it(settings_.dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_error;
    // Does not follow links, so a symbolic link with a matching name is neither counted nor
    // pruned.
    if (it->symlink_status(type_error).type() != fs::file_type::regular) continue;
    if (auto file = parse_rotated(settings_.stem, it->path().filename().native())) {
      file->path = it->path();
      rotated.push_back(std::move(*file));
    }
  }
  std::sort(rotated.begin(), rotated.end(), [](const RotatedFile& a, const RotatedFile& b) {
    return std::tie(a.stamp, a.sequence) < std::tie(b.stamp, b.sequence);
  });
  return rotated;
}

void RotatingFileSink::prune(unsigned keep) {
  const std::vector<RotatedFile> rotated = list_rotated();
  std::error_code ec;
  // Deletes from the oldest end: of 5 files with keep at 3, indexes 0 and 1 go. Adding keep to i
  // avoids the wrap that size - keep would have with fewer files than keep. Removal errors are
  // ignored.
  for (std::size_t i = 0; i + keep < rotated.size(); ++i) fs::remove(rotated[i].path, ec);
}

// base_sink calls this with its mutex held, which is what guards fd_ and size_.
void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);

  if (fd_ < 0) {  // an earlier rotation could not reopen the file; try again with each record
    if (auto opened = open_current(); !opened) throw spdlog::spdlog_ex(opened.error());
  }
  std::string trouble;
  // With a limit of 100 and 90 bytes written, a record of 10 still fits and one of 11 rotates
  // first. A record longer than the limit goes whole into an empty file, since rotating could not
  // make it fit.
  if (size_ > 0 && size_ + line.size() > settings_.max_bytes) {
    if (auto rotated = rotate(); !rotated) {
      if (fd_ < 0) throw spdlog::spdlog_ex(rotated.error());
      // Held back until the record is written to the file that is still open.
      trouble = rotated.error();
    }
  }

  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw spdlog::spdlog_ex(fmt::format("Could not write to the log file {}: {}",
                                          current_.string(), errno_text(errno)));
    }
    data += n;
    left -= std::size_t(n);
    // Counted per write, so the size stays right when a later part of the record fails.
    size_ += std::uintmax_t(n);
  }
  // The record is in the file; the failed rotation is still worth telling.
  if (!trouble.empty()) throw spdlog::spdlog_ex(trouble);
}

}  // namespace tirvane_lib::logging
