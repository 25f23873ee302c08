/*
 * Finds an app's icon in three places in turn: the in-memory map, a PNG in the cache folder, then
 * the platform's icon source, whose image is encoded and written back to disk. Whatever comes out,
 * even nothing, goes into the map. The mutex guards only the map, not the file and source work, so
 * calls for different apps don't wait on each other's loading; two first calls for one id may both
 * load it. Only get_app_icon validates the id.
 */
#include "commands/app_icons.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>

#include "util/atomic_file.h"
#include "util/base64.h"
#include "util/siphash.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::size_t kNamePrefix = 100;
constexpr std::size_t kCacheFileCap = 4 * 1024 * 1024;
constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
// The length is given because the bytes begin with zeros, where a plain literal would end.
constexpr std::string_view kIend{"\0\0\0\0IEND\xae\x42\x60\x82", 12};

std::optional<std::string> read_cache_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kCacheFileCap) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return std::nullopt;
  return bytes;
}

}  // namespace

std::string icon_cache_file_name(std::string_view aumid) {
  std::string name;
  for (char c : aumid.substr(0, kNamePrefix)) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_';
    name.push_back(keep ? c : '_');
  }
  // The fixed keys keep a name the same from run to run; changing them would orphan the files
  // already cached.
  util::SipHasher hasher(1, 3);
  hasher.write({reinterpret_cast<const std::uint8_t*>(aumid.data()), aumid.size()});
  return fmt::format("{}-{:016x}.png", name, hasher.finish());
}

bool is_whole_png(std::string_view bytes) {
  // 25 bytes is a whole IHDR chunk: length 4, type 4, data 13, checksum 4. The shortest accepted
  // input is thus 8 + 25 + 12 = 45 bytes, and testing the size first keeps substr within range.
  return bytes.size() >= kSignature.size() + 25 + kIend.size() && bytes.starts_with(kSignature) &&
         bytes.substr(8, 8) == std::string_view("\0\0\0\x0dIHDR", 8) && bytes.ends_with(kIend);
}

void opaque_if_no_alpha(util::RgbaImage& image) {
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] != 0) return;
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
}

std::optional<std::string> load_app_icon_cached(AppIconCache& cache, platform::IconSource& source,
                                                const std::filesystem::path& cache_dir,
                                                const std::string& aumid) {
  {
    std::lock_guard lock(cache.mutex);
    if (auto found = cache.icons.find(aumid); found != cache.icons.end()) return found->second;
  }
  const auto path = cache_dir.empty() ? cache_dir : cache_dir / icon_cache_file_name(aumid);
  std::optional<std::string> result;
  if (!path.empty())
    if (auto bytes = read_cache_file(path); bytes && is_whole_png(*bytes))
      result = util::to_base64(*bytes);
  // A missing, oversized or incomplete file lands here too, and a successful load then replaces
  // it.
  if (!result) {
    if (auto image = source.load(aumid)) {
      opaque_if_no_alpha(*image);
      if (auto png = util::encode_png(*image)) {
        if (!path.empty()) {
          std::error_code ec;
          std::filesystem::create_directories(cache_dir, ec);
          (void)write_file_atomically(path, *png);
        }
        // The result doesn't depend on the disk write, whose failure is ignored.
        result = util::to_base64(*png);
      }
    }
  }
  std::lock_guard lock(cache.mutex);
  cache.icons[aumid] = result;
  return result;
}

Result<Json> get_app_icon(AppIconCache& cache, platform::IconSource& source,
                          const std::filesystem::path& cache_dir, const std::string& aumid) {
  if (auto invalid = validate_aumid(aumid)) return fail(*invalid);
  auto icon = load_app_icon_cached(cache, source, cache_dir, aumid);
  return icon ? Json(*icon) : Json();
}

}  // namespace tirvane_lib::commands
