#pragma once
// The default playback and recording devices: master volume, mute, and their ID strings.
#include <memory>
#include <optional>
#include <string>

#include "util/result.h"

namespace tirvane_lib::platform {

// The step that failed, so that each command can word it its own way.
enum class AudioStep {
  CreateClient,
  DefaultRender,
  ActivateVolume,
  ReadVolume,
  ReadMute,
  WriteVolume
};

struct AudioFailure {
  AudioStep step;
  std::string error;  // "the system's message (0xXXXXXXXX)"
};

struct EndpointReading {
  float volume = 0;  // 0 to 1
  bool muted = false;
  std::optional<std::string> render_id;   // nullopt: the ID could not be read
  std::optional<std::string> capture_id;  // nullopt: there is no recording device
};

class AudioEndpoints {
 public:
  virtual ~AudioEndpoints() = default;
  virtual std::expected<EndpointReading, AudioFailure> read_default() = 0;
  virtual std::expected<void, AudioFailure> set_master_volume(float level) = 0;  // 0 to 1
};

AudioEndpoints& system_audio();

}  // namespace tirvane_lib::platform
