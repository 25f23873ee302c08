#pragma once
// A player's artwork address (mpris:artUrl) read into its bytes. The address comes from another
// program, so only a regular file or inline data that holds an image, and no more than a cap.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tirvane_lib::platform::linux_media {

// PNG, JPEG, GIF, WebP or BMP by its first bytes.
bool has_image_signature(std::string_view bytes);

// A regular file of at most `cap` bytes that holds an image; nullopt for anything else (a
// pipe, a device, a folder), read without blocking.
std::optional<std::string> read_image_file(const std::string& path, std::size_t cap);

// "file://" reads a regular file, "data:" decodes; any other address, a non-image, an empty
// one or one over `cap` bytes gives nullopt (the page then looks the artwork up itself).
std::optional<std::string> read_artwork(std::string_view url, std::size_t cap);

}  // namespace tirvane_lib::platform::linux_media
