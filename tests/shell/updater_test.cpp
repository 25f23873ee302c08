/*
 * Tests the updater inside one process, from reading a feed to replacing a file. The feed tests
 * call the parser and the version comparison directly; the others let an Updater talk to a local
 * release server whose answers come from the fields of a Release, so changing a field changes the
 * next answer. An update always passes through check first, and its result is then handed to the
 * install, sometimes altered on the way. The last test takes the same path through the plugin
 * commands, where a resource number stands for the update.
 */
#include "shell/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/fake_app.h"
#include "fakes/fake_http_server.h"
#include "support.h"

namespace tirvane_lib::shell {
namespace {

using tirvane_test::FakeAnswer;
using tirvane_test::FakeHttpServer;
using tirvane_test::http_answer;
using tirvane_test::slurp;
using tirvane_test::spit;

// The feed's platform key for the machine running the tests, so the expected build is found
// wherever they run.
const std::string kTarget(this_target());

TEST(UpdaterFeed, ParsesTheReleaseForThisMachine) {
  // feed_for puts this text into the feed as base64, and the parser is expected to give back the
  // decoded text.
  const std::string sig = "untrusted comment: x\nAAAA\ntrusted comment: y\nBBBB\n";
  auto info = parse_feed(tirvane_test::feed_for("1.2.0", "https://x/t", sig, kTarget), kTarget);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->version, "1.2.0");
  EXPECT_EQ(info->notes, "## Faster\n- less memory");
  EXPECT_EQ(info->date, "2025-01-02T03:04:05Z");
  EXPECT_EQ(info->url, "https://x/t");
  EXPECT_EQ(info->signature, sig);

  // Each body gets one step further than the one before: not JSON, no version, no platforms, no
  // matching platform, no url, no signature, then a signature that can't be decoded. The errors
  // are fragments, since some messages also name the target.
  const std::pair<const char*, const char*> bad[] = {
      {"{", "the release feed is not a JSON object"},
      {R"({"platforms":{}})", "the release feed names no version"},
      {R"({"version":"1.2.0"})", "the release feed lists no platforms"},
      {R"({"version":"1.2.0","platforms":{"windows-x86_64":{}}})", "the release feed has no build for"},
      {R"({"version":"1.2.0","platforms":{"@":{"signature":"x"}}})", "build has no url"},
      {R"({"version":"1.2.0","platforms":{"@":{"url":"https://x"}}})", "build has no signature"},
      {R"({"version":"1.2.0","platforms":{"@":{"url":"https://x","signature":"%%"}}})",
       "build has a signature that is neither"},
  };
  for (auto [body, error] : bad) {
    std::string text = body;
    // The @ stands for this machine's target, which a literal can't know. Bodies without one are
    // used as they are.
    if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, kTarget);
    auto parsed = parse_feed(text, kTarget);
    ASSERT_FALSE(parsed) << body;
    EXPECT_NE(parsed.error().find(error), std::string::npos) << parsed.error();
  }
}

// Semantic version order against 1.1.1: build metadata doesn't count, so 1.1.1+build.9 is equal
// and not newer; a pre-release sorts below its release, so 1.1.1-rc.1 is older while 1.1.2-rc.1 is
// newer. A leading v is accepted, and text that is no version gives an error instead of false.
TEST(UpdaterFeed, OffersOnlyHigherVersions) {
  const struct {
    const char* candidate;
    Result<bool> newer;
  } cases[] = {
      {"1.2.0", true},          {"v1.1.2", true}, {"1.1.1", false},
      {"1.1.1+build.9", false}, {"1.1.0", false}, {"1.1.1-rc.1", false},
      {"1.1.2-rc.1", true},     {"banana", fail("the release version banana is not a semantic version")},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer(c.candidate, "1.1.1"), c.newer) << c.candidate;
}

// A release server: the feed at /latest.json and the program at /tirvane.
struct Release {
  // The order of the members matters: signature is computed from signer and program, so both must
  // come before it.
  tirvane_test::ReleaseSigner signer;
  // 300,015 bytes in all, so cutting 1000 from the end of the answer still leaves a long partial
  // download.
  std::string program = std::string(300'000, 'n') + "the new program";
  std::string version = "1.2.0";
  std::string signature = signer.sign(program);
  bool cut = false;  // the download ends early
  // Reads the members at each request, so a test may change version or cut between two calls of
  // the same updater.
  FakeHttpServer server{[this](const std::string& target, const std::string&) {
    if (target == "/latest.json") {
      return FakeAnswer{http_answer(200, "OK", tirvane_test::feed_for(
                                                   version, server.base() + "/tirvane", signature,
                                                   kTarget))};
    }
    if (target == "/tirvane") {
      if (!cut) return FakeAnswer{http_answer(200, "OK", program)};
      auto whole = http_answer(200, "OK", program);
      return FakeAnswer{whole.substr(0, whole.size() - 1000)};
    }
    return FakeAnswer{http_answer(404, "Not Found", "")};
  }};
  tirvane_test::TempDir dir;
  std::filesystem::path executable = dir.path() / "tirvane";

  Release() {
    spit(executable, "the old program");
    ::chmod(executable.c_str(), 0755);
  }
  UpdaterConfig config() {
    // The first endpoint gets the server's 404, which makes each check fall through to the second.
    return {.endpoints = {server.base() + "/missing.json", server.base() + "/latest.json"},
            .public_key = signer.public_key(),
            .current_version = "1.1.1",
            .executable = executable};
  }
};

TEST(Updater, ChecksTheFeedsInOrderAndOffersOnlyANewerRelease) {
  Release release;
  Updater updater(release.config());
  auto found = updater.check();
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "1.2.0");
  // One request per endpoint: the 404 and then the feed.
  EXPECT_EQ(release.server.heads().size(), 2u);  // the first feed failed, the second answered

