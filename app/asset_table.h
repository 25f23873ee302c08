#pragma once
// The embedded asset table (written at build time by tools/embed_assets) and the rules that the
// generator and the lookup must share.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tirvane_lib::app::asset_table {

struct Asset {
  std::string_view path;                  // URL path: "/index.html", "/assets/main-x.js"
  std::span<const unsigned char> brotli;  // the file, compressed
  std::uint32_t decoded_size;
};

struct Table {
  std::uint64_t seed;
  std::span<const Asset> assets;  // sorted by path
  // A power-of-two count of slots; each holds an index into `assets` plus one, or 0 when empty.
  // The generator picks `seed` so that no two paths share a slot.
  std::span<const std::uint16_t> slots;
  std::span<const std::string_view> scripts;        // injected into every page, in order
  std::span<const std::string_view> script_hashes;  // "'sha256-<base64>'", one per script
  std::span<const unsigned char> icon_png;
  std::span<const unsigned char> tray_icon_png;  // 128 pixels square
};

extern const Table kTable;
// The outside services' origins that the pages call (ui/src/shared/services.json), space-separated.
extern const std::string_view kServiceOrigins;
// A test build's loopback stand-ins for those services (empty in a build without tests).
extern const std::string_view kCspTestSources;
// Build setting: sources added to img-src and connect-src, space-separated (usually empty).
extern const std::string_view kCspExtraSources;

// Seeded FNV-1a, finished with a 64-bit avalanche because FNV's low bits (the slot) mix poorly.
constexpr std::uint64_t hash(std::uint64_t seed, std::string_view key) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Exact path match; allocates nothing.
const Asset* find(std::string_view path);
// The original bytes, or nothing when the stored stream is damaged.
std::optional<std::string> decode(const Asset& asset);

// Which stored path answers a request: the query and fragment are ignored, trailing slashes
// dropped and "" means "/index.html". A missing path whose last segment has no extension falls
// back to path + ".html", path + "/index.html", then "/index.html"; a missing file with an
// extension resolves to nothing, so a script request never gets a page.
std::optional<std::string> resolve(std::string_view requested,
                                   const std::function<bool(std::string_view)>& exists);

std::string_view content_type(std::string_view path);

}  // namespace tirvane_lib::app::asset_table
