/*
 * Tests the hashing and picture helpers with small inputs whose results are known or can be worked
 * out by hand. Hash results are compared with fixed values, resizing with flat or two-tone
 * pictures, and PNG output by reading it back with stb_image, a separate decoder. Pictures are
 * RGBA with four bytes a pixel, row after row, so the byte index of a pixel is four times its
 * position.
 */
#include <gtest/gtest.h>
#include <stb_image.h>

#include <string>
#include <vector>

#include "util/image.h"
#include "util/siphash.h"

namespace tirvane_lib::util {
namespace {

std::uint64_t siphash(unsigned c, unsigned d, std::uint64_t k0, std::uint64_t k1,
                      const std::vector<std::uint8_t>& bytes, std::size_t split = 0) {
  SipHasher hasher(c, d, k0, k1);
  // Fed in two pieces: the stream must not depend on how the bytes arrive.
  hasher.write(std::span(bytes).first(split));
  hasher.write(std::span(bytes).subspan(split));
  return hasher.finish();
}

TEST(SipHash, MatchesThePublishedVectorAndOneThreeVectors) {
  std::vector<std::uint8_t> message;
  for (std::uint8_t i = 0; i < 15; ++i) message.push_back(i);
  // Key 00..0f as two little-endian halves.
  const std::uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
  // The splits cover an empty first piece, a cut inside an 8-byte word, a cut on a word boundary
  // and an empty second piece.
  for (std::size_t split : {0u, 3u, 8u, 15u}) {
    EXPECT_EQ(siphash(2, 4, k0, k1, message, split), 0xa129ca6149be45e5ull) << split;
  }
  EXPECT_EQ(siphash(1, 3, 0, 0, {}), 0xd1fba762150c532cull);
  const std::vector<std::uint8_t> red = {1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                                         0xff, 0, 0, 0xff};
  // The 20 bytes make two full words and a tail of four, and the cut after byte 5 falls inside the
  // first word.
  EXPECT_EQ(siphash(1, 3, 0, 0, red, 5), 0x782e068112314aadull);
}

RgbaImage solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                std::uint8_t a = 255) {
  RgbaImage image{w, h, {}};
  // The count is 64-bit because w * h in 32 bits could wrap and leave the picture short.
  for (std::uint64_t i = 0; i < std::uint64_t(w) * h; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
  return image;
}

TEST(ImageResize, KeepsFlatColoursAndAveragesEdges) {
  // A flat picture stays flat at any size: the weights are normalised.
  const auto flat = resize_triangle(solid(480, 300, 10, 200, 30, 128), 240, 150);
  ASSERT_EQ(flat.pixels.size(), 240u * 150 * 4);
  for (std::size_t i = 0; i < flat.pixels.size(); i += 4) {
    ASSERT_EQ((std::vector<std::uint8_t>(flat.pixels.begin() + long(i), flat.pixels.begin() + long(i) + 4)),
              (std::vector<std::uint8_t>{10, 200, 30, 128}));
  }
  // Black left half, white right half, halved: the middle column blends, the ends do not.
  RgbaImage halves{4, 1, {}};
  for (int x = 0; x < 4; ++x) {
    const std::uint8_t v = x < 2 ? 0 : 255;
    halves.pixels.insert(halves.pixels.end(), {v, v, v, 255});
  }
  const auto two = resize_triangle(halves, 2, 1);
  // Only the side of mid grey is fixed, so each result pixel may take in some of the other half.
  // Index 0 is the red of the left pixel, 4 that of the right, and 3 the left alpha, which must
  // stay 255 as all its sources are.
  EXPECT_LT(two.pixels[0], 128);
  EXPECT_GT(two.pixels[4], 128);
  EXPECT_EQ(two.pixels[3], 255);
}

TEST(ImageResize, VerticalPassAloneShrinksRows) {
  // Two rows, 0 and 200: one row in between them.
  RgbaImage rows{1, 2, {0, 0, 0, 255, 200, 200, 200, 255}};
  const auto one = resize_triangle(rows, 1, 1);
  // Both rows weigh the same: (0 + 200) / 2 = 100, and alpha (255 + 255) / 2 = 255.
  EXPECT_EQ(one.pixels, (std::vector<std::uint8_t>{100, 100, 100, 255}));
}

// A picture needs w * h * 4 bytes, so 2x2 needs 16 and one with no width needs none. The largest
// sides must be multiplied without wrapping: in 32 bits their product would come out as 1 pixel,
// or 4 bytes, and seem to fit in 16.
TEST(Dimensions, OverflowAndShortBuffersDoNotFit) {
  struct Case {
    std::uint32_t w, h;
    std::size_t bytes;
    bool fits;
  } cases[] = {
      {2, 2, 16, true},  {2, 2, 15, false}, {2, 2, 20, true},  // padding after is allowed
      {0, 5, 0, true},   {0xFFFFFFFF, 0xFFFFFFFF, 16, false},
  };
  for (const auto& c : cases) {
    RgbaImage image{c.w, c.h, std::vector<std::uint8_t>(c.bytes)};
    EXPECT_EQ(dimensions_fit(image), c.fits) << c.w << "x" << c.h << " in " << c.bytes;
  }
}

TEST(Png, RoundTripsThroughADecoderAndRefusesNoPixels) {
  // The second pixel is partly transparent, so colours multiplied by alpha on the way would show
  // up as a changed blue.
  RgbaImage image{2, 1, {255, 0, 0, 255, 0, 0, 255, 64}};
  auto png = encode_png(image);
  ASSERT_TRUE(png) << png.error();
  int w = 0, h = 0, n = 0;
  unsigned char* decoded = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png->data()),
                                                 int(png->size()), &w, &h, &n, 4);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  // n is the channel count of the file itself, whatever count was asked for, so 4 shows that alpha
  // was stored.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + 8), image.pixels);
  stbi_image_free(decoded);
  EXPECT_FALSE(encode_png(RgbaImage{240, 0, {}}));
}

}  // namespace
}  // namespace tirvane_lib::util
