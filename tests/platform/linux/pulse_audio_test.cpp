#include "platform/linux/pulse_audio.h"

#include <gtest/gtest.h>

#include <cmath>

#include "commands/audio.h"
#include "fakes/sound_server.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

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
