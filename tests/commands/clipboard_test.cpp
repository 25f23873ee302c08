/*
 * Exercises the clipboard commands and the delayed paste against fakes of the app, keyboard,
 * focused app and clipboard. Pictures come from gradient(), pass through the code under test into
 * a PNG data URL, and are measured again by decode(), so sizes are checked on the encoded result.
 * The paste tests use the real steady clock and wait for the command's reply before counting key
 * presses, since the paste happens after the call has returned.
 */
#include "commands/clipboard.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <chrono>
#include <future>

#include "commands/window.h"
#include "fakes/fake_app.h"
#include "fakes/fake_clipboard.h"
#include "util/base64.h"

namespace tirvane_lib::commands {
namespace {

using util::RgbaImage;

// Appends 4 bytes per pixel, row by row without padding, so the buffer holds exactly w * h * 4
// bytes. Channel values wrap at 256: x = 256 gives red 0 again. A zero side leaves the buffer
// empty.
RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
  RgbaImage image{w, h, {}};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      image.pixels.insert(image.pixels.end(),
                          {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), 255});
    }
  }
  return image;
}

// The PNG inside a data URL, decoded.
struct Decoded {
  int width = 0, height = 0;
};
Decoded decode(const std::string& data_url) {
  const std::string prefix = "data:image/png;base64,";
  EXPECT_TRUE(data_url.starts_with(prefix));
  const auto png = util::from_base64(data_url.substr(prefix.size()));
  EXPECT_TRUE(png);
  Decoded out;
  int channels = 0;
  // The last argument asks for RGBA whatever the file holds, and the size comes back through the
  // pointers. The pixels are freed at once because only the size is compared.
  unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png->data()),
                                                int(png->size()), &out.width, &out.height,
                                                &channels, 4);
  EXPECT_NE(pixels, nullptr);
  stbi_image_free(pixels);
  return out;
}

TEST(ClipboardImage, HashesTheUnscaledTightPicture) {
  EXPECT_EQ(clipboard_image_hash(RgbaImage{1, 1, {0xff, 0, 0, 0xff}}), "782e068112314aad");
  EXPECT_EQ(clipboard_image_hash(RgbaImage{}), clipboard_image_hash(RgbaImage{}));
  auto a = gradient(300, 20), b = a;
  EXPECT_EQ(clipboard_image_hash(a), clipboard_image_hash(b));
  // Byte 601 is the green value of pixel 150 in the first row. One flipped bit there must change
  // the hash, even though this 300 wide picture is scaled down for its data URL.
  b.pixels[4 * 150 + 1] ^= 1;
  EXPECT_NE(clipboard_image_hash(a), clipboard_image_hash(b));
  // Zero-padded to 16 digits.
  for (std::uint32_t w = 0; w < 40; ++w) EXPECT_EQ(clipboard_image_hash(gradient(w, 1)).size(), 16u);
}

TEST(ClipboardImage, ScalesWidePicturesTo240) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  } cases[] = {
      {240, 50, 240, 50},   // exactly 240: its own size
      {100, 7, 100, 7},     // narrower: untouched
      {241, 100, 240, 99},  // 99.58 truncated
      {480, 200, 240, 100},
      {480, 1, 240, 1},     // would be 0 rows: kept at one
      {5000, 3, 240, 1},
  };
  // Checks each size as computed and as encoded. For 5000 by 3, 3 * 240 / 5000 is 0.144, which
  // truncates to 0 and is raised to 1.
  for (const auto& c : cases) {
    EXPECT_EQ(shelf_size(c.w, c.h), std::pair(c.want_w, c.want_h)) << c.w << "x" << c.h;
    auto image = clipboard_image_from(gradient(c.w, c.h));
    ASSERT_TRUE(image) << image.error();
    const auto png = decode(image->data_url);
    EXPECT_EQ(png.width, int(c.want_w));
    EXPECT_EQ(png.height, int(c.want_h));
  }
}

TEST(ClipboardImage, RefusesPixelsThatDoNotMatchTheSize) {
  // One byte short of the 64 that 4 by 4 RGBA pixels take.
  RgbaImage short_rows{4, 4, std::vector<std::uint8_t>(4 * 4 * 4 - 1)};
  EXPECT_EQ(clipboard_image_from(short_rows), fail("bad image dimensions"));
  // The product of the sides is just under 2^64, so multiplying by 4 no longer fits in 64 bits.
  // The size must be refused, not compared in wrapped form.
  RgbaImage overflowing{0xFFFFFFFF, 0xFFFFFFFF, std::vector<std::uint8_t>(64)};
  EXPECT_EQ(clipboard_image_from(overflowing), fail("bad image dimensions"));
  // No rows at all cannot be encoded: the encoder's text.
  auto empty = clipboard_image_from(RgbaImage{10, 0, {}});
  // Zero bytes do match 10 * 0 * 4, so this picture passes the size check and fails later.
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().starts_with("PNG encoding failed")) << empty.error();
}

