/*
 * Looks for the Flatpak marker file, once per process, and sets close-on-exec on sockets.
 */
#include "shell/helpers.h"

#include <fcntl.h>

#include <system_error>

namespace tirvane_lib::shell {

bool compute_is_packaged(const std::filesystem::path& root) {
  std::error_code ec;
  return std::filesystem::exists(root / ".flatpak-info", ec);
}

bool is_packaged() {
  static const bool packaged = compute_is_packaged("/");
  return packaged;
}

void set_listener_no_inherit(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  // F_SETFD replaces the whole flag set, so the flags just read go back with it; after a failed
  // read nothing is written.
  if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace tirvane_lib::shell
