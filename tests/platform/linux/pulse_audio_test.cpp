/*
 * Checks the audio commands against PulseAudio endpoints: how device names become keys, what comes
 * back when no server answers, and whether volume and mute survive a round trip. The first two
 * need no sound server; the last starts a private one and is skipped where pulseaudio is not
 * installed.
 */
#include "platform/linux/pulse_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "commands/audio.h"
#include "fakes/sound_server.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

// Real sink and source names of several cards, as PulseAudio and PipeWire give them: the key of
// each tells the device apart, where the name's last piece alone is mostly the profile.
TEST(PulseEndpoints, EachDeviceHasItsOwnKey) {
  struct Case {
    std::string_view name, key;
  };
  const Case cases[] = {
      {"alsa_output.pci-0000_00_1f.3.analog-stereo", "alsa_output_pci-0000_00_1f_3_analog-stereo"},
      {"alsa_output.usb-Logitech_USB_Headset-00.analog-stereo",
       "alsa_output_usb-Logitech_USB_Headset-00_analog-stereo"},
      {"alsa_output.pci-0000_01_00.1.hdmi-stereo-extra1",
       "alsa_output_pci-0000_01_00_1_hdmi-stereo-extra1"},
      {"alsa_output.usb-Focusrite_Scarlett_2i2_USB-00.pro-output-0",
       "alsa_output_usb-Focusrite_Scarlett_2i2_USB-00_pro-output-0"},
      {"bluez_output.00_1B_66_AA_BB_CC.1", "bluez_output_00_1B_66_AA_BB_CC_1"},
      {"bluez_sink.00_1B_66_AA_BB_CC.a2dp_sink", "bluez_sink_00_1B_66_AA_BB_CC_a2dp_sink"},
      {"alsa_input.pci-0000_00_1f.3.analog-stereo", "alsa_input_pci-0000_00_1f_3_analog-stereo"},
      {"alsa_input.usb-Logitech_USB_Headset-00.mono-fallback",
       "alsa_input_usb-Logitech_USB_Headset-00_mono-fallback"},
      {"auto_null", "auto_null"},
      {"odd\\name.", "odd_name_"},
  };
  // Dots and backslashes both turn into underscores, so different names could in principle meet in
  // one key, as a.b and a_b would. The set shows that the names listed here don't.
  std::set<std::string> keys;
  for (const auto& c : cases) {
    const std::string key = device_key(platform::endpoint_id(c.name), "Output Device");
    EXPECT_EQ(key, c.key) << c.name;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), std::size(cases)) << "no two devices share a key";
}

TEST(PulseEndpoints, NoServerMeansNoPlaybackDevice) {
  tirvane_test::TempDir dir;
  // The socket path lies in a fresh, empty directory, so the connection has to fail.
  auto pulse = platform::make_pulse_endpoints({"unix:" + (dir.path() / "none").string(), 2000});
  const auto info = get_audio_info(*pulse);
  ASSERT_FALSE(info);
  // Reading and setting report the failure under different prefixes, and callers see that text as
  // it is.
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
  // The server keeps volume as an integer, so 0.3 comes back only approximately.
  EXPECT_NEAR(info->volume, 0.3f, 0.001f);
  EXPECT_FALSE(info->muted);
  EXPECT_EQ(info->output_device, "test_sink");
  // PulseAudio gives every sink a monitor source. It is the only input here and must not be
  // offered as a microphone.
  EXPECT_EQ(info->input_device, "None") << "the sink's monitor is no microphone";

  // A request above full volume is cut to 1.0 instead of amplifying the sound.
  ASSERT_TRUE(set_volume(*pulse, 1.7f));
  EXPECT_NEAR(get_audio_info(*pulse)->volume, 1.0f, 0.001f);

  // The mute comes from another client, so the endpoints must report the server's present state
  // and not what was last set through them.
  ASSERT_EQ(server.pactl({"set-sink-mute", "test.sink", "1"}), 0);
  info = get_audio_info(*pulse);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->muted);
  EXPECT_NEAR(info->volume, 1.0f, 0.001f) << "a muted device keeps its volume";
}

}  // namespace
}  // namespace tirvane_lib::commands
