/*
 * Exercises the icon lookup and the helpers under it: file naming, the whole-PNG check and the
 * alpha repair. The lookup tests give get_app_icon an in-memory AppIconCache, a counting source
 * and a temporary directory, then read the load count to learn which layer answered. An answer
 * passes from source to disk to memory, so wiping the directory or starting with an empty
 * AppIconCache isolates one layer at a time. Steps within a test build on each other, because the
 * count and the cached entries carry over.
 */
#include "commands/app_icons.h"

#include <gtest/gtest.h>

#include "support.h"
#include "util/base64.h"

namespace tirvane_lib::commands {
namespace {

// Appends four bytes per pixel in the order red, green, blue, alpha, so a 2 by 2 image holds 16
// bytes. Only the alpha varies between callers.
util::RgbaImage solid(std::uint32_t w, std::uint32_t h, std::uint8_t alpha) {
  util::RgbaImage image{w, h, {}};
  for (std::uint32_t i = 0; i < w * h; ++i)
    image.pixels.insert(image.pixels.end(), {10, 20, 30, alpha});
  return image;
}

// Ignores the id and hands back the same icon, counting the call first so that a lookup finding no
// icon still counts as a load.
struct CountingIconSource final : platform::IconSource {
  std::optional<util::RgbaImage> icon = solid(4, 4, 255);
  int loads = 0;
  std::optional<util::RgbaImage> load(std::string_view) override {
    ++loads;
    return icon;
  }
};

TEST(AppIconCache, FileNamesKeepIdsApartAndFit) {
  const auto bang = icon_cache_file_name("Microsoft.YourPhone_8wekyb3d8bbwe!App");
  EXPECT_TRUE(bang.starts_with("Microsoft.YourPhone_8wekyb3d8bbwe_App-")) << bang;
  EXPECT_TRUE(bang.ends_with(".png"));
  // Alike once sanitised, yet two files.
  EXPECT_NE(icon_cache_file_name("a!b"), icon_cache_file_name("a?b"));
  EXPECT_NE(icon_cache_file_name("é"), icon_cache_file_name("ü"));
  EXPECT_EQ(icon_cache_file_name("a!b"), icon_cache_file_name("a!b"));
  // 255 bytes is the usual limit for one file name, so an id of 512 characters has to be
  // shortened.
  EXPECT_LE(icon_cache_file_name(std::string(512, 'x')).size(), 255u);
  // These ids differ only in their 512th character; a name made by plain cutting would give both
  // the same file.
  EXPECT_NE(icon_cache_file_name(std::string(511, 'x') + "a"),
            icon_cache_file_name(std::string(511, 'x') + "b"));
}

TEST(AppIconCache, OnlyAWholePngIsTrusted) {
  const auto png = *util::encode_png(solid(3, 3, 255));
  EXPECT_TRUE(is_whole_png(png));
  // A PNG ends in a 12-byte IEND chunk, so losing 5 bytes damages just that end marker while the
  // image data stays complete.
  EXPECT_FALSE(is_whole_png(png.substr(0, png.size() - 5)));  // cut short mid-write
  // Eight bytes are the PNG signature and nothing else.
  EXPECT_FALSE(is_whole_png(png.substr(0, 8)));
  EXPECT_FALSE(is_whole_png("\x89PNG not really a picture at all, but long enough to pass"));
}

TEST(AppIconCache, NoAlphaAtAllBecomesOpaque) {
  auto none = solid(2, 2, 0);
  opaque_if_no_alpha(none);
  EXPECT_EQ(none, solid(2, 2, 255));
  auto some = solid(2, 2, 0);
  // Index 7 is the alpha of the second pixel (bytes 4 to 7). One pixel that isn't fully
  // transparent is enough to leave the whole image as it was.
  some.pixels[7] = 9;
  const auto kept = some;
  opaque_if_no_alpha(some);
  EXPECT_EQ(some, kept);
}

TEST(AppIconCache, MemoryThenDiskThenSource) {
  tirvane_test::TempDir dir;
  // The folder doesn't exist yet; the lookup has to create it, and create it again after the
  // removal below.
  const auto cache_dir = dir.path() / "icon-cache";
  CountingIconSource source;
  AppIconCache cache;
  const auto first = get_app_icon(cache, source, cache_dir, "com.example.Chat");
  ASSERT_TRUE(first && first->is_string());
  EXPECT_EQ(source.loads, 1);
  const auto file = cache_dir / icon_cache_file_name("com.example.Chat");
  EXPECT_EQ(util::to_base64(tirvane_test::slurp(file)), *first);

  // From memory: neither the disk nor the source is asked again.
  std::filesystem::remove_all(cache_dir);
  EXPECT_EQ(get_app_icon(cache, source, cache_dir, "com.example.Chat"), first);
  EXPECT_EQ(source.loads, 1);

  // A new process finds the file.
  ASSERT_TRUE(get_app_icon(cache, source, cache_dir, "other"));
  AppIconCache later;
  EXPECT_TRUE(get_app_icon(later, source, cache_dir, "other"));
  // The count is 1 for the chat icon plus 1 for "other"; the lookup through the empty second cache
  // adds nothing.
  EXPECT_EQ(source.loads, 2);
}

TEST(AppIconCache, ABrokenCacheFileIsReplaced) {
  const auto png = *util::encode_png(solid(3, 3, 255));
  // The first sample lacks exactly its closing 12-byte chunk, the second is no PNG at all. Both
  // must lead to a fresh load that overwrites the file.
  for (const std::string& broken : {png.substr(0, png.size() - 12), std::string("GIF89a....")}) {
    tirvane_test::TempDir dir;
    const auto file = dir.path() / icon_cache_file_name("app");
    tirvane_test::spit(file, broken);
    CountingIconSource source;
    AppIconCache cache;
    const auto icon = get_app_icon(cache, source, dir.path(), "app");
    EXPECT_EQ(source.loads, 1);
    EXPECT_TRUE(is_whole_png(tirvane_test::slurp(file)));
    EXPECT_EQ(*icon, util::to_base64(tirvane_test::slurp(file)));
  }
}

TEST(AppIconCache, NoIconIsRememberedAndABadIdNever) {
  tirvane_test::TempDir dir;
  CountingIconSource source;
  source.icon.reset();
  AppIconCache cache;
  EXPECT_EQ(get_app_icon(cache, source, dir.path(), "none"), Json());
  EXPECT_EQ(get_app_icon(cache, source, dir.path(), "none"), Json());
  // The null answer was stored, so the second request didn't reach the source.
  EXPECT_EQ(source.loads, 1);
  EXPECT_EQ(get_app_icon(cache, source, dir.path(), "a..b"), fail("invalid aumid"));
  EXPECT_EQ(get_app_icon(cache, source, dir.path(), ""), fail("empty aumid"));
  EXPECT_EQ(source.loads, 1);
  // Just "none" is held. The two refused ids left no entry and, as the count above shows, were
  // turned away before the source was asked.
  EXPECT_EQ(cache.icons.size(), 1u);
}

}  // namespace
}  // namespace tirvane_lib::commands
