#pragma once
// The PulseAudio backend of the audio endpoints.
#include <memory>
#include <string>

#include "platform/audio.h"

namespace tirvane_lib::platform {

struct PulseSettings {
  std::string server;  // empty: the user's default server
  int timeout_ms = 2000;
};

// The PulseAudio client (served by PipeWire on current desktops). Keeps one connection and
// makes it again after it broke; never starts a server.
std::unique_ptr<AudioEndpoints> make_pulse_endpoints(PulseSettings settings = {});

}  // namespace tirvane_lib::platform
