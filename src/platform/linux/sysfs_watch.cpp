/*
 * Gathers change notices from two non-blocking descriptors, inotify for the watched folders and a
 * netlink socket for uevents, and boils them down to one yes or no in changed(). While blind_ is
 * set the answer is yes; it starts set, a failed watch() sets it again, and only forget() can
 * clear it. So a round of use is forget(), then watch() for each folder, then changed().
 */
#include "platform/linux/sysfs_watch.h"

#include <linux/netlink.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace tirvane_lib::platform::linux_fs {
namespace {

// IN_ONLYDIR makes the watch fail on a path that is not a folder, so watch() then returns false.
constexpr std::uint32_t kMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE_SELF | IN_ONLYDIR;

// The kernel's broadcast of device changes; any user may listen.
int open_uevents() {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  // A bit mask of multicast groups; the lowest bit is the group the kernel itself sends to.
  address.nl_groups = 1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// "ACTION@DEVPATH\0KEY=VALUE\0...": ours when a SUBSYSTEM line names the subsystem.
bool names_subsystem(std::string_view message, std::string_view subsystem) {
  const std::string key = "SUBSYSTEM=" + std::string(subsystem);
  for (std::size_t at = 0; at < message.size();) {
    const auto end = message.find('\0', at);
    const auto line = message.substr(at, end == std::string_view::npos ? end : end - at);
    // Whole lines are compared, so for "usb" the line "SUBSYSTEM=usb" matches and
    // "SUBSYSTEM=usbmisc" does not.
    if (line == key) return true;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

}  // namespace

SysfsChanges::SysfsChanges(std::string uevent_subsystem) : subsystem_(std::move(uevent_subsystem)) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (!subsystem_.empty()) uevents_ = open_uevents();
}

SysfsChanges::~SysfsChanges() {
  if (inotify_ >= 0) ::close(inotify_);
  if (uevents_ >= 0) ::close(uevents_);
}

bool SysfsChanges::watch(const std::filesystem::path& folder) {
  if (inotify_ < 0 || inotify_add_watch(inotify_, folder.c_str(), kMask) < 0) {
    blind_ = true;
    return false;
  }
  return true;
}

void SysfsChanges::forget() {
  // A fresh descriptor drops every watch at once.
  if (inotify_ >= 0) ::close(inotify_);
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  blind_ = inotify_ < 0;
}

bool SysfsChanges::changed() {
  bool changed = blind_;
  alignas(inotify_event) char buffer[4096];
  // What the events say is not looked at, since each one counts. Reading until the queue is empty
  // keeps old notices from counting again at the next look.
  if (inotify_ >= 0) {
    while (::read(inotify_, buffer, sizeof buffer) > 0) changed = true;
  }
  if (uevents_ >= 0) {
    for (;;) {
      const auto got = ::recv(uevents_, buffer, sizeof buffer, 0);
      if (got < 0) {
        if (errno == ENOBUFS) changed = true;  // some were lost: any of them may be ours
        // The socket still works after these two errors, so draining goes on. EAGAIN, the usual
        // way out, means the queue is empty.
        if (errno == EINTR || errno == ENOBUFS) continue;
        break;
      }
      if (names_subsystem({buffer, static_cast<std::size_t>(got)}, subsystem_)) changed = true;
    }
  }
  return changed;
}

}  // namespace tirvane_lib::platform::linux_fs