TEST(ClipboardCommands, PassTheFacilityThroughAndSerialiseInOrder) {
  fakes::FakeClipboard clipboard;
  EXPECT_EQ(get_clipboard_text(clipboard), fail("the clipboard holds no text"));
  EXPECT_EQ(get_clipboard_image(clipboard).error(), "the clipboard holds no image");
  const auto before = get_clipboard_sequence(clipboard);
  EXPECT_EQ(get_clipboard_sequence(clipboard), before);
  ASSERT_TRUE(set_clipboard_text(clipboard, "héllo\n"));
  EXPECT_FALSE(clipboard.secret);
  ASSERT_TRUE(set_clipboard_text(clipboard, "héllo\n", true));
  EXPECT_TRUE(clipboard.secret);
  // The sequence holds still while nothing is written and differs after a write.
  EXPECT_NE(get_clipboard_sequence(clipboard), before);
  EXPECT_EQ(get_clipboard_text(clipboard), "héllo\n");

  clipboard.image = RgbaImage{1, 1, {0xff, 0, 0, 0xff}};
  const Json json = *get_clipboard_image(clipboard);
  EXPECT_EQ(json.dump().find("{\"dataUrl\":\"data:image/png;base64,"), 0u) << json.dump();
  EXPECT_EQ(json["hash"], "782e068112314aad");
}

TEST(PasteDeadline, SaturatesInsteadOfWrapping) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  EXPECT_EQ(paste_deadline(now, 0), now);
  EXPECT_EQ(paste_deadline(now, 1500), now + milliseconds(1500));
  // 2^62 ms overflows a 64-bit count of nanoseconds, and all bits set becomes -1 ms when read as
  // signed, which would put the deadline in the past.
  for (std::uint64_t huge : {std::uint64_t(1) << 62, ~std::uint64_t(0)}) {
    const auto deadline = paste_deadline(now, huge);
    EXPECT_GT(deadline, now + hours(24 * 365 * 100)) << huge;
  }
}

// Gives one preset answer and records every scheme it is asked about. An empty answer means the
// owner of the focus cannot be told.
struct FixedFocus final : platform::FocusedApp {
  std::optional<bool> answer;
  std::vector<std::string> asked;
  std::optional<bool> belongs_to_handler_of(std::string_view scheme) override {
    asked.emplace_back(scheme);
    return answer;
  }
};

TEST(PasteAfterDelay, PressesOnceTheTimerEndsThenAnswersNull) {
  fakes::FakeApp app;
  fakes::FakeKeyboard keyboard;
  FixedFocus focus;
  auto call = app.request("paste_after_delay");
  const auto start = std::chrono::steady_clock::now();
  paste_after_delay(app.app, keyboard, focus, 150, std::nullopt, call.reply);
  // Still zero right after the call: the delay must not block the caller.
  EXPECT_EQ(keyboard.pastes, 0);
  EXPECT_EQ(call.reply->wait(std::chrono::seconds(5)), fakes::Answer::resolved(Json()));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  EXPECT_EQ(keyboard.pastes, 1);

  // A delay past the clock's end waits instead of pasting at once.
  auto forever = app.request("paste_after_delay");
  paste_after_delay(app.app, keyboard, focus, ~std::uint64_t(0), std::nullopt, forever.reply);
  EXPECT_FALSE(forever.reply->wait(std::chrono::milliseconds(200)));
  EXPECT_EQ(keyboard.pastes, 1);
  EXPECT_TRUE(focus.asked.empty());
}

TEST(PasteAfterDelay, PastesOnlyIntoTheTargetAppWhereThatCanBeTold) {
  fakes::FakeApp app;
  const struct {
    std::optional<bool> belongs;
    int pastes;
  } cases[] = {{true, 1}, {false, 0}, {std::nullopt, 1}};
  // The reply resolves to null even when the paste is skipped, so the caller can't tell the cases
  // apart. Only a definite false prevents the paste.
  for (const auto& c : cases) {
    fakes::FakeKeyboard keyboard;
    FixedFocus focus;
    focus.answer = c.belongs;
    auto call = app.request("paste_after_delay");
    paste_after_delay(app.app, keyboard, focus, 0, "discord", call.reply);
    EXPECT_EQ(call.reply->wait(std::chrono::seconds(5)), fakes::Answer::resolved(Json()));
    EXPECT_EQ(keyboard.pastes, c.pastes);
    EXPECT_EQ(focus.asked, std::vector<std::string>{"discord"});
  }
}

}  // namespace
}  // namespace tirvane_lib::commands
