#include "util/atomic_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/std.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
// A failed rename removes the temporary file.
Result<void> write_through(const fs::path& tmp, const fs::path& target,
                           const fs::path& shown_target, std::string_view bytes, mode_t mode,
                           const struct stat* owner) {
  const auto write_failed = [&](int error) {
    return fail(fmt::format("Failed to write {}: {}", tmp.string(), os_error_text(error)));
  };
  {
    Fd out{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (out.fd < 0) return write_failed(errno);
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
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(tmp.c_str());
    return fail(
        fmt::format("Failed to replace {}: {}", shown_target.string(), os_error_text(error)));
  }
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

std::string settings_text(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
}

Result<void> write_json_atomically(const fs::path& path, const nlohmann::json& value) {
  std::string text;
  try {
    text = settings_text(value);
  } catch (const nlohmann::json::exception& e) {
    return fail(fmt::format("Failed to serialize settings: {}", e.what()));
  }
  return write_file_atomically(path, text);
}

}  // namespace tirvane_lib
