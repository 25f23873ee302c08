#pragma once
// The PulseAudio backend of the audio endpoints.
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio.h"

namespace tirvane_lib::platform {

struct PulseSettings {
  std::string server;  // empty: the user's default server
  int timeout_ms = 2000;
};

// The endpoint ID of a sink or source by its name: the name, a backslash and the name once more
// with its full stops as underscores. The key taken from an ID's last piece is then the whole
// device ("alsa_output_pci-0000_00_1f_3_analog-stereo"), where the name's own last piece is
// the profile ("analog-stereo") that nearly every card shares.
std::string endpoint_id(std::string_view name);

// The PulseAudio client (served by PipeWire on current desktops). Keeps one connection and
// makes it again after it broke; never starts a server.
std::unique_ptr<AudioEndpoints> make_pulse_endpoints(PulseSettings settings = {});

}  // namespace tirvane_lib::platform
