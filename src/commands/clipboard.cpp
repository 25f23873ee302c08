/*
 * Turns what is on the clipboard into what the commands return. A picture goes from
 * get_clipboard_image to clipboard_image_from, which hashes it, checks its dimensions, shrinks it
 * if it is too wide and encodes it as a PNG data URL. Text and the counter pass straight through
 * to the platform's clipboard.
 */
#include "commands/clipboard.h"

#include <fmt/format.h>

#include "util/base64.h"
#include "util/siphash.h"

namespace tirvane_lib::commands {

void to_json(Json& json, const ClipboardImage& image) {
  json = Json::object();
  json["dataUrl"] = image.data_url;
  json["hash"] = image.hash;
}

std::string clipboard_image_hash(const util::RgbaImage& image) {
  util::SipHasher hasher(1, 3);
  // The dimensions are hashed too, so the same bytes laid out as 2x8 or 4x4 are different input.
  hasher.write_u32_le(image.width);
  hasher.write_u32_le(image.height);
  hasher.write_u64_le(image.pixels.size());
  hasher.write(image.pixels);
  return fmt::format("{:016x}", hasher.finish());
}

std::pair<std::uint32_t, std::uint32_t> shelf_size(std::uint32_t width, std::uint32_t height) {
  if (width <= kClipboardImageWidth) return {width, height};
  const double scaled = double(height) * (double(kClipboardImageWidth) / double(width));
  // 480x301 becomes 240x150, the half row being cut off; 4800x10 would come to 0 rows and is
  // raised to 1.
  return {kClipboardImageWidth, std::max<std::uint32_t>(1, std::uint32_t(scaled))};
}

Result<ClipboardImage> clipboard_image_from(const util::RgbaImage& image) {
  ClipboardImage out;
  // Taken from the picture as read, before scaling, so it identifies the source and not the
  // preview.
  out.hash = clipboard_image_hash(image);
  if (!util::dimensions_fit(image)) return fail("bad image dimensions");
  const auto [width, height] = shelf_size(image.width, image.height);
  auto png = width == image.width ? util::encode_png(image)
                                  : util::encode_png(util::resize_triangle(image, width, height));
  if (!png) return fail(std::move(png.error()));
  out.data_url = "data:image/png;base64," + util::to_base64(*png);
  return out;
}

Result<std::string> get_clipboard_text(platform::Clipboard& clipboard) {
  return clipboard.read_text();
}

Result<ClipboardImage> get_clipboard_image(platform::Clipboard& clipboard) {
  auto image = clipboard.read_image();
  if (!image) return fail(std::move(image.error()));
  return clipboard_image_from(*image);
}

Result<void> set_clipboard_text(platform::Clipboard& clipboard, const std::string& text,
                               bool secret) {
  return clipboard.write_text(text, secret);
}

std::uint32_t get_clipboard_sequence(platform::Clipboard& clipboard) {
  return clipboard.sequence();
}

}  // namespace tirvane_lib::commands
