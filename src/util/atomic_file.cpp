#include "util/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/std.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "util/strict_json.h"

namespace tirvane_lib {
namespace fs = std::filesystem;
namespace {

// Closes on every path out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The file a chain of symlinks ends at; a dangling or looping chain keeps the last good name.
fs::path follow_links(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) return path;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

}  // namespace

std::string os_error_text(int error) {
  return fmt::format("{} (os error {})", std::strerror(error), error);
}

namespace {

// The common core: the bytes into `tmp` (mode and owner set before any byte lands, so a
// secret is never readable by others), flushed, renamed over `target`, the folder flushed.
// Every failure removes the temporary file.
Result<void> write_through(const fs::path& tmp, const fs::path& target,
                           const fs::path& shown_target, std::string_view bytes, mode_t mode,
                           const struct stat* owner) {
  const auto write_failed = [&](int error) {
    return fail(fmt::format("Failed to write {}: {}", tmp.string(), os_error_text(error)));
  };
  // What a killed write left behind is no part of this one; O_EXCL then makes the file ours.
  (void)::unlink(tmp.c_str());
  Fd out{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
  if (out.fd < 0) return write_failed(errno);
  // From here every way out but the rename removes the temporary file.
  struct Discard {
    const fs::path& path;
    bool armed = true;
    ~Discard() {
      if (armed) (void)::unlink(path.c_str());
    }
  } discard{tmp};
  if (::fchmod(out.fd, mode) != 0) return write_failed(errno);
  if (owner && (owner->st_uid != ::getuid() || owner->st_gid != ::getgid())) {
    (void)::fchown(out.fd, owner->st_uid, owner->st_gid);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return write_failed(errno);
    done += std::size_t(n);
  }
  if (::fsync(out.fd) != 0) return write_failed(errno);
  const int fd = std::exchange(out.fd, -1);
  if (::close(fd) != 0 && errno != EINTR) return write_failed(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    return fail(
        fmt::format("Failed to replace {}: {}", shown_target.string(), os_error_text(error)));
  }
  discard.armed = false;
  // The rename itself must survive a power loss too.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}; dir.fd >= 0) {
    (void)::fsync(dir.fd);
  }
  return {};
}

}  // namespace

Result<void> write_file_atomically(const fs::path& target_path, std::string_view bytes) {
  const fs::path target = follow_links(target_path);
  fs::path tmp = target;
  tmp += ".tirvane-tmp";
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  return write_through(tmp, target, target_path, bytes, exists ? existing.st_mode & 07777 : 0600,
                       exists ? &existing : nullptr);
}

Result<void> write_private_file(const fs::path& tmp, const fs::path& target,
                                std::string_view bytes) {
  return write_through(tmp, target, target, bytes, 0600, nullptr);
}

namespace {

// The settings form, written by hand: the library's writer knows no number kept as text.
class SettingsWriter {
 public:
  bool write(const Json& value, std::size_t depth) {
    if (depth > strict_json::kMaxDepth) return fault("nested too deep");
    if (value.is_object() || value.is_array()) return write_container(value, depth);
    if (value.is_binary()) {
      const auto number = strict_json::number_text(value);
      if (!number) return fault("a byte string has no JSON form");
      out += *number;
      return true;
    }
    // Strings, numbers, booleans and null in the library's standard form.
    out += value.dump(-1, ' ', false, Json::error_handler_t::strict);
    return true;
  }

  std::string out;
  std::string error;

 private:
  bool fault(std::string why) {
    error = std::move(why);
    return false;
  }

  bool write_container(const Json& value, std::size_t depth) {
    const bool object = value.is_object();
    if (value.empty()) {
      out += object ? "{}" : "[]";
      return true;
    }
    const std::string indent(2 * (depth + 1), ' ');
    out += object ? "{\n" : "[\n";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (!first) out += ",\n";
      first = false;
      out += indent;
      if (object) {
        out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::strict);
        out += ": ";
      }
      if (!write(*it, depth + 1)) return false;
    }
    out += '\n';
    out.append(2 * depth, ' ');
    out += object ? '}' : ']';
    return true;
  }
};

}  // namespace

Result<std::string> settings_text(const Json& value) {
  SettingsWriter writer;
  try {
    if (!writer.write(value, 0)) return fail(std::move(writer.error));
  } catch (const Json::exception& e) {
    return fail(e.what());
  }
  return std::move(writer.out);
}

Result<void> write_json_atomically(const fs::path& path, const Json& value) {
  auto text = settings_text(value);
  if (!text) return fail(fmt::format("Failed to serialize settings: {}", text.error()));
  return write_file_atomically(path, *text);
}

}  // namespace tirvane_lib
