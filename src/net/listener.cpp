/*
 * Adds close-on-exec to a descriptor lacking it.
 */
#include "net/listener.h"

#include <fcntl.h>

namespace tirvane_lib::net {

void set_listener_no_inherit(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  // F_SETFD replaces all flags, so a failed read skips it.
  if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace tirvane_lib::net
