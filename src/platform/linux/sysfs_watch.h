#pragma once
// Whether anything under a few sysfs folders may have changed since the last look, so that a
// reading can be kept until then: inotify for writes to the files (ours, the login manager's, a
// test's), the kernel's uevents for the hardware's own changes. No thread: the descriptors are
// drained, without waiting, at each look.
#include <filesystem>
#include <string>

namespace tirvane_lib::platform::linux_fs {

class SysfsChanges {
 public:
  // `uevent_subsystem`: the kernel's change notices of that subsystem count too; empty for a
  // tree that is not the machine's own.
  explicit SysfsChanges(std::string uevent_subsystem = {});
  ~SysfsChanges();
  SysfsChanges(const SysfsChanges&) = delete;
  SysfsChanges& operator=(const SysfsChanges&) = delete;

  // A folder whose entries, or whose entries' contents, matter. False when it cannot be
  // watched; until the next `forget`, every look then says "changed".
  bool watch(const std::filesystem::path& folder);
  // Drops every folder (before watching the ones that matter now).
  void forget();
  // True when something came since the last look; the first look is true.
  bool changed();

 private:
  int inotify_ = -1;
  int uevents_ = -1;
  std::string subsystem_;
  bool blind_ = true;
};

}  // namespace tirvane_lib::platform::linux_fs
