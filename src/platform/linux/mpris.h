#pragma once
// The media sessions on Linux: MPRIS players on the session bus.
#include <memory>
#include <string>

#include "platform/media.h"

namespace tirvane_lib::platform {

struct MprisSettings {
  std::string bus_address;  // empty: the session bus
  // Longer than the reading's answer bound, so that a hung player gives the empty record.
  int call_timeout_ms = 2000;
  int transport_timeout_ms = 2500;
};

// The players, with the one whose playback last changed as the current.
std::shared_ptr<MediaPlatform> make_mpris_platform(MprisSettings settings = {});

}  // namespace tirvane_lib::platform
