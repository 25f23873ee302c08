// The MPRIS backend against a player of our own on a private bus, read and steered through the
// media commands.
#include "platform/linux/mpris.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "commands/media.h"
#include "fakes/fake_bus_service.h"
#include "fakes/fake_media.h"
#include "fakes/fake_mpris_player.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Builds the metadata dictionary of a player, with the length in microseconds as MPRIS has it. The
// track id and the art are left out when null, which is how the tests get a player without them.
GVariant* metadata(const char* title, std::vector<const char*> artists, const char* album,
                   std::int64_t length_us, const char* track_id = nullptr,
                   const char* art = nullptr) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(title));
  // The list was taken by value so that a null can be added here: the length of -1 below means
  // that the array ends at the first null.
  artists.push_back(nullptr);
  g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists.data(), -1));
  g_variant_builder_add(&b, "{sv}", "xesam:album", g_variant_new_string(album));
  g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(length_us));
  if (track_id)
    g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(track_id));
  if (art) g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(art));
  return g_variant_builder_end(&b);
}

// Gives each test its own bus and a backend that knows only that bus, so players on the desktop
// are not seen. The bus is declared first and so outlives the backend.
struct Mpris : ::testing::Test {
  fakes::PrivateBus bus;
  std::shared_ptr<fakes::FakeWindowLister> windows = std::make_shared<fakes::FakeWindowLister>();
  MediaBackend backend;

  void SetUp() override {
    if (!bus.up()) GTEST_SKIP() << "dbus-daemon is not installed";
    backend = {platform::make_mpris_platform({.bus_address = bus.address()}), windows};
  }

