#pragma once
// Pictures as tight RGBA rows: triangle-filter scaling and PNG encoding.
#include <cstdint>
#include <string>
#include <vector>

#include "util/result.h"

namespace tirvane_lib::util {

// 4 bytes per pixel, rows top-down, no padding between rows.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Whether width x height x 4 neither overflows nor exceeds the pixel bytes.
bool dimensions_fit(const RgbaImage& image);

// Triangle (linear) filter, vertical pass first; the support widens by the scale factor when
// shrinking. `image` must satisfy dimensions_fit; the result has exactly the asked size.
RgbaImage resize_triangle(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

// An 8-bit RGBA PNG. Fails for an image without pixels.
Result<std::string> encode_png(const RgbaImage& image);

}  // namespace tirvane_lib::util
