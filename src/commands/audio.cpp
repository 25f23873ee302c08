/*
 * Reads and sets the default playback device's volume and words the platform's failures by the
 * step that failed. Reading and writing have separate tables because some steps read differently
 * in each. get_audio_info turns a failed reading into a default AudioInfo, with volume 0 and empty
 * device names, while set_volume hands its errors to the caller.
 */
#include "commands/audio.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "commands/float_json.h"
#include "commands/guarded.h"
#include "log/log.h"

namespace tirvane_lib::commands {
namespace {

constexpr std::string_view kTarget = "tirvane_lib::commands::audio::windows_impl";

std::string read_text(const platform::AudioFailure& f) {
  using enum platform::AudioStep;
  switch (f.step) {
    case CreateClient:
      return "CoCreateInstance: " + f.error;
    case DefaultRender:
      return "GetDefaultAudioEndpoint(render): " + f.error;
    case ActivateVolume:
      return "Activate volume: " + f.error;
    case ReadVolume:
      return "GetVolume: " + f.error;
    case ReadMute:
      return "GetMute: " + f.error;
    case WriteVolume:
      return "SetVolume: " + f.error;
  }
  return f.error;
}

std::string write_text(const platform::AudioFailure& f) {
  using enum platform::AudioStep;
  switch (f.step) {
    case CreateClient:
      return "CoCreateInstance: " + f.error;
    case DefaultRender:
      return "GetDefaultAudioEndpoint: " + f.error;
    case ActivateVolume:
      return "Activate: " + f.error;
    // The two read steps have no wording of their own here and share that of the write.
    case ReadVolume:
    case ReadMute:
    case WriteVolume:
      return "SetVolume: " + f.error;
  }
  return f.error;
}

}  // namespace

void to_json(Json& json, const AudioInfo& info) {
  json = Json{{"volume", float_json(info.volume)},
              {"muted", info.muted},
              {"output_device", info.output_device},
              {"input_device", info.input_device}};
}

std::string device_key(std::string_view id, std::string_view fallback) {
  // Works backwards from the end, dropping empty pieces: "a.b.." is cut to "a.b." and then "a.b",
  // which gives "b". An id of separators only shrinks to nothing and gives the fallback. Without a
  // separator the whole id is the piece, so the loop ends there.
  while (!id.empty()) {
    const auto cut = id.find_last_of(".\\");
    const auto piece = cut == std::string_view::npos ? id : id.substr(cut + 1);
    if (!piece.empty()) return std::string(piece);
    id = id.substr(0, cut);
  }
  return std::string(fallback);
}

namespace {
Result<AudioInfo> read_audio_info(platform::AudioEndpoints& endpoints) {
  auto reading = endpoints.read_default();
  if (!reading) return fail(read_text(reading.error()));
  AudioInfo info;
  info.volume = std::clamp(reading->volume, 0.0f, 1.0f);
  info.muted = reading->muted;
  // "Unknown" means there was no id at all; "Output Device" means there was one, but with no
  // usable piece. The input below differs in using "None".
  info.output_device =
      reading->render_id ? device_key(*reading->render_id, "Output Device") : "Unknown";
  info.input_device =
      reading->capture_id ? device_key(*reading->capture_id, "Input Device") : "None";
  logging::debug(kTarget, "Audio: volume={:.0f}% muted={} output={}", info.volume * 100.0f,
                 info.muted, info.output_device);
  return info;
}
}  // namespace

Result<AudioInfo> get_audio_info(platform::AudioEndpoints& endpoints) {
  return guarded(kTarget, "Audio info", [&] { return read_audio_info(endpoints); })
      .value_or(AudioInfo{});
}

Result<void> set_volume(platform::AudioEndpoints& endpoints, float level) {
  // NaN would pass through the clamp untouched.
  if (!std::isfinite(level)) return fail("SetVolume: the level is not a number");
  auto done = endpoints.set_master_volume(std::clamp(level, 0.0f, 1.0f));
  if (!done) return fail(write_text(done.error()));
  return {};
}

}  // namespace tirvane_lib::commands
