/*
 * Checks read_artwork, which turns a file or data URL into image bytes or nothing, with a limit of
 * 64 bytes. The sample images are a format's leading bytes plus filler, so acceptance rests on how
 * the content starts and not on a decodable picture. Files, links and special files are created in
 * a temporary folder first, then one table of URLs is run against them.
 */
#include "platform/linux/artwork.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support.h"
#include "util/base64.h"

namespace tirvane_lib::platform::linux_media {
namespace {

// The length of 14 is 8 signature bytes plus "pixels". The size cases build on it: 50 more bytes
// make exactly 64, and 51 make 65.
const std::string kPng(
    "\x89PNG\r\n\x1a\n"
    "pixels",
    14);
const std::string kJpeg(
    "\xFF\xD8\xFF\xE0"
    "jfif",
    8);
const std::string kGif("GIF89a....");
// The explicit length is needed because of the NUL bytes; without it the string would end after
// "RIFF\x10". It is 4 + 4 + 8 = 16 bytes.
const std::string kWebp("RIFF\x10\0\0\0WEBPVP8 ", 16);

// GLib escapes the path, so "a b.png" becomes "a%20b.png". It wants an absolute path, and the text
// it returns belongs to the caller, hence the copy followed by g_free.
std::string uri(const std::filesystem::path& path) {
  gchar* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out(text);
  g_free(text);
  return out;
}

TEST(Artwork, FilesAndInlineData) {
  tirvane_test::TempDir dir;
  // The temporary stream is closed at the end of its statement, so the bytes are on disk before
  // the URI is returned.
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    return uri(dir.path() / name);
  };
  ::mkfifo((dir.path() / "fifo.png").c_str(), 0600);
  // The folder has an image's name, so a refusal has to come from what the entry is and not from
  // its extension.
  std::filesystem::create_directory(dir.path() / "folder.png");
  // The link dangles until the first row of the table writes "a b.png". That is early enough,
  // because reading starts after the table is complete.
  std::filesystem::create_symlink(dir.path() / "a b.png", dir.path() / "link.png");

  struct Case {
    std::string what, url;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a PNG, with an escaped blank in its path", write("a b.png", kPng), kPng},
      {"a JPEG", write("c.jpg", kJpeg), kJpeg},
      {"a WebP", write("c.webp", kWebp), kWebp},
      {"a link to an image", uri(dir.path() / "link.png"), kPng},
      {"text is no image", write("notes.png", "hello world"), std::nullopt},
      {"an empty file", write("empty.png", ""), std::nullopt},
      {"one byte over the cap", write("big.png", kPng + std::string(51, 'x')), std::nullopt},
      {"at the cap", write("full.png", kPng + std::string(50, 'x')), kPng + std::string(50, 'x')},
      {"a FIFO", uri(dir.path() / "fifo.png"), std::nullopt},
      {"a folder", uri(dir.path() / "folder.png"), std::nullopt},
      {"a missing file", uri(dir.path() / "gone.png"), std::nullopt},
      {"another host's file", "file://example.com" + (dir.path() / "a b.png").string(),
       std::nullopt},
      {"the web", "https://example.com/cover.png", std::nullopt},
      {"base64 data", "data:image/png;base64," + util::to_base64(kPng), kPng},
      {"escaped data", "DATA:image/gif,GIF89a%2E%2E%00%FF", std::string("GIF89a..\0\xFF", 10)},
      {"base64 that is no image", "data:image/png;base64," + util::to_base64("hello"),
       std::nullopt},
      {"broken base64", "data:image/png;base64,iVBOR!==", std::nullopt},
      {"data over the cap", "data:image/png;base64," + util::to_base64(kPng + std::string(60, 'x')),
       std::nullopt},
      {"no comma", "data:image/png;base64", std::nullopt},
  };
  // The limit applies to decoded bytes. "GIF89a%2E%2E%00%FF" decodes to 10 bytes, including a NUL
  // that must survive, while 14 + 60 = 74 bytes of base64 data are refused.
  for (const auto& c : cases) EXPECT_EQ(read_artwork(c.url, 64), c.expected) << c.what;
}

}  // namespace
}  // namespace tirvane_lib::platform::linux_media
