#include "commands/audio.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fakes/fake_platform.h"
#include "fakes/sound_server.h"
#include "shell/test_support.h"

namespace tirvane_lib::commands {
namespace {

using platform::AudioFailure;
using platform::AudioStep;

TEST(DeviceKey, TakesTheLastNonEmptyPiece) {
  struct Case {
    std::string_view id, key;
  };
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
  EXPECT_EQ(
      Json(*info).dump(),
      R"({"volume":0.3,"muted":true,"output_device":"analog-stereo","input_device":"mono-fallback"})");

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
  EXPECT_FALSE(set_volume(audio, std::nanf("")));
  EXPECT_EQ(audio.set_levels.size(), 3u);
}

TEST(GetAudioInfo, AFaultAnswersTheDefaultRecord) {
  fakes::FakeAudio audio;
  audio.throw_on_read = true;
  EXPECT_EQ(get_audio_info(audio), AudioInfo{});
}

TEST(PulseEndpoints, NoServerMeansNoPlaybackDevice) {
  tirvane_test::TempDir dir;
  auto pulse = platform::make_pulse_endpoints({"unix:" + (dir.path() / "none").string(), 2000});
  const auto info = get_audio_info(*pulse);
  ASSERT_FALSE(info);
  EXPECT_TRUE(info.error().starts_with("GetDefaultAudioEndpoint(render): ")) << info.error();
  EXPECT_TRUE(set_volume(*pulse, 0.5f).error().starts_with("GetDefaultAudioEndpoint: "));
}

TEST(PulseEndpoints, SetsAndReadsBackThroughARealServer) {
  if (!std::filesystem::exists("/usr/bin/pulseaudio")) GTEST_SKIP() << "no pulseaudio";
  tirvane_test::TempDir dir;
  fakes::PrivateSoundServer server(dir.path());
  ASSERT_TRUE(server.ready());
  auto pulse = platform::make_pulse_endpoints({server.server(), 5000});

  ASSERT_TRUE(set_volume(*pulse, 0.3f));
  auto info = get_audio_info(*pulse);
  ASSERT_TRUE(info) << info.error();
  EXPECT_NEAR(info->volume, 0.3f, 0.001f);
  EXPECT_FALSE(info->muted);
  EXPECT_EQ(info->output_device, "sink");
  EXPECT_EQ(info->input_device, "None") << "the sink's monitor is no microphone";

  ASSERT_TRUE(set_volume(*pulse, 1.7f));
  EXPECT_NEAR(get_audio_info(*pulse)->volume, 1.0f, 0.001f);

  ASSERT_EQ(server.pactl({"set-sink-mute", "test.sink", "1"}), 0);
  info = get_audio_info(*pulse);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->muted);
  EXPECT_NEAR(info->volume, 1.0f, 0.001f) << "a muted device keeps its volume";
}

}  // namespace
}  // namespace tirvane_lib::commands
