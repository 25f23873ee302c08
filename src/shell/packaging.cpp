/*
 * Looks for the Flatpak marker file under a root and caches the answer for "/"; a failed lookup
 * counts as not packaged.
 */
#include "shell/packaging.h"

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

}  // namespace tirvane_lib::shell
