/*
 * Tests how a player's state becomes a media record and how transport commands reach a player,
 * with fakes in place of the platform and a fixed clock. The position arithmetic, the source name
 * and the choice of session are called directly, largely with tables of input. The reader and
 * transport tests share a fixture: they set up the fake platform, call a command with its backend,
 * then check the answer or the requests the fake session recorded. Two tests block the fake player
 * with a gate to measure the time bounds, and open it again before they end.
 */
#include "commands/media.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "fakes/fake_media.h"
#include "support.h"

namespace tirvane_lib::commands {
namespace {

using platform::AutoRepeat;
using platform::PlaybackStatus;
using platform::TimelineSnap;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// One millisecond is 10,000 ticks, so a tick is 100 ns. Snapshots hold ticks, while the expected
// results are in milliseconds.
constexpr std::int64_t kMs = 10'000;                    // ticks
// At 100 ns a tick this is about 421 years, which falls in 2022 when counted from 1601.
constexpr std::int64_t kNow = 133'000'000'000'000'000;  // in 2022

// A playing position moves forward by the snapshot's age times the rate and is then limited to the
// length. A paused one is reported as read, even past the end. The start time is subtracted from
// both position and end.
TEST(MediaTimeline, Table) {
  struct Case {
    const char* name;
    bool playing;
    TimelineSnap snap;
    std::optional<double> rate;
    std::int64_t now;
    Timeline expected;
  };
  // Builds a snapshot that starts at 0 and was updated age_ms before kNow; a negative age puts the
  // update in the future. The field order is start, end, position, update time, which the rows
  // written out by hand follow too.
  const auto at = [](std::int64_t pos_ms, std::int64_t end_ms, std::int64_t age_ms) {
    return TimelineSnap{0, end_ms * kMs, pos_ms * kMs, kNow - age_ms * kMs};
  };
  // In the first row 30,000 ms plus 10,000 ms at rate 2 gives 50,000, cut to the end at 45,000.
  // The 20 h row has an age of 72,000,000 ms, of which 43,200,000 are added. In the last row the
  // length is 2^64 - 1 ticks, more than a signed 64-bit value holds, so a plain signed subtraction
  // would overflow; divided by 10,000 it gives 1,844,674,407,370,955 ms.
  const Case cases[] = {
      {"rate 2 over 10 s, then clamped",
       true,
       at(30'000, 45'000, 10'000),
       2.0,
       kNow,
       {45'000, 45'000}},
      {"rate 2 over 10 s", true, at(1'000, 60'000, 10'000), 2.0, kNow, {21'000, 60'000}},
      {"rate 8 counts as 1", true, at(1'000, 60'000, 10'000), 8.0, kNow, {11'000, 60'000}},
      {"rate 0 counts as 1", true, at(1'000, 60'000, 10'000), 0.0, kNow, {11'000, 60'000}},
      {"no rate counts as 1",
       true,
       at(1'000, 60'000, 10'000),
       std::nullopt,
       kNow,
       {11'000, 60'000}},
      {"rate 0.5", true, at(1'000, 60'000, 10'000), 0.5, kNow, {6'000, 60'000}},
      {"20 h old adds 12 h at most",
       true,
       at(0, 100'000'000, 72'000'000),
       1.0,
       kNow,
       {43'200'000, 100'000'000}},
      {"paused beyond the end stays",
       false,
       at(70'000, 60'000, 10'000),
       1.0,
       kNow,
       {70'000, 60'000}},
      {"paused adds nothing", false, at(1'000, 60'000, 10'000), 1.0, kNow, {1'000, 60'000}},
      {"a clock before 1970 adds nothing",
       true,
       at(1'000, 60'000, 10'000),
       1.0,
       100'000'000'000'000'000,
       {1'000, 60'000}},
      {"an update time of 0 adds nothing",
       true,
       {0, 60'000 * kMs, 1'000 * kMs, 0},
       1.0,
       kNow,
       {1'000, 60'000}},
      {"no update time: clamped only",
       true,
       {0, 60'000 * kMs, 70'000 * kMs, std::nullopt},
       1.0,
       kNow,
       {60'000, 60'000}},
      {"an update in the future adds nothing",
       true,
       at(1'000, 60'000, -5'000),
       1.0,
       kNow,
       {1'000, 60'000}},
      {"under 1 ms of length is not clamped",
       true,
       {0, 9'999, 5'000 * kMs, kNow},
       1.0,
       kNow,
       {5'000, 0}},
      {"counted from the start time",
       false,
       {5'000 * kMs, 65'000 * kMs, 8'000 * kMs, kNow},
       1.0,
       kNow,
       {3'000, 60'000}},
      {"before the start counts 0",
       false,
       {5'000 * kMs, 65'000 * kMs, 1'000 * kMs, kNow},
       1.0,
       kNow,
       {0, 60'000}},
      {"nothing readable", true, {}, 1.0, kNow, {0, 0}},
      {"extreme ticks do not overflow",
       false,
       {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0,
        std::nullopt},
       1.0,
       kNow,
       {922'337'203'685'477, 1'844'674'407'370'955}},
  };
  for (const auto& c : cases) {
    // The rate passes through rate_factor before compute_timeline sees it, so the rows with no
    // rate, 0 or 8 test the two functions together.
    EXPECT_EQ(compute_timeline(c.playing, c.snap, rate_factor(c.rate), c.now), c.expected)
        << c.name;
  }
}

// For a browser the name comes from its window titles: first from a window that contains the media
// title and a known site word, else from the one site on which all recognised windows agree, else
// it is the lower-cased id.
TEST(MediaSourceApp, Table) {
  struct Case {
    const char* id;
    const char* media_title;
    std::vector<std::string> titles;
    const char* expected;
  };
  // The second and third rows show the agreement rule: a YouTube and an Apple Music window
  // disagree, so the id stays, while two YouTube windows agree and the plain Inbox is ignored. In
  // the Ärzte row the media title must be trimmed and compared without regard to case, beyond
  // ASCII too; otherwise no window would match, the two sites would disagree and the answer would
  // be firefox.
  const Case cases[] = {
      {"MSEdge", "Song X", {"Song X - YouTube Music - Microsoft Edge"}, "ytmusic"},
      {"MSEdge", "Nowhere", {"A - YouTube", "B - Apple Music"}, "msedge"},
      {"msedge", "Nowhere", {"A - YouTube", "B - YouTube", "Inbox"}, "youtube"},
      {"msedge", "Song X", {"News - Microsoft Edge"}, "msedge"},
      // A matching window without a word does not end the search.
      {"chrome", "song", {"Song - Google Chrome", "SONG - YouTube", "B - Apple Music"}, "youtube"},
      // White space only: straight to the agreement rule.
      {"firefox", " \t\u00a0", {"A - YouTube"}, "youtube"},
      {"firefox", " Ärzte ", {"Other - YouTube", "ÄRZTE - YouTube Music"}, "ytmusic"},
      {"org.chromium.Chromium", "x", {"X - YouTube"}, "youtube"},
      {"Firefox", "x", {}, "firefox"},
      // The markers are substrings: "arc" in "research" counts as a browser.
      {"org.research.Player", "x", {"X - YouTube"}, "youtube"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_source_app(c.id, c.media_title, [&] { return c.titles; }), c.expected)
        << c.id << " / " << c.media_title;
  }
  // Titles are passed as a callback, not as a list, so that they can be left unread. The title
  // offered here would match the song, so using it would change the answer as well as the counter.
  int asked = 0;
  EXPECT_EQ(resolve_source_app("Spotify.exe", "Song",
                               [&] {
                                 ++asked;
                                 return std::vector<std::string>{"Song - YouTube"};
                               }),
            "spotify.exe");
  EXPECT_EQ(asked, 0) << "a player that is no browser never has its windows read";
}

// The words are tried in the order YouTube Music, YouTube, Apple Music. YouTube Music has to come
// before YouTube because "- youtube" is also the start of "- youtube music", and a page about
// Apple Music must not hide the site named after the dash. Apple Music itself needs no dash.
TEST(MediaSourceApp, TitleRuleOrder) {
  EXPECT_EQ(classify_browser_title("apple music - YouTube Music"), "ytmusic");
  EXPECT_EQ(classify_browser_title("Apple Music - YOUTUBE"), "youtube");
  EXPECT_EQ(classify_browser_title("Apple Music"), "apple music");
  EXPECT_EQ(classify_browser_title("YouTube"), std::nullopt) << "needs the \"- \"";
}

// A session that reports playing is chosen ahead of the platform's current one. The current one,
// which may be null, is only the fallback.
TEST(MediaSelection, PlayingWinsOverTheCurrent) {
  fakes::FakeMediaPlatform media;
  auto paused = media.add(PlaybackStatus::Paused);
  auto stopped = media.add(PlaybackStatus::Stopped);
  auto playing = media.add(PlaybackStatus::Playing);
  // Created outside the platform's list and later placed first in it, so the search has to go past
  // a session without a status to reach the playing one.
  auto unreadable = std::make_shared<fakes::FakeMediaSession>();
  unreadable->status_answer = std::nullopt;
  // The first star unwraps the result and the second the manager it holds. Each pick asks for the
  // manager again, so it sees what was changed in media since the last one.
  const auto pick = [&] { return select_media_session(**media.request_manager()); };

  media.current = paused;
  EXPECT_EQ(pick(), playing);
  media.current = playing;
  EXPECT_EQ(pick(), playing);
  playing->status_answer = PlaybackStatus::Paused;
  media.current = stopped;
  EXPECT_EQ(pick(), stopped) << "none plays: the current";
  media.current = nullptr;
  EXPECT_EQ(pick(), nullptr);
  // The current session is still null here, so the answer can only come from the search through
  // the list.
  media.sessions = {unreadable, paused};
  paused->status_answer = PlaybackStatus::Playing;
  EXPECT_EQ(pick(), paused) << "an unreadable status counts as not playing";
}

// The clock stands still at kNow, which makes positions exact. media and windows must stay
// declared above backend: members are initialised in declaration order, and backend is built from
// both.
struct MediaReader : ::testing::Test {
  std::shared_ptr<fakes::FakeMediaPlatform> media = std::make_shared<fakes::FakeMediaPlatform>();
  std::shared_ptr<fakes::FakeWindowLister> windows = std::make_shared<fakes::FakeWindowLister>();
  MediaBackend backend{media, windows, {}, [] { return kNow; }};

  // Adds a playing session and makes it current. The returned pointer lets a test change what the
  // session answers before the next call.
  std::shared_ptr<fakes::FakeMediaSession> playing() {
    auto s = media->add(PlaybackStatus::Playing);
    media->current = s;
    return s;
  }
};

// Comparing the serialised text checks the order of the keys as well as their values. The position
// is 5,000 ms plus 1,000 ms of age at rate 1.
TEST_F(MediaReader, TheRecordInFieldOrder) {
  auto s = playing();
  s->snap = platform::PlaybackSnap{std::nullopt, true, AutoRepeat::List, 1.0};
  s->line = TimelineSnap{0, 200'000 * kMs, 5'000 * kMs, kNow - 1'000 * kMs};
  s->art = std::string("\x89PNG\r\n\x1a\n", 8);
  s->app_id = "Spotify.exe";
  const auto info = get_media_info(backend);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(Json(*info).dump(),
            R"({"title":"Song","artist":"Artist","album":"Album",)"
            R"("album_art_base64":"iVBORw0KGgo=","is_playing":true,"position_ms":6000,)"
            R"("duration_ms":200000,"source_app":"spotify.exe","is_shuffled":true,)"
            R"("repeat_mode":"all"})");
  // The default limit of 8 MiB is handed to the session with the request for artwork, not just
  // applied to the bytes that come back.
  EXPECT_EQ(s->art_cap_asked, 8u * 1024 * 1024);
}

// Having no session is a success with blank fields, not an error. repeat_mode is empty here,
// whereas a session without a repeat mode reads as "none".
TEST_F(MediaReader, NoSessionGivesTheEmptyRecord) {
  const auto info = get_media_info(backend);
  ASSERT_TRUE(info);
  EXPECT_EQ(Json(*info).dump(),
            R"({"title":"","artist":"","album":"","album_art_base64":null,"is_playing":false,)"
            R"("position_ms":0,"duration_ms":0,"source_app":"","is_shuffled":false,)"
            R"("repeat_mode":""})");
}

// A single field that cannot be read falls back to a blank value and the record is still given,
// but when a whole group of fields fails to load, the call fails with that error.
TEST_F(MediaReader, UnreadableFieldsAndFailures) {
  auto s = playing();
  s->props = platform::MediaProps{std::nullopt, "Artist", std::nullopt};
  s->app_id = std::nullopt;
  s->snap = platform::PlaybackSnap{};
  s->art = std::string();
  auto info = get_media_info(backend);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, "");
  EXPECT_EQ(info->album, "");
  EXPECT_EQ(info->source_app, "");
  EXPECT_EQ(info->repeat_mode, "none");
  EXPECT_FALSE(info->is_shuffled);
  EXPECT_EQ(info->album_art_base64, std::nullopt) << "an empty artwork is none";
  EXPECT_EQ(info->position_ms, 0u) << "no timeline";

  // The failures pile up: snap still fails when props is made to fail, and both still fail when
  // the platform does. Each call returns the newest text, which fixes the order of the steps as
  // manager, properties, playback state.
  s->snap = fail("Element not found. (0x80070490)");
  EXPECT_EQ(get_media_info(backend), fail("Element not found. (0x80070490)"));
  s->props = fail("Access is denied. (0x80070005)");
  EXPECT_EQ(get_media_info(backend), fail("Access is denied. (0x80070005)"));

  tirvane_test::LogCapture log;
  media->failure = "no session bus (0x00000002)";
  EXPECT_EQ(get_media_info(backend), fail("no session bus (0x00000002)"));
  // A failure to get the manager is logged as well as returned, with the name of the request in
  // front of the text.
  EXPECT_EQ(log.count("SMTC RequestAsync: no session bus (0x00000002)"), 1u);
}

// The limit is inclusive: 16 bytes pass and 17 are dropped. Dropping the artwork does not fail the
// call.
TEST_F(MediaReader, ArtworkOverTheCapIsLeftOut) {
  auto s = playing();
  backend.settings.art_cap = 16;
  s->art = std::string(17, 'x');
  EXPECT_EQ(get_media_info(backend)->album_art_base64, std::nullopt);
  s->art = std::string(16, 'x');
  EXPECT_TRUE(get_media_info(backend)->album_art_base64);
}

// Joins the steps tested above: the id counts as a browser, the song's title picks the window, and
// the site word is found although the browser's own name follows it.
TEST_F(MediaReader, BrowserSessionsAskTheWindows) {
  auto s = playing();
  s->app_id = "org.mozilla.firefox";
  s->props = platform::MediaProps{"Song X", "A", ""};
  windows->titles = {"Song X - YouTube Music — Mozilla Firefox"};
  EXPECT_EQ(get_media_info(backend)->source_app, "ytmusic");
}

// A player that never answers: the empty record within the bound, and later calls still answer,
// at once once the workers cap is reached.
TEST_F(MediaReader, AHungPlayerGivesTheEmptyRecordInTime) {
  auto s = playing();
  // Reading the properties now blocks until the gate opens. Each call that times out leaves its
  // worker behind, counted in backend.workers, so the two calls of the loop fill the cap of 2.
  s->hold_properties = std::make_shared<fakes::Gate>();
  backend.settings.max_workers = 2;

  for (int call = 0; call < 2; ++call) {
    const auto start = steady_clock::now();
    const auto info = get_media_info(backend);
    const auto took = steady_clock::now() - start;
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, MediaInfo{});
    // The lower limit shows that the call really waited for the player; the upper one leaves some
    // room for scheduling delays.
    EXPECT_GE(took, milliseconds(1'450));
    EXPECT_LT(took, milliseconds(1'700));
  }
  // Both places are taken, so this call has to answer without waiting out the bound.
  const auto start = steady_clock::now();
  EXPECT_EQ(get_media_info(backend), MediaInfo{});
  EXPECT_LT(steady_clock::now() - start, milliseconds(100)) << "two workers still wait";

  s->hold_properties->open();
  // The workers end in their own time after the gate opens, so the count is polled for about 200 x
  // 5 ms = 1 s before it is checked.
  for (int i = 0; i < 200 && *backend.workers > 0; ++i)
    std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(*backend.workers, 0u) << "the held workers ended once the player answered";
  // A normal read works again, so reaching the cap has no lasting effect once the workers have
  // ended.
  EXPECT_EQ(get_media_info(backend)->title, "Song");
}

TEST(MediaRepeat, Words) {
  EXPECT_EQ(repeat_word(AutoRepeat::Track), "one");
  EXPECT_EQ(repeat_word(AutoRepeat::List), "all");
  EXPECT_EQ(repeat_word(AutoRepeat::None), "none");
  EXPECT_EQ(repeat_word(std::nullopt), "none");
}

// Gives the transport tests a suite name of their own with the same set-up.
struct MediaTransport : MediaReader {};

TEST_F(MediaTransport, EachCommandSendsItsRequest) {
  auto paused_current = media->add(PlaybackStatus::Paused);
  auto other = media->add(PlaybackStatus::Playing);
  // The paused session is made current on purpose: a command that simply took the current session
  // would reach the wrong one.
  media->current = paused_current;
  struct Case {
    const char* name;
    std::function<Result<void>()> command;
    const char* request;
  };
  // Seek takes milliseconds and sends ticks: 90,000 x 10,000 = 900,000,000. 922,337,203,685,477 ms
  // is the largest value whose product fits a signed 64-bit integer; a larger one is sent as the
  // maximum instead of wrapping. Repeat words are matched by exact case, and an unknown or empty
  // word turns repeat off.
  const Case cases[] = {
      {"play_pause", [&] { return media_play_pause(backend); }, "play_pause"},
      {"next", [&] { return media_next(backend); }, "next"},
      {"prev", [&] { return media_prev(backend); }, "previous"},
      {"seek", [&] { return media_seek(backend, 90'000); }, "seek 900000000"},
      {"seek, saturating",
       [&] { return media_seek(backend, std::numeric_limits<std::uint64_t>::max()); },
       "seek 9223372036854775807"},
      {"seek, just below saturation", [&] { return media_seek(backend, 922'337'203'685'477); },
       "seek 9223372036854770000"},
      {"shuffle off while off", [&] { return media_toggle_shuffle(backend, false); },
       "shuffle false"},
      {"shuffle on", [&] { return media_toggle_shuffle(backend, true); }, "shuffle true"},
      {"repeat one", [&] { return media_set_repeat(backend, "one"); }, "repeat Track"},
      {"repeat all", [&] { return media_set_repeat(backend, "all"); }, "repeat List"},
      {"repeat ALL", [&] { return media_set_repeat(backend, "ALL"); }, "repeat None"},
      {"repeat None", [&] { return media_set_repeat(backend, "None"); }, "repeat None"},
      {"repeat empty", [&] { return media_set_repeat(backend, ""); }, "repeat None"},
  };
  // One session receives all the commands, so the expected requests are gathered in row order and
  // compared once. An extra or missing request would shift the list and show up.
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    EXPECT_EQ(c.command(), Result<void>{}) << c.name;
    expected.push_back(c.request);
  }
  EXPECT_EQ(other->requests(), expected) << "the playing session is the one steered";
  EXPECT_TRUE(paused_current->requests().empty());
}

TEST_F(MediaTransport, FailureTexts) {
  EXPECT_EQ(media_play_pause(backend), fail("no media session"));
  EXPECT_EQ(media_seek(backend, 1), fail("no media session"));
  EXPECT_EQ(media_set_repeat(backend, "one"), fail("no media session"));

  auto s = playing();
  // accept holds a result around a bool: false means the player answered no, while a fail value
  // means the request itself broke, and then its text is passed on unchanged.
  s->accept = false;
  EXPECT_EQ(media_next(backend), fail("media app declined the request"));
  s->accept = fail("The object has been closed. (0x80000013)");
  EXPECT_EQ(media_prev(backend), fail("The object has been closed. (0x80000013)"));
  media->failure = "no session bus (0x00000002)";
  EXPECT_EQ(media_toggle_shuffle(backend, true), fail("no session bus (0x00000002)"));
}

TEST_F(MediaTransport, AHungRequestTimesOut) {
  auto s = playing();
  s->hold_requests = std::make_shared<fakes::Gate>();
  // A short bound keeps the test quick; the limits below allow for 10 ms of timing error under it
  // and 300 ms of delay above it.
  backend.settings.transport_bound = milliseconds(300);
  const auto start = steady_clock::now();
  EXPECT_EQ(media_play_pause(backend), fail("media request timed out"));
  const auto took = steady_clock::now() - start;
  EXPECT_GE(took, milliseconds(290));
  EXPECT_LT(took, milliseconds(600));
  // Lets the held request finish, which would otherwise still be waiting on the gate when the test
  // ends.
  s->hold_requests->open();
}

}  // namespace
}  // namespace tirvane_lib::commands
