#include "platform/linux/desktop_icons.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/artwork.h"
#include "platform/linux/pixbuf.h"
#include "util/process.h"

namespace tirvane_lib::platform::linux_icons {
namespace {

constexpr std::uint32_t kSide = 64;
// Nearest above 64 first, so that scaling only ever shrinks when it can.
constexpr std::string_view kSizes[] = {"64x64", "96x96", "128x128", "256x256", "512x512",
                                       "48x48", "32x32", "24x24",   "16x16"};

struct Probe {
  bool too_big = false;
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (width <= 0 || height <= 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kIconPixelCap) {
    probe->too_big = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

}  // namespace

std::vector<std::filesystem::path> xdg_data_dirs() {
  std::vector<std::filesystem::path> dirs;
  if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
    dirs.emplace_back(home);
  else if (const char* user = std::getenv("HOME"); user && *user)
    dirs.push_back(std::filesystem::path(user) / ".local/share");
  const char* system = std::getenv("XDG_DATA_DIRS");
  std::string_view list = system && *system ? system : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const auto colon = std::min(list.find(':'), list.size());
    if (colon > 0) dirs.emplace_back(std::string(list.substr(0, colon)));
    list.remove_prefix(std::min(colon + 1, list.size()));
  }
  return dirs;
}

std::optional<std::filesystem::path> find_icon_file(
    std::string_view name, const std::vector<std::filesystem::path>& data_dirs) {
  if (name.empty()) return std::nullopt;
  std::error_code ec;
  if (name.front() == '/') {
    const std::filesystem::path path(name);
    if (std::filesystem::is_regular_file(path, ec)) return path;
    return std::nullopt;
  }
  // A themed name is one file name, never a path of its own.
  if (name.find('/') != std::string_view::npos || name == "." || name == "..") return std::nullopt;
  const std::string file = std::string(name) + ".png";
  for (auto size : kSizes)
    for (const auto& dir : data_dirs) {
      auto path = dir / "icons/hicolor" / size / "apps" / file;
      if (std::filesystem::is_regular_file(path, ec)) return path;
    }
  for (const auto& dir : data_dirs) {
    auto path = dir / "pixmaps" / file;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return std::nullopt;
}

std::optional<util::RgbaImage> decode_capped(std::string_view bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  Probe probe;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &probe);
  // The header first, so that an oversized picture is refused before its pixels are decoded.
  const auto* data = reinterpret_cast<const guchar*>(bytes.data());
  const std::size_t head = std::min<std::size_t>(bytes.size(), 4096);
  bool ok = gdk_pixbuf_loader_write(loader, data, head, nullptr);
  if (ok && !probe.too_big && head < bytes.size())
    ok = gdk_pixbuf_loader_write(loader, data + head, bytes.size() - head, nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  std::optional<util::RgbaImage> out;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (ok && closed && !probe.too_big && pixbuf) out = gdk::tight_rgba(pixbuf);
  g_object_unref(loader);
  return out;
}

std::optional<util::RgbaImage> decode_icon(std::string_view bytes) {
  auto image = decode_capped(bytes);
  if (!image) return std::nullopt;
  const auto w = image->width, h = image->height;
  if (w > kSide || h > kSide) {
    const double factor = std::min(double(kSide) / w, double(kSide) / h);
    image = util::resize_triangle(
        *image, std::max<std::uint32_t>(1, static_cast<std::uint32_t>(w * factor + 0.5)),
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>(h * factor + 0.5)));
  }
  return image;
}

std::optional<util::RgbaImage> read_named_picture(const std::string& name) {
  std::optional<std::filesystem::path> path;
  if (name.starts_with("file://")) {
    gchar* host = nullptr;
    gchar* local = g_filename_from_uri(name.c_str(), &host, nullptr);
    if (local && (!host || std::string_view(host) == "localhost")) path = local;
    g_free(local);
    g_free(host);
  } else if (name.find("://") == std::string::npos) {
    path = find_icon_file(name, xdg_data_dirs());
  }
  if (!path) return std::nullopt;
  const auto bytes = linux_media::read_image_file(path->string(), kIconFileCap);
  if (!bytes) return std::nullopt;
  return decode_capped(*bytes);
}

GDesktopAppInfo* desktop_entry(std::string_view app_id) {
  std::string id(app_id);
  if (!id.ends_with(".desktop")) id += ".desktop";
  return g_desktop_app_info_new(id.c_str());
}

Result<void> DesktopLauncher::launch(const std::string& app_id) {
  GDesktopAppInfo* info = desktop_entry(app_id);
  if (!info) return fail("no desktop entry " + app_id);
  GError* error = nullptr;
  GAppLaunchContext* environment = util::user_launch_context();
  const bool started = g_app_info_launch(G_APP_INFO(info), nullptr, environment, &error);
  g_object_unref(environment);
  g_object_unref(info);
  if (started) return {};
  std::string why = error ? error->message : "the app did not start";
  g_clear_error(&error);
  return fail(std::move(why));
}

std::optional<util::RgbaImage> DesktopIconSource::load(std::string_view app_id) {
  GDesktopAppInfo* info = desktop_entry(app_id);
  if (!info) return std::nullopt;
  std::vector<std::string> names;
  if (GIcon* icon = g_app_info_get_icon(G_APP_INFO(info))) {
    if (G_IS_THEMED_ICON(icon)) {
      for (const gchar* const* n = g_themed_icon_get_names(G_THEMED_ICON(icon)); n && *n; ++n)
        names.emplace_back(*n);
    } else if (G_IS_FILE_ICON(icon)) {
      if (gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)))) {
        names.emplace_back(path);
        g_free(path);
      }
    }
  }
  g_object_unref(info);
  const auto dirs = xdg_data_dirs();
  for (const auto& name : names) {
    const auto path = find_icon_file(name, dirs);
    if (!path) continue;
    const auto bytes = linux_media::read_image_file(path->string(), kIconFileCap);
    if (!bytes) continue;
    if (auto image = decode_icon(*bytes)) return image;
  }
  return std::nullopt;
}

}  // namespace tirvane_lib::platform::linux_icons

namespace tirvane_lib::platform {

IconSource& desktop_icon_source() {
  static linux_icons::DesktopIconSource source;
  return source;
}

AppLauncher& desktop_app_launcher() {
  static linux_icons::DesktopLauncher launcher;
  return launcher;
}

}  // namespace tirvane_lib::platform