  // Equal and lower versions are a successful check with nothing to offer, not an error. The
  // updater is the same one, so this also shows that it reads the feed anew each time.
  for (const char* version : {"1.1.1", "1.0.9"}) {
    release.version = version;
    auto none = updater.check();
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(*none) << version;
  }
}

TEST(Updater, ReportsWhyNoFeedCouldBeRead) {
  Release release;
  auto config = release.config();
  // Nothing is expected to listen on port 1, so the connection is refused at once and the message
  // names the address tried.
  config.endpoints = {"http://127.0.0.1:1/latest.json"};
  auto unreachable = Updater(config).check();
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("error sending request for url "
                                              "(http://127.0.0.1:1/latest.json)"))
      << unreachable.error();

  // The endpoint is still unreachable, yet the error is about the key: a missing key is reported
  // ahead of any network failure.
  config.public_key.clear();
  EXPECT_EQ(Updater(config).check().error(),
            "updates are not available: this build has no update signing key");
}

TEST(Updater, InstallsASignedReleaseWithProgressAndKeepsTheFilesMode) {
  Release release;
  Updater updater(release.config());
  auto update = updater.check();
  ASSERT_TRUE(update && *update);
  std::uint64_t announced = 0, received = 0;
  int finished = 0;
  auto installed = updater.download_and_install(
      **update, {.started = [&](std::uint64_t n) { announced = n; },
                 .chunk = [&](std::size_t n) { received += n; },
                 .finished = [&] { ++finished; }});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(slurp(release.executable), release.program);
  // The announced size and the sum of the chunks must both be the program's 300,015 bytes, so a
  // progress bar ends exactly at its total.
  EXPECT_EQ(announced, release.program.size());
  EXPECT_EQ(received, release.program.size());
  EXPECT_EQ(finished, 1);
  struct stat st {};
  ASSERT_EQ(::stat(release.executable.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions, which must be the 0755 set on the
  // old file.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // The program is the sole entry in its folder, so the install left no temporary file next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(release.dir.path()), {}), 1);
}

TEST(Updater, ARefusedDownloadLeavesTheOldProgramAsItWas) {
  // arrange runs after a successful check and changes either the server or a copy of the update.
  // The refusals therefore come from the install itself, which has to repeat the version and
  // address checks and not rely on what check found.
  const struct Case {
    const char* name;
    void (*arrange)(Release&, UpdateInfo&);
    const char* error;
  } cases[] = {
      {"signed with another key",
       [](Release& r, UpdateInfo& u) { u.signature = tirvane_test::ReleaseSigner().sign(r.program); },
       "the update signature was made with key"},
      {"signature of another file",
       [](Release& r, UpdateInfo& u) { u.signature = r.signer.sign(r.program + "!"); },
       "the update signature does not match"},
      {"cut download", [](Release& r, UpdateInfo&) { r.cut = true; }, "error sending request"},
      {"not newer", [](Release&, UpdateInfo& u) { u.version = "1.1.1"; },
       "refusing version 1.1.1: it is not newer than the running version 1.1.1"},
      {"plain http elsewhere", [](Release&, UpdateInfo& u) { u.url = "http://example.com/t"; },
       "refusing to download the update over an insecure address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Release release;
    Updater updater(release.config());
    auto update = updater.check();
    ASSERT_TRUE(update && *update);
    // A copy, so that a case can alter the signature, version or url without touching the
    // updater's own result.
    UpdateInfo info = **update;
    c.arrange(release, info);
    int finished = 0;
    auto installed = updater.download_and_install(info, {.finished = [&] { ++finished; }});
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with(c.error)) << installed.error();
    EXPECT_EQ(slurp(release.executable), "the old program");
    // The finished callback must stay silent for a download that was refused, even where all the
    // bytes had arrived, as with a wrong signature.
    EXPECT_EQ(finished, 0);
  }
}

TEST(ReplaceExecutable, RemovesWhatAKilledInstallLeftBehind) {
  tirvane_test::TempDir dir;
  const auto target = dir.path() / "tirvane";
  spit(target, "old");
  // Named as an interrupted install's temporary file: a dot, the program's name, .update- and six
  // characters. The file called other doesn't fit that pattern and has to survive.
  spit(dir.path() / ".tirvane.update-AbC123", "half of a new program");
  spit(dir.path() / "other", "kept");
  std::string seen;
  // The callback runs when the new file is ready but not yet renamed, so reading the target there
  // still gives the old content.
  ASSERT_TRUE(replace_executable(target, "new", [&] { seen = slurp(target); }));
  EXPECT_EQ(seen, "old");  // until the rename, the old program stands
  EXPECT_EQ(slurp(target), "new");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".tirvane.update-AbC123"));
  EXPECT_EQ(slurp(dir.path() / "other"), "kept");
}

