#pragma once
// The lintel's volume display: the default playback device's master volume and mute state.
// Commands get_audio_info, set_volume; no events; no start step.
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio.h"
#include "shell/command.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::commands {

struct AudioInfo {
  float volume = 0;
  bool muted = false;
  std::string output_device;
  std::string input_device;
  friend bool operator==(const AudioInfo&, const AudioInfo&) = default;
};
void to_json(Json& json, const AudioInfo& info);

// The last non-empty piece of an endpoint ID split at "." and "\"; `fallback` when none is left.
std::string device_key(std::string_view id, std::string_view fallback);

Result<AudioInfo> get_audio_info(platform::AudioEndpoints& endpoints);
Result<void> set_volume(platform::AudioEndpoints& endpoints, float level);

inline constexpr std::array kAudioCommands{
    shell::Command{"get_audio_info", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(r, [] { return get_audio_info(platform::system_audio()); });
                   }},
    shell::Command{"set_volume", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r, [](float level) { return set_volume(platform::system_audio(), level); },
                         shell::arg<float>("level"));
                   }},
};

}  // namespace tirvane_lib::commands
