/*
 * Checks SingleInstance with real sockets, locks and processes: the first launch holds a runtime
 * folder, and a later one hands over its arguments and working directory. acquire() yields either
 * the instance or the news that the launch was handed over, and the fixture then calls serve() to
 * receive launches. A client gets its acknowledgement without the main loop turning, while the
 * launch itself reaches the callback on the main thread, so tests run the loop before they look at
 * launches_. Some messages are built by hand, to show what is dropped and that serving goes on.
 */
#include "shell/single_instance.h"

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "log/log.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using tirvane_lib::shell::InstanceTimeouts;
using tirvane_lib::shell::SingleInstance;
using tirvane_test::TempDir;
namespace fs = std::filesystem;

struct Launch {
  std::vector<std::string> args;
  std::string cwd;
};

// Runs the main loop until `done` holds or a generous deadline passes.
bool run_main_loop_until(const std::function<bool()>& done) {
  bool timed_out = false;
  // The timer also wakes the blocking iteration below, which could otherwise sleep past the
  // deadline when no other event comes.
  const guint timer = g_timeout_add_seconds(
      10,
      +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
  // A timer that has fired is already gone, and GLib complains about removing it twice. One still
  // pending must go, as it points at the local timed_out.
  if (!timed_out) g_source_remove(timer);
  return done();
}

// The exit code of `pid`, or -1 when it did not end within a generous deadline.
int wait_exit(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  // A child ended by a signal has no exit code and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

sockaddr_un address_of(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed, so copying at most one byte less than the field holds keeps the
  // path null-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A message is a four-byte length, highest byte first, then the body. The length is passed apart
// from the body so that a test can send a wrong one: 100 gives the bytes 00 00 00 64 whatever
// follows.
std::string frame(std::string_view body, std::size_t claimed) {
  const auto n = std::uint32_t(claimed);
  return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + std::string(body);
}
std::string frame(std::string_view body) { return frame(body, body.size()); }

// Sends `bytes` as a raw client and tells whether the instance acknowledged them.
bool raw_hand_over(const fs::path& socket, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(socket);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  // With the write side closed, the instance sees where the message ends. Only a reply of exactly
  // one byte of value 1 counts as an acknowledgement.
  const bool acknowledged = tirvane_test::read_to_end(fd) == "\x01";
  ::close(fd);
  return acknowledged;
}

// Each link target names a socket by its inode, as in socket:[123], so sockets can be compared
// over time and between processes.
std::set<std::string> socket_descriptors() {
  std::set<std::string> sockets;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    if (target.starts_with("socket:")) sockets.insert(target);
  }
  return sockets;
}

class SingleInstanceTest : public testing::Test {
 protected:
  fs::path runtime() const { return dir_.path() / "run"; }

  // The instance is moved into first_ before serve(), so the callback belongs to the one that
  // stays. The callback fills launches_ without a lock, which holds only because it runs on the
  // test's own thread; it checks that each time.
  SingleInstance& first(const InstanceTimeouts& timeouts = {}) {
    auto acquired = SingleInstance::acquire(runtime(), {}, "/", timeouts);
    EXPECT_TRUE(acquired) << acquired.error();
    EXPECT_TRUE(std::holds_alternative<SingleInstance>(*acquired));
    first_.emplace(std::get<SingleInstance>(std::move(*acquired)));
    EXPECT_TRUE(first_->serve([this](std::vector<std::string> args, std::string cwd) {
      EXPECT_EQ(std::this_thread::get_id(), main_thread_);
      launches_.push_back({std::move(args), std::move(cwd)});
    }));
    return *first_;
  }

  // Declared before first_ and so destroyed after it: the instance ends before its folder's owner
  // does.
  TempDir dir_;
  std::optional<SingleInstance> first_;
  std::vector<Launch> launches_;
  const std::thread::id main_thread_ = std::this_thread::get_id();
};

TEST_F(SingleInstanceTest, ASecondProcessHandsItsLaunchToTheFirstAndEnds) {
  first();
  // The peer takes the folder from its first argument and passes the rest on. A space, a two-byte
  // UTF-8 letter and an empty argument must arrive unchanged.
  const std::vector<std::string> argv = {
      TIRVANE_SINGLE_INSTANCE_PEER, runtime().string(), "--minimized", "two words", "\xc3\xbc", ""};
  std::vector<char*> raw;
  // These pointers lead into argv, which must stay unchanged until the spawn; the null entry ends
  // the list.
  for (const auto& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  ASSERT_TRUE(run_main_loop_until([&] { return !launches_.empty(); }));
  EXPECT_EQ(wait_exit(pid), 0);
  ASSERT_EQ(launches_.size(), 1u);
  EXPECT_THAT(launches_[0].args, ElementsAre("--minimized", "two words", "\xc3\xbc", ""));
  // The child reports its folder with symbolic links resolved, so the expected path is resolved
  // too.
  EXPECT_EQ(launches_[0].cwd, fs::canonical(dir_.path()).string());
}

TEST_F(SingleInstanceTest, ASocketLeftByAnEndedInstanceIsReplaced) {
  fs::create_directory(runtime());
  // acquire() refuses a folder open to others, and the umask decides what create_directory leaves.
  fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = address_of(runtime() / "instance.sock");
  ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(stale);  // the file stays, nobody listens

  first();
  const std::vector<std::string> args = {"again"};
  auto second = SingleInstance::acquire(runtime(), args, "/elsewhere");
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*second));
  ASSERT_TRUE(run_main_loop_until([&] { return !launches_.empty(); }));
  EXPECT_THAT(launches_[0].args, ElementsAre("again"));
  EXPECT_EQ(launches_[0].cwd, "/elsewhere");
}

TEST_F(SingleInstanceTest, TheNextLaunchBecomesFirstOnceTheFirstHasEnded) {
  first();
  // Destroying the instance must remove the socket and free the lock, or the next launch could not
  // become first.
  first_.reset();
  EXPECT_FALSE(fs::exists(runtime() / "instance.sock"));
  auto next = SingleInstance::acquire(runtime(), {}, "/", {.io = 200ms, .give_up = 500ms});
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(std::holds_alternative<SingleInstance>(*next));
}

TEST_F(SingleInstanceTest, GivesUpWhenTheHolderNeverAnswers) {
  fs::create_directory(runtime());
  fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
  const int lock =
      ::open((runtime() / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // flock belongs to the open file, not to the process, so this lock also keeps out an acquire()
  // made here. There is a holder but no socket to hand over to, and acquire() gives up after its
  // 300 ms.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  auto acquired = SingleInstance::acquire(runtime(), {}, "/", {.io = 100ms, .give_up = 300ms});
  ::close(lock);
  ASSERT_FALSE(acquired);
  EXPECT_THAT(acquired.error(), HasSubstr("does not answer"));
}

TEST_F(SingleInstanceTest, RefusesARuntimeFolderThatIsNotOursAlone) {
  const fs::path open_dir = dir_.path() / "open";
  fs::create_directory(open_dir);
  fs::permissions(open_dir, fs::perms(0755), fs::perm_options::replace);
  const fs::path file = dir_.path() / "file";
  std::ofstream(file).close();
  const fs::path good = dir_.path() / "good";
  fs::create_directory(good);
  fs::permissions(good, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path link = dir_.path() / "link";
  fs::create_directory_symlink(good, link);

  struct Case {
    fs::path dir;
    std::string error;
  };
  // The link leads to a folder that would pass by itself, so it is refused for being a link. The
  // missing case has no parent folder in which run could be made.
  std::vector<Case> cases = {{open_dir, "has mode 755"},
                             {file, "is not a folder"},
                             {link, "is not a folder"},
                             {dir_.path() / "missing" / "run", "Could not create"}};
  // Giving a folder to another user needs root, so this case joins the table only then.
  if (::geteuid() == 0) {
    const fs::path foreign = dir_.path() / "foreign";
    fs::create_directory(foreign);
    fs::permissions(foreign, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    cases.push_back({foreign, "belongs to another user"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    auto acquired = SingleInstance::acquire(c.dir, {}, "/");
    ASSERT_FALSE(acquired);
    EXPECT_THAT(acquired.error(), HasSubstr(c.error));
    EXPECT_THAT(acquired.error(), HasSubstr(c.dir.string()));
  }

  auto created = SingleInstance::acquire(dir_.path() / "fresh", {}, "/");
  ASSERT_TRUE(created) << created.error();
  struct stat info {};
  ASSERT_EQ(::lstat((dir_.path() / "fresh").c_str(), &info), 0);
  // The mask drops the file type and leaves the permission bits: the owner alone has access.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SingleInstanceTest, BadMessagesAreDroppedAndServingGoesOn) {
  first({.io = 200ms});
  const fs::path socket = runtime() / "instance.sock";
  const std::string valid = R"({"args":["ok"],"cwd":"/"})";
  // In turn: an empty body, a length one over 64 KiB, text that is not JSON, args that is no list,
  // an argument that is no string, a missing cwd, 100 bytes claimed with 25 sent, and half a
  // length.
  for (const std::string& bytes :
       {frame(""), frame("", 64 * 1024 + 1), frame("not json"), frame(R"({"args":"x","cwd":"/"})"),
        frame(R"({"args":[1],"cwd":"/"})"), frame(R"({"args":[]})"), frame(valid, 100),
        std::string("\0\0", 2)}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_FALSE(raw_hand_over(socket, bytes));
  }

  // A client that says nothing holds the instance up to its read limit, not forever.
  const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(socket);
  ASSERT_EQ(::connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_TRUE(raw_hand_over(socket, frame(valid)));
  ::close(silent);

  ASSERT_TRUE(run_main_loop_until([&] { return !launches_.empty(); }));
  // One launch in all, so none of the bad messages reached the callback.
  ASSERT_EQ(launches_.size(), 1u);
  EXPECT_THAT(launches_[0].args, ElementsAre("ok"));
}

TEST_F(SingleInstanceTest, ALaunchFromAnotherUserIsRefusedAndToldOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir logs;
  ASSERT_TRUE(tirvane_lib::logging::init({.dir = logs.path(), .to_stdout = false}));
  first();
  // Let the other user reach the socket, as a careless folder would.
  fs::permissions(dir_.path(), fs::perms(0711), fs::perm_options::replace);
  // Widened only after first(), since acquire() would refuse a folder with such a mode.
  fs::permissions(runtime(), fs::perms(0711), fs::perm_options::replace);
  fs::permissions(runtime() / "instance.sock", fs::perms::all, fs::perm_options::replace);

  // Built before the fork so that the child needs no allocation; another thread might have held
  // the heap's lock at that moment.
  const std::string bytes = frame(R"({"args":["intruder"],"cwd":"/"})");
  const sockaddr_un address = address_of(runtime() / "instance.sock");
  for (int attempt = 0; attempt < 2; ++attempt) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {  // only system calls from here on
      // The exit codes tell the steps apart: 4 for the change of user, 5 for the connection, 0 for
      // an acknowledgement and 1 for none. Expecting 1 shows that the socket was reached and the
      // launch still refused.
      if (::setuid(65534) != 0) ::_exit(4);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::_exit(5);
      }
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      char ack = 0;
      ::_exit(::recv(fd, &ack, 1, 0) == 1 ? 0 : 1);
    }
    EXPECT_EQ(wait_exit(pid), 1) << "attempt " << attempt;
  }
  // A launch of our own still gets through, and arrives alone.
  EXPECT_TRUE(raw_hand_over(runtime() / "instance.sock", frame(R"({"args":[],"cwd":"/"})")));
  ASSERT_TRUE(run_main_loop_until([&] { return !launches_.empty(); }));
  EXPECT_EQ(launches_.size(), 1u);

  tirvane_lib::logging::shutdown();
  std::ifstream log(logs.path() / "tirvane.log");
  int told = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find("[security][WARN] refused a launch hand-over from user 65534") != line.npos) {
      ++told;
    }
  }
  // Two refusals give one line: the warning is not repeated for the same user.
  EXPECT_EQ(told, 1);
}

TEST_F(SingleInstanceTest, ChildrenInheritNeitherTheLockNorTheSocket) {
  const std::set<std::string> before = socket_descriptors();
  first();
  // Sockets that were open before first() are left out, as a child may well inherit those.
  std::set<std::string> ours;
  for (const auto& socket : socket_descriptors()) {
    if (!before.contains(socket)) ours.insert(socket);
  }
  // With an empty set the last loop would check nothing and pass.
  ASSERT_FALSE(ours.empty());

  const std::string listing = tirvane_test::child_fd_listing();
  ASSERT_THAT(listing, HasSubstr("/proc/"));  // the child did list its descriptors
  EXPECT_THAT(listing, testing::Not(HasSubstr("instance.lock")));
  for (const auto& socket : ours) EXPECT_THAT(listing, testing::Not(HasSubstr(socket)));
}

}  // namespace
