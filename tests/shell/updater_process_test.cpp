// The updater end to end, as the program meets it: a copy of a program updates itself from a
// release server on 127.0.0.1 and restarts into the new version, or keeps its old file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "fakes/child_process.h"
#include "fakes/fake_http_server.h"
#include "shell/updater.h"
#include "support.h"

extern char** environ;

namespace tirvane_lib::shell {
namespace {

using tirvane_test::FakeAnswer;
using tirvane_test::http_answer;
using tirvane_test::slurp;

// The new version: a program that says which it is.
constexpr std::string_view kNewProgram = "#!/bin/sh\necho \"Tirvane 1.2.0 started with $1\"\n";

// A release server and an installed copy of the peer program. The server's lambda reads signature
// and cut at each request, so a test can change them after construction and before run().
struct Installation {
  tirvane_test::ReleaseSigner signer;
  // Needs signer to be built already, so signer has to stay declared above it.
  std::string signature = signer.sign(kNewProgram);
  bool cut = false;
  tirvane_test::FakeHttpServer server{[this](const std::string& target, const std::string&) {
    if (target == "/latest.json") {
      return FakeAnswer{http_answer(
          200, "OK",
          tirvane_test::feed_for("1.2.0", server.base() + "/tirvane", signature, this_target()))};
    }
    // Any path but the feed's gets the program. With cut set, the last 10 bytes of the answer are
    // dropped, so the script arrives without its end.
    auto whole = http_answer(200, "OK", kNewProgram);
    return FakeAnswer{cut ? whole.substr(0, whole.size() - 10) : whole};
  }};
  tirvane_test::TempDir dir;
  std::filesystem::path program = dir.path() / "tirvane";
  std::string original;

  // The bytes are kept before anything runs, as the measure of whether a failed update left the
  // file alone.
  Installation() {
    std::filesystem::copy_file(TIRVANE_UPDATER_PEER, program);
    original = slurp(program);
  }

  // Runs the installed program until it ends, or until it prints `stop_at` (then kills it -9).
  std::string run(const char* extra = nullptr, std::string_view stop_at = {}) {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // pipe() sets no close-on-exec flag, so the child would otherwise inherit the read end as
    // well.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string feed = server.base() + "/latest.json", key = signer.public_key();
    std::vector<char*> argv = {program.string().data(), const_cast<char*>(feed.c_str()),
                               const_cast<char*>(key.c_str())};
    // The argument has to stay valid until posix_spawn, so argv[0] points into a string that lives
    // as long as this call.
    std::string path = program.string();
    argv[0] = path.data();
    if (extra) argv.push_back(const_cast<char*>(extra));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      return "spawn failed";
    }
    std::string output;
    char buffer[256];
    // The restart replaces the program within the same process, so the new version's output comes
    // through the same pipe before the end of file.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
      output.append(buffer, static_cast<std::size_t>(n));
      // The search covers all the output so far, since one read may end in the middle of the
      // marker.
      if (!stop_at.empty() && output.find(stop_at) != std::string::npos) {
        ::kill(pid, SIGKILL);
        break;
      }
    }
    ::close(out[0]);
    (void)fakes::reap_within(pid);
    return output;
  }
};

TEST(UpdaterProcess, AGoodUpdateReplacesTheProgramAndTheRestartRunsTheNewVersion) {
  Installation installation;
  // The first line comes from the peer, the second from the script that took its place, with
  // --restarted as its $1.
  EXPECT_EQ(installation.run(), "installed\nTirvane 1.2.0 started with --restarted\n");
  EXPECT_EQ(slurp(installation.program), kNewProgram);
}

TEST(UpdaterProcess, ABadSignatureACutDownloadOrAKillLeaveTheOldProgramWhole) {
  const struct Case {
    const char* name;
    void (*arrange)(Installation&);
    const char* extra;
    const char* stop_at;
    const char* output;
  } cases[] = {
      {"bad signature",
       [](Installation& i) { i.signature = i.signer.sign(std::string(kNewProgram) + "#"); },
       nullptr, "", "update failed: the update signature does not match"},
      {"cut download", [](Installation& i) { i.cut = true; }, nullptr, "",
       "update failed: error sending request"},
      {"killed while installing", [](Installation&) {}, "--pause-before-rename", "renaming",
       "renaming"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation;
    c.arrange(installation);
    const auto output = installation.run(c.extra, c.stop_at);
    // Only the start is compared: the output goes on with a newline at least.
    EXPECT_TRUE(output.starts_with(c.output)) << output;
    // Compared inside EXPECT_TRUE so that a failure doesn't print two whole binaries.
    EXPECT_TRUE(slurp(installation.program) == installation.original);
    EXPECT_EQ(std::filesystem::status(installation.program).permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
  }
}

}  // namespace
}  // namespace tirvane_lib::shell
