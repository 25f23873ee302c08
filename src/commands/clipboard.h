#pragma once
// Commands get_clipboard_text, get_clipboard_image, set_clipboard_text, get_clipboard_sequence;
// no events, no start step. The clipboard shelf polls the counter and reads what is new.
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/clipboard.h"
#include "shell/command.h"
#include "util/image.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

inline constexpr std::uint32_t kClipboardImageWidth = 240;

struct ClipboardImage {
  std::string data_url;  // "data:image/png;base64,…"
  std::string hash;      // 16 lower-case hex digits
  friend bool operator==(const ClipboardImage&, const ClipboardImage&) = default;
};
void to_json(Json& json, const ClipboardImage& image);

// SipHash-1-3, key 0, over u32le width, u32le height, u64le byte count and the bytes.
std::string clipboard_image_hash(const util::RgbaImage& image);
// The shelf's size for a picture: at most 240 wide, the height in proportion (truncated), and
// never below one row, so a very wide picture still scales.
std::pair<std::uint32_t, std::uint32_t> shelf_size(std::uint32_t width, std::uint32_t height);
// Hash, checks, scaling and PNG for a picture read from the clipboard.
Result<ClipboardImage> clipboard_image_from(const util::RgbaImage& image);

Result<std::string> get_clipboard_text(platform::Clipboard& clipboard);
Result<ClipboardImage> get_clipboard_image(platform::Clipboard& clipboard);
Result<void> set_clipboard_text(platform::Clipboard& clipboard, const std::string& text,
                               bool secret = false);
std::uint32_t get_clipboard_sequence(platform::Clipboard& clipboard);

// The reads and the write wait on the main loop and on another program that owns the
// clipboard, so they hold a thread of the blocking pool, never a worker.
inline constexpr std::array kClipboardCommands{
    shell::Command{"get_clipboard_text", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r, [] { return get_clipboard_text(platform::system_clipboard()); });
                   }},
    shell::Command{"get_clipboard_image", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r, [] { return get_clipboard_image(platform::system_clipboard()); });
                   }},
    shell::Command{"set_clipboard_text", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [](const std::string& text, const Json& secret) -> Result<void> {
                           if (!secret.is_null() && !secret.is_boolean())
                             return fail(
                                 "invalid args `secret` for command `set_clipboard_text`: "
                                 "expected a boolean");
                           return set_clipboard_text(platform::system_clipboard(), text,
                                                     secret.is_boolean() && secret.get<bool>());
                         },
                         shell::arg<std::string>("text"), shell::arg<Json>("secret"));
                   }},
    shell::Command{"get_clipboard_sequence", shell::Mode::Inline,
                   [](shell::Request& r) {
                     return shell::call(
                         r, [] { return get_clipboard_sequence(platform::system_clipboard()); });
                   }},
};

}  // namespace tirvane_lib::commands
