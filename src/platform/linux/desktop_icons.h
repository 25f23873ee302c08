#pragma once
// Desktop entries by id: starting the app, and its icon: the entry's Icon key, looked up in the
// hicolor theme and the pixmaps of the XDG data folders, read and decoded within caps.
#include <gio/gdesktopappinfo.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_icons.h"
#include "platform/notifications.h"

namespace tirvane_lib::platform::linux_icons {

inline constexpr std::size_t kIconFileCap = 4 * 1024 * 1024;
inline constexpr std::uint64_t kIconPixelCap = 1024 * 1024;

// $XDG_DATA_HOME, then $XDG_DATA_DIRS, with their documented defaults.
std::vector<std::filesystem::path> xdg_data_dirs();
// The first PNG for `name` (a themed name or an absolute path), nearest above 64 px first.
std::optional<std::filesystem::path> find_icon_file(
    std::string_view name, const std::vector<std::filesystem::path>& data_dirs);
// Decoded by its signature as it is. Refuses a picture over kIconPixelCap before decoding it.
std::optional<util::RgbaImage> decode_capped(std::string_view bytes);
// decode_capped, then shrunk to fit into 64 x 64.
std::optional<util::RgbaImage> decode_icon(std::string_view bytes);
// A picture another program names: a path, a local "file://" address or a themed icon name;
// read only when it is a regular file within kIconFileCap, without blocking.
std::optional<util::RgbaImage> read_named_picture(const std::string& name);

// "<id>.desktop" unless the id ends so; null when there is no such entry. The caller unrefs.
GDesktopAppInfo* desktop_entry(std::string_view app_id);

// GIO runs the entry's Exec line itself: no shell ever sees the id.
class DesktopLauncher final : public AppLauncher {
 public:
  Result<void> launch(const std::string& app_id) override;
};

class DesktopIconSource final : public IconSource {
 public:
  std::optional<util::RgbaImage> load(std::string_view app_id) override;
};

}  // namespace tirvane_lib::platform::linux_icons