  // Waits until `done` holds of the reading, or fails the test.
  MediaInfo wait_for(const std::function<bool(const MediaInfo&)>& done) {
    // Kept from the last reading that worked, so that the failure message can tell what was there
    // instead.
    MediaInfo last;
    // A player's changes reach the backend over the bus some time after they are made, hence the
    // polling: up to 100 readings with 20 ms between them, two seconds plus the time of the calls.
    for (int i = 0; i < 100; ++i) {
      if (auto info = get_media_info(backend)) {
        last = *info;
        if (done(last)) return last;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    // Marks the test failed without stopping it, so a caller goes on with the last reading.
    ADD_FAILURE() << "never came: last title '" << last.title << "'";
    return last;
  }
};

TEST_F(Mpris, ReadsThePlayer) {
  tirvane_test::TempDir dir;
  const auto cover = dir.path() / "cover art.png";
  // The eight bytes of the PNG signature and then four more: enough to pass for a picture, and
  // short enough to compare in full. The twelve bytes make the sixteen base64 characters expected
  // below.
  std::ofstream(cover, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "rest";
  // The space in the file name becomes %20 in the URI, so the cover is found only if the backend
  // decodes it.
  gchar* cover_uri = g_filename_to_uri(cover.c_str(), nullptr, nullptr);

  fakes::FakeMprisPlayer player(bus.address(), "vlc.instance4242");
  ASSERT_TRUE(player.owned());
  player.set("PlaybackStatus", g_variant_new_string("Playing"));
  player.set("Metadata", metadata("Song", {"A", "B"}, "Album", 200'000'000, "/t/1", cover_uri));
  // MPRIS counts in microseconds and the reading in milliseconds: 5'000'000 becomes 5'000, and the
  // length of 200'000'000 becomes 200'000.
  player.set("Position", g_variant_new_int64(5'000'000));
  player.set("Shuffle", g_variant_new_boolean(TRUE));
  player.set("LoopStatus", g_variant_new_string("Playlist"));
  player.set("Rate", g_variant_new_double(1.0));
  g_free(cover_uri);

  const auto info = wait_for([](const MediaInfo& i) { return !i.title.empty(); });
  EXPECT_EQ(info.title, "Song");
  EXPECT_EQ(info.artist, "A, B");
  EXPECT_EQ(info.album, "Album");
  EXPECT_EQ(info.album_art_base64, "iVBORw0KGgpyZXN0");
  EXPECT_TRUE(info.is_playing);
  // The player is playing, so the position may have moved on a little by the time it is read. The
  // range allows for less than 100 ms of that.
  EXPECT_GE(info.position_ms, 5'000u);
  EXPECT_LT(info.position_ms, 5'100u) << "the position was read just now";
  EXPECT_EQ(info.duration_ms, 200'000u);
  EXPECT_EQ(info.source_app, "vlc") << "the bus name without its instance";
  EXPECT_TRUE(info.is_shuffled);
  EXPECT_EQ(info.repeat_mode, "all");

  player.set("LoopStatus", g_variant_new_string("Track"));
  player.unset("Shuffle");
  // Read once without waiting: the new loop mode and the missing Shuffle must show in the very
  // next reading.
  const auto again = *get_media_info(backend);
  EXPECT_EQ(again.repeat_mode, "one");
  EXPECT_FALSE(again.is_shuffled);
}

TEST_F(Mpris, ItsDesktopEntryNamesTheApp) {
  fakes::FakeMprisPlayer player(bus.address(), "vlc.instance7");
  ASSERT_TRUE(player.owned());
  // The desktop entry goes before the bus name as the source, and is put in lower case.
  player.set_desktop_entry("Org.Example.Player");
  player.set("Metadata", metadata("Song", {"A"}, "", 1'000'000));
  EXPECT_EQ(wait_for([](const MediaInfo& i) { return !i.title.empty(); }).source_app,
            "org.example.player");
}

TEST_F(Mpris, SteersThePlayer) {
  fakes::FakeMprisPlayer player(bus.address(), "fake");
  ASSERT_TRUE(player.owned());
  player.set("Metadata", metadata("Song", {"A"}, "", 200'000'000, "/t/7"));
  player.set("Position", g_variant_new_int64(1'000'000));
  player.set("Shuffle", g_variant_new_boolean(FALSE));
  player.set("LoopStatus", g_variant_new_string("None"));
  wait_for([](const MediaInfo& i) { return i.title == "Song"; });

  EXPECT_EQ(media_play_pause(backend), Result<void>{});
  EXPECT_EQ(media_next(backend), Result<void>{});
  EXPECT_EQ(media_prev(backend), Result<void>{});
  // The target is in milliseconds and goes out in microseconds, 90'000 as 90000000, together with
  // the id of the track it is meant for.
  EXPECT_EQ(media_seek(backend, 90'000), Result<void>{});
  // The argument is the state wanted and not a flip: shuffle is already off here, and false is
  // still sent.
  EXPECT_EQ(media_toggle_shuffle(backend, false), Result<void>{});
  EXPECT_EQ(media_set_repeat(backend, "one"), Result<void>{});
  EXPECT_EQ(media_set_repeat(backend, "all"), Result<void>{});
  // The modes are matched with their case, so "ALL" is not "all" and comes out as 'None' in the
  // calls below.
  EXPECT_EQ(media_set_repeat(backend, "ALL"), Result<void>{});
  // SetPosition needs a track id, so without one the seek is sent as an offset from the current
  // position: 90'000'000 - 1'000'000 = 89'000'000 microseconds.
  player.set("Metadata", metadata("Song", {"A"}, "", 200'000'000));
  EXPECT_EQ(media_seek(backend, 90'000), Result<void>{}) << "no track id: a relative seek";
  // The whole list is compared, so the order counts and an extra call would fail the test too.
  EXPECT_EQ(
      player.calls(),
      (std::vector<std::string>{
          "PlayPause ()", "Next ()", "Previous ()", "SetPosition ('/t/7', 90000000)",
          "Set ('org.mpris.MediaPlayer2.Player', 'Shuffle', <false>)",
          "Set ('org.mpris.MediaPlayer2.Player', 'LoopStatus', <'Track'>)",
          "Set ('org.mpris.MediaPlayer2.Player', 'LoopStatus', <'Playlist'>)",
          "Set ('org.mpris.MediaPlayer2.Player', 'LoopStatus', <'None'>)", "Seek (89000000,)"}));
}

TEST_F(Mpris, APlayerThatCannotSaysSo) {
  fakes::FakeMprisPlayer player(bus.address(), "fake");
  ASSERT_TRUE(player.owned());
  player.set("Metadata", metadata("Song", {"A"}, "", 1'000'000));
  wait_for([](const MediaInfo& i) { return i.title == "Song"; });
  // The refusals below come from what the player says of itself, without trying the call first.
  player.set("CanGoNext", g_variant_new_boolean(FALSE));
  player.set("CanSeek", g_variant_new_boolean(FALSE));
  EXPECT_EQ(media_next(backend), fail("media app declined the request"));
  EXPECT_EQ(media_seek(backend, 10), fail("media app declined the request"));
  // Shuffle was never set on this player, and a missing property is answered like a refusal.
  EXPECT_EQ(media_toggle_shuffle(backend, true), fail("media app declined the request"))
      << "a player without a Shuffle property has none";
  player.set("CanControl", g_variant_new_boolean(FALSE));
  EXPECT_EQ(media_play_pause(backend), fail("media app declined the request"));
  EXPECT_TRUE(player.calls().empty()) << "nothing is sent that the player refuses";
  EXPECT_EQ(media_prev(backend), Result<void>{});
}

TEST_F(Mpris, TheCurrentPlayerIsTheLastWhosePlaybackChanged) {
  // Must come before the players appear, so that the tracker sees them arrive and change in the
  // order of the test.
  ASSERT_TRUE(backend.media->request_manager()) << "the tracker follows the bus from now on";
  fakes::FakeMprisPlayer first(bus.address(), "first");
  first.set("Metadata", metadata("First", {"A"}, "", 1'000'000));
  wait_for([](const MediaInfo& i) { return i.title == "First"; });

  auto second = std::make_unique<fakes::FakeMprisPlayer>(bus.address(), "second");
  second->set("Metadata", metadata("Second", {"B"}, "", 1'000'000));
  // Both players are on the bus by now and neither has reported playback, so the one that was
  // there first stays.
  EXPECT_EQ(wait_for([](const MediaInfo& i) { return !i.title.empty(); }).title, "First")
      << "a newcomer that does nothing does not take over";
  second->set("PlaybackStatus", g_variant_new_string("Paused"), true);
  wait_for([](const MediaInfo& i) { return i.title == "Second"; });

  // A player that is playing goes before the one that changed to paused; once it pauses too, the
  // reading goes back to the second.
  first.set("PlaybackStatus", g_variant_new_string("Playing"));
  wait_for([](const MediaInfo& i) { return i.title == "First" && i.is_playing; });
  EXPECT_EQ(media_next(backend), Result<void>{});
  EXPECT_EQ(first.calls(), std::vector<std::string>{"Next ()"}) << "the playing one is steered";
  first.set("PlaybackStatus", g_variant_new_string("Paused"));
  wait_for([](const MediaInfo& i) { return i.title == "Second"; });

  // Destroying the fake takes its name off the bus, and the remaining player becomes the current
  // one.
  second.reset();
  wait_for([](const MediaInfo& i) { return i.title == "First"; });
}

TEST_F(Mpris, NothingPlayingIsKnownWithoutAsking) {
  EXPECT_FALSE(backend.media->known_idle()) << "nothing is known before the bus is followed";
  // An empty reading is a success here, not a failure. This first one also starts following the
  // bus, after which the backend can tell that no player is there.
  EXPECT_EQ(get_media_info(backend), MediaInfo{});
  EXPECT_TRUE(backend.media->known_idle());
  EXPECT_EQ(idle_media_info(backend), MediaInfo{});

  // Held by pointer so that the player can leave the bus in the middle of the test.
  auto player = std::make_unique<fakes::FakeMprisPlayer>(bus.address(), "late");
  player->set("Metadata", metadata("Late", {"A"}, "", 1'000'000));
  wait_for([](const MediaInfo& i) { return i.title == "Late"; });
  EXPECT_FALSE(backend.media->known_idle());
  // No value means that the shortcut does not apply and a full reading is needed, which is not the
  // same as an empty reading.
  EXPECT_EQ(idle_media_info(backend), std::nullopt) << "a player there is asked";

  player.reset();
  wait_for([](const MediaInfo& i) { return i.title.empty(); });
  EXPECT_TRUE(backend.media->known_idle()) << "the player's leaving was followed";
}

TEST_F(Mpris, AHungPlayerHoldsNothing) {
  fakes::FakeMprisPlayer player(bus.address(), "fake");
  ASSERT_TRUE(player.owned());
  player.set("Metadata", metadata("Song", {"A"}, "", 1'000'000));
  wait_for([](const MediaInfo& i) { return i.title == "Song"; });

  // The player stays on the bus but no longer answers this method, so only a time limit in the
  // backend can end the call.
  player.hang("Next");
  auto start = steady_clock::now();
  EXPECT_EQ(media_next(backend), fail("media request timed out"));
  EXPECT_LT(steady_clock::now() - start, milliseconds(3'200));

  player.hang("GetAll");
  // Asked twice, as the second reading must keep within the limit as well. A player that does not
  // answer gives an empty reading and not an error.
  for (int call = 0; call < 2; ++call) {
    start = steady_clock::now();
    EXPECT_EQ(get_media_info(backend), MediaInfo{});
    EXPECT_LT(steady_clock::now() - start, milliseconds(1'700));
  }
}

TEST_F(Mpris, NoBusIsAFailureText) {
  backend.media = platform::make_mpris_platform({.bus_address = "unix:path=/nonexistent/bus"});
  const auto info = get_media_info(backend);
  ASSERT_FALSE(info);
  // Only one word is looked for, since the rest of the text may come from the library below. The
  // command that follows must fail with exactly the same text.
  EXPECT_NE(info.error().find("connect"), std::string::npos) << info.error();
  EXPECT_EQ(media_play_pause(backend), fail(info.error()));
}

}  // namespace
}  // namespace tirvane_lib::commands