TEST(UpdaterPlugins, CheckHandsOutAnUpdateThatInstallAndCloseUse) {
  Release release;
  fakes::FakeApp app;
  // No Updater has been handed to the app yet, so the command has to fail and not crash.
  auto refused = app.request("plugin:updater|check");
  EXPECT_FALSE(updater_check(refused.request));

  app.app->manage(std::make_shared<Updater>(release.config()));
  auto check = app.request("plugin:updater|check");
  auto found = updater_check(check.request);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ((*found)["version"], "1.2.0");
  EXPECT_EQ((*found)["currentVersion"], "1.1.1");
  EXPECT_EQ((*found)["body"], "## Faster\n- less memory");
  EXPECT_EQ((*found)["rawJson"]["version"], "1.2.0");
  // The page gets this number in place of the update itself, and passes it back to install and to
  // close.
  const auto rid = (*found)["rid"].get<std::uint32_t>();

  // Channel 7 and the window label are what the progress messages below must carry.
  auto install = app.request("plugin:updater|download_and_install",
                             Json{{"rid", rid}, {"onEvent", {{"__channel", 7}}}}, "control-center");
  auto installed = updater_download_and_install(install.request);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(slurp(release.executable), release.program);
  // A successful install asks the backend for exactly one restart.
  EXPECT_EQ(app.backend->restarts(), 1);
  const auto messages = app.backend->channel_messages();
  // At least Started, one Progress and Finished; the number of Progress messages depends on how
  // the download is split.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front().payload,
            (Json{{"event", "Started"}, {"data", {{"contentLength", release.program.size()}}}}));
  EXPECT_EQ(messages.back().payload, (Json{{"event", "Finished"}}));
  std::uint64_t total = 0;
  for (const auto& m : messages) {
    EXPECT_EQ(m.label, "control-center");
    EXPECT_EQ(m.channel, 7u);
    if (m.payload["event"] == "Progress") total += m.payload["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(total, release.program.size());

  // The update outlives its installation until it is closed here; after that the same number is
  // refused.
  auto close = app.request("plugin:resources|close", Json{{"rid", rid}});
  ASSERT_TRUE(resources_close(close.request));
  auto again = app.request("plugin:updater|download_and_install",
                           Json{{"rid", rid}, {"onEvent", 7}});
  EXPECT_EQ(updater_download_and_install(again.request),
            Result<Json>(fail("the update is no longer known; check for updates again")));
}

}  // namespace
}  // namespace tirvane_lib::shell
