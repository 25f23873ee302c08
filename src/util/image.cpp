/*
 * Scales RGBA pictures and writes them as PNG. resize_triangle makes two passes, down the columns
 * and then along the rows; for each axis, taps works out beforehand which source pixels feed an
 * output pixel and with what weights. Values stay in float between the passes and are rounded
 * once, at the end. encode_png checks the pixel buffer with dimensions_fit itself, while
 * resize_triangle leaves that to its caller.
 */
#include "util/image.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tirvane_lib::util {
namespace {

// weights[k] belongs to source pixel first + k.
struct Tap {
  std::uint32_t first = 0;
  std::vector<float> weights;  // normalised to sum 1
};

// For each output position, which source pixels contribute and by how much.
std::vector<Tap> taps(std::uint32_t in, std::uint32_t out) {
  const double ratio = double(in) / double(out);
  // Stays 1 when enlarging; when shrinking it widens the filter, so that source pixels between two
  // output centres still count.
  const double scale = std::max(ratio, 1.0);
  const double support = 1.0 * scale;
  std::vector<Tap> result(out);
  for (std::uint32_t o = 0; o < out; ++o) {
    // Pixel centres lie at one half. Shrinking 4 pixels to 2, output 0 has its centre at 1.0 and
    // takes pixels 0 to 2 with raw weights 0.75, 0.75 and 0.25; divided by their sum, 1.75, they
    // add up to 1.
    const double centre = (o + 0.5) * ratio;
    // `in` must not be 0, or in - 1 wraps round; resize_triangle returns early for empty pictures.
    const auto left = std::uint32_t(std::clamp(std::floor(centre - support), 0.0, double(in - 1)));
    // The lower bound of left + 1 gives each output pixel at least one source pixel.
    const auto right =
        std::uint32_t(std::clamp(std::ceil(centre + support), double(left + 1), double(in)));
    Tap& tap = result[o];
    tap.first = left;
    double sum = 0;
    for (std::uint32_t i = left; i < right; ++i) {
      const double x = std::abs((i + 0.5 - centre) / scale);
      const double w = x < 1.0 ? 1.0 - x : 0.0;
      tap.weights.push_back(float(w));
      sum += w;
    }
    if (sum > 0) {
      for (float& w : tap.weights) w = float(w / sum);
    } else {
      // Centre past the last pixel's reach: take the nearest one whole.
      std::fill(tap.weights.begin(), tap.weights.end(), 0.0f);
      tap.weights.back() = 1.0f;
    }
  }
  return result;
}

std::uint8_t to_channel(float v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

bool dimensions_fit(const RgbaImage& image) {
  const std::uint64_t pixels = std::uint64_t(image.width) * image.height;  // cannot overflow
  // Tested by division because the product below could wrap: two sides of 2^31 make 2^62 pixels,
  // and four times that is 2^64.
  if (pixels > std::numeric_limits<std::uint64_t>::max() / 4) return false;
  return pixels * 4 <= image.pixels.size();
}

RgbaImage resize_triangle(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  // An empty source gives a picture of the asked size with all bytes zero.
  if (width == 0 || height == 0 || image.width == 0 || image.height == 0) return out;
  const std::uint32_t w_in = image.width;
  // Vertical pass to the new height, kept in floating point.
  const auto vertical = taps(image.height, height);
  // Already has the new height but still the old width. It starts at zero, as the loop below adds
  // to it.
  std::vector<float> middle(std::size_t(w_in) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const Tap& tap = vertical[y];
    float* row = &middle[std::size_t(y) * w_in * 4];
    for (std::size_t k = 0; k < tap.weights.size(); ++k) {
      const std::uint8_t* src = &image.pixels[std::size_t(tap.first + k) * w_in * 4];
      const float w = tap.weights[k];
      for (std::size_t i = 0; i < std::size_t(w_in) * 4; ++i) row[i] += w * src[i];
    }
  }
  // Horizontal pass to the new width, rounded and clamped per channel.
  const auto horizontal = taps(w_in, width);
  for (std::uint32_t y = 0; y < height; ++y) {
    const float* row = &middle[std::size_t(y) * w_in * 4];
    std::uint8_t* dst = &out.pixels[std::size_t(y) * width * 4];
    for (std::uint32_t x = 0; x < width; ++x) {
      const Tap& tap = horizontal[x];
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < tap.weights.size(); ++k) {
        const float* px = &row[std::size_t(tap.first + k) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += tap.weights[k] * px[c];
      }
      for (int c = 0; c < 4; ++c) dst[std::size_t(x) * 4 + c] = to_channel(acc[c]);
    }
  }
  return out;
}

Result<std::string> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) {
    return fail("PNG encoding failed: the picture has no pixels");
  }
  // The row stride, width * 4, is passed as an int, hence the limit of a quarter for the width.
  if (image.width > std::uint32_t(std::numeric_limits<int>::max() / 4) ||
      image.height > std::uint32_t(std::numeric_limits<int>::max()) || !dimensions_fit(image)) {
    return fail("PNG encoding failed: the picture is too large");
  }
  std::string png;
  // The writer may hand over its output in pieces, so the callback appends. It captures nothing,
  // as it must convert to a plain function pointer, and gets the string through `context`.
  const int ok = stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   std::size_t(size));
      },
      &png, int(image.width), int(image.height), 4, image.pixels.data(), int(image.width * 4));
  if (!ok) return fail("PNG encoding failed");
  return png;
}

}  // namespace tirvane_lib::util
