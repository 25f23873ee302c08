/*
 * Keeps clipboard content in plain optionals that a test can fill or inspect, where an empty
 * optional makes the matching read fail. The keyboard double only counts, and moves no text.
 */
#pragma once
// An in-memory clipboard and a keyboard that counts pastes.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clipboard.h"
#include "platform/keyboard.h"

namespace tirvane_lib::fakes {

class FakeClipboard final : public platform::Clipboard {
 public:
  Result<std::string> read_text() override {
    std::lock_guard lock(mutex_);
    if (!text) return fail("the clipboard holds no text");
    return *text;
  }
  Result<util::RgbaImage> read_image() override {
    std::lock_guard lock(mutex_);
    if (!image) return fail("the clipboard holds no image");
    return *image;
  }
  // Text replaces any image, as one new clipboard content, and moves the sequence number on by
  // one. Assigning the fields directly leaves that number unchanged.
  Result<void> write_text(std::string_view value, bool is_secret) override {
    std::lock_guard lock(mutex_);
    text = std::string(value);
    secret = is_secret;
    image.reset();
    ++counter;
    return {};
  }
  std::uint32_t sequence() override { return counter; }

  std::optional<std::string> text;
  std::optional<util::RgbaImage> image;
  bool secret = false;
  // Atomic because sequence() reads it without taking mutex_.
  std::atomic<std::uint32_t> counter{0};

 private:
  std::mutex mutex_;
};

class FakeKeyboard final : public platform::KeyInjector {
 public:
  void press_paste() override { ++pastes; }
  std::atomic<int> pastes{0};
};

}  // namespace tirvane_lib::fakes
