/*
 * Checks how audio readings and failures from a fake platform become the commands' answers. Each
 * test sets up FakeAudio, calls get_audio_info or set_volume, and compares the returned record or
 * error text, or the levels the fake was given. Reported failures and thrown exceptions take
 * different routes: the first become an error with text, the second a default record.
 */
#include "commands/audio.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fakes/fake_platform.h"

namespace tirvane_lib::commands {
namespace {

using platform::AudioFailure;
using platform::AudioStep;

TEST(DeviceKey, TakesTheLastNonEmptyPiece) {
  struct Case {
    std::string_view id, key;
  };
  // Dots and backslashes both separate pieces, and empty pieces at the end are skipped: "abc."
  // splits into "abc" and an empty piece, so "abc" wins. With no piece left, as in "...", the
  // fallback passed by the caller is the answer.
  const Case cases[] = {
      {"{0.0.0.00000000}.{8a2c-41}", "{8a2c-41}"},
      {"alsa_output.pci-0000_00_1f.3.analog-stereo", "analog-stereo"},
      {"abc.", "abc"},
      {"a\\b\\", "b"},
      {"...", "Output Device"},
      {"", "Output Device"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(device_key(c.id, "Output Device"), c.key) << c.id;
}

TEST(GetAudioInfo, BuildsTheRecord) {
  fakes::FakeAudio audio;
  audio.reading = platform::EndpointReading{0.3f, true, "alsa_output.usb.analog-stereo",
                                            "alsa_input.usb.mono-fallback"};
  auto info = get_audio_info(audio);
  ASSERT_TRUE(info);
  // Comparing text pins the key order and the number format. A 0.3f widened to double would print
  // as 0.30000001192092896, not 0.3.
  EXPECT_EQ(
      Json(*info).dump(),
      R"({"volume":0.3,"muted":true,"output_device":"analog-stereo","input_device":"mono-fallback"})");

  // A missing device id gives "Unknown" for output but "None" for input. An id that is present but
  // has no usable piece gives the generic names further down.
  audio.reading = platform::EndpointReading{0.5f, false, std::nullopt, std::nullopt};
  info = get_audio_info(audio);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->output_device, "Unknown");
  EXPECT_EQ(info->input_device, "None");

  audio.reading = platform::EndpointReading{0.5f, false, "...", "."};
  info = get_audio_info(audio);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->output_device, "Output Device");
  EXPECT_EQ(info->input_device, "Input Device");
}

TEST(AudioCommands, EachStepHasTheCommandsOwnText) {
  struct Case {
    AudioStep step;
    const char* read_text;
    const char* write_text;
  };
  const Case cases[] = {
      {AudioStep::CreateClient, "CoCreateInstance: e", "CoCreateInstance: e"},
      {AudioStep::DefaultRender, "GetDefaultAudioEndpoint(render): e",
       "GetDefaultAudioEndpoint: e"},
      {AudioStep::ActivateVolume, "Activate volume: e", "Activate: e"},
      {AudioStep::ReadVolume, "GetVolume: e", "SetVolume: e"},
      {AudioStep::ReadMute, "GetMute: e", "SetVolume: e"},
      {AudioStep::WriteVolume, "SetVolume: e", "SetVolume: e"},
  };
  // The same step is planted as both the read and the write failure, since the two commands word
  // it differently: a failed ReadMute is "GetMute" when reading and "SetVolume" when writing.
  for (const auto& c : cases) {
    fakes::FakeAudio audio;
    audio.reading = std::unexpected(AudioFailure{c.step, "e"});
    audio.write_failure = AudioFailure{c.step, "e"};
    EXPECT_EQ(get_audio_info(audio), fail(c.read_text));
    EXPECT_EQ(set_volume(audio, 0.5f), fail(c.write_text));
  }
}

TEST(SetVolume, ClampsAndRejectsNonNumbers) {
  fakes::FakeAudio audio;
  for (float level : {1.5f, -0.2f, 0.25f}) ASSERT_TRUE(set_volume(audio, level));
  EXPECT_EQ(audio.set_levels, (std::vector<float>{1.0f, 0.0f, 0.25f}));
  // NaN fails every ordered comparison, so clamping alone can't be relied on to catch it. It must
  // be refused before the fake sees it, hence still three recorded levels.
  EXPECT_FALSE(set_volume(audio, std::nanf("")));
  EXPECT_EQ(audio.set_levels.size(), 3u);
}

TEST(GetAudioInfo, AFaultAnswersTheDefaultRecord) {
  fakes::FakeAudio audio;
  // An exception is swallowed and answered with the default record, unlike an AudioFailure, which
  // reaches the caller as an error.
  audio.throw_on_read = true;
  EXPECT_EQ(get_audio_info(audio), AudioInfo{});
}

}  // namespace
}  // namespace tirvane_lib::commands
