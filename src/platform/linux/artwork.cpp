/*
 * Turns an artwork address into image bytes, or nothing. The scheme picks the path: a file address
 * becomes a local path and is read from disk, inline data is unescaped or base64-decoded in
 * memory. Both paths end in the same two tests, the size cap and the leading signature bytes.
 * Nothing is kept between calls.
 */
#include "platform/linux/artwork.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/base64.h"

namespace tirvane_lib::platform::linux_media {

std::optional<std::string> read_image_file(const std::string& path, std::size_t cap) {
  // Non-blocking, so that a FIFO put in the picture's place cannot hold the reader.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st {};
  // Asked of the open descriptor, not the path, so the answer is about the very file that is read
  // below.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uintmax_t>(st.st_size) <= cap) {
    // The file may grow while it is read: one byte past the cap tells.
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      // A signal that interrupts the read before any byte came is no failure; the same read is
      // tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    if (!bytes.empty() && bytes.size() <= cap && has_image_signature(bytes)) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

namespace {

std::optional<std::string> image_within(std::string bytes, std::size_t cap) {
  if (bytes.empty() || bytes.size() > cap || !has_image_signature(bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> read_file(std::string_view url, std::size_t cap) {
  const std::string uri(url);
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
  const bool local = !host || std::string_view(host) == "localhost";
  g_free(host);
  std::optional<std::string> out;
  if (path && local) out = read_image_file(path, cap);
  g_free(path);
  return out;
}

std::optional<std::string> decode_data(std::string_view url, std::size_t cap) {
  const auto comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // Skips the five characters of "data:", which the caller has matched. In
  // "data:image/png;base64,iVBO" the comma is at 21, so this is "image/png;base64".
  const std::string_view meta = url.substr(5, comma - 5);
  const std::string_view payload = url.substr(comma + 1);
  const bool base64 = meta.size() >= 7 && meta.substr(meta.size() - 7) == ";base64";
  // Refused before decoding, so that an oversized address costs nothing more.
  if (payload.size() > (base64 ? cap / 3 * 4 + 4 : cap * 3)) return std::nullopt;
  if (base64) {
    auto bytes = util::from_base64(payload);
    if (!bytes) return std::nullopt;
    return image_within(std::move(*bytes), cap);
  }
  GBytes* raw =
      g_uri_unescape_bytes(payload.data(), static_cast<gssize>(payload.size()), nullptr, nullptr);
  if (!raw) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(raw, &size));
  // Built with its length, because image bytes may contain zeros.
  std::string bytes(data ? data : "", size);
  g_bytes_unref(raw);
  return image_within(std::move(bytes), cap);
}

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (g_ascii_tolower(text[i]) != prefix[i]) return false;
  return true;
}

}  // namespace

bool has_image_signature(std::string_view b) {
  // A text shorter than the signature gives a shorter substring, which simply compares unequal.
  // RIFF also wraps sound and video, hence the second look at offset 8.
  const auto starts = [&](std::string_view s) { return b.substr(0, s.size()) == s; };
  return starts("\x89PNG\r\n\x1a\n") || starts("\xFF\xD8\xFF") || starts("GIF87a") ||
         starts("GIF89a") || (starts("RIFF") && b.size() >= 12 && b.substr(8, 4) == "WEBP") ||
         starts("BM");
}

std::optional<std::string> read_artwork(std::string_view url, std::size_t cap) {
  if (starts_with_ci(url, "file://")) return read_file(url, cap);
  if (starts_with_ci(url, "data:")) return decode_data(url, cap);
  return std::nullopt;
}

}  // namespace tirvane_lib::platform::linux_media
