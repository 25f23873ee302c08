#include <sys/utsname.h>

#include "platform/linux/sysfs.h"
#include "platform/os_info.h"

namespace tirvane_lib::platform {

OsRelease read_os_release(const std::filesystem::path& root) {
  auto text = linux_fs::read_attr(root / "etc" / "os-release", 64 * 1024);
  if (!text) text = linux_fs::read_attr(root / "usr" / "lib" / "os-release", 64 * 1024);
  OsRelease release = parse_os_release(text.value_or(""));
  utsname name{};
  if (::uname(&name) == 0) release.kernel = name.release;
  return release;
}

}  // namespace tirvane_lib::platform
