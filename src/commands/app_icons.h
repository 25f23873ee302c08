#pragma once
// Command get_app_icon: an app's picture as base64 PNG, remembered in memory (also when there
// is none) and kept on disk in "icon-cache" across runs.
#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "commands/notifications.h"
#include "platform/app_icons.h"
#include "shell/command.h"
#include "util/result.h"

namespace tirvane_lib::commands {

struct AppIconCache {
  std::mutex mutex;
  std::map<std::string, std::optional<std::string>> icons;  // by the exact app id
};

// The sanitised id, cut to fit a file name, then a hash of the exact id, so that two ids never
// share a file: "com.example.App!x" gives "com.example.App_x-<16 hex>.png".
std::string icon_cache_file_name(std::string_view aumid);
// A whole PNG: its signature, an IHDR chunk first and an IEND chunk last.
bool is_whole_png(std::string_view bytes);
// Alpha all zero means the picture has none: it is made opaque.
void opaque_if_no_alpha(util::RgbaImage& image);

// `cache_dir` empty: no disk cache.
std::optional<std::string> load_app_icon_cached(AppIconCache& cache, platform::IconSource& source,
                                                const std::filesystem::path& cache_dir,
                                                const std::string& aumid);
Result<Json> get_app_icon(AppIconCache& cache, platform::IconSource& source,
                          const std::filesystem::path& cache_dir, const std::string& aumid);

inline constexpr std::array kAppIconCommands{
    shell::Command{"get_app_icon", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [&](const std::string& aumid) {
                           static AppIconCache cache;
                           return get_app_icon(cache, platform::desktop_icon_source(),
                                               r.app->paths().roaming_data.empty()
                                                   ? std::filesystem::path()
                                                   : r.app->paths().roaming_data / "icon-cache",
                                               aumid);
                         },
                         shell::arg<std::string>("aumid"));
                   }},
};

}  // namespace tirvane_lib::commands
