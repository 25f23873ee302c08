/*
 * Lets one process per runtime folder act as the running instance: an exclusive file lock decides
 * which, and a Unix socket beside it carries a later launch's arguments to the holder. acquire
 * alternates between trying the lock and sending one length-prefixed JSON frame, so it ends as
 * holder, as handed over or with an error. The holder then calls serve, whose thread reads a frame
 * per connection, answers with one byte and posts the callback to the main thread. That thread and
 * the SingleInstance share one State, and release stops the thread before it closes the socket
 * and, last, the lock.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "log/log.h"
#include "shell/main_loop.h"
#include "shell/thread.h"
#include "util/json.h"

namespace tirvane_lib::shell {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTarget = "tirvane_lib::single_instance";
// Limits the JSON body without its header; encode_frame trims to it and receive refuses anything
// larger, so both ends must agree on it.
constexpr std::size_t kMaxMessage = 64 * 1024;
constexpr std::size_t kHeaderBytes = 4;  // the message length, big-endian
// Sent once the launch has been decoded, so it confirms a well-formed message, not that the
// callback has run.
constexpr char kAck = 1;
constexpr auto kRetryPause = std::chrono::milliseconds(50);

std::string errno_text(int error) { return std::generic_category().message(error); }

// Sole owner of a descriptor, with -1 for none. Declaring the moves removes the copies, so no two
// objects close the same number.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Sets -1 after closing, so a second reset or the destructor does not close a number the system
  // has since given to something else.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Launch {
  std::vector<std::string> args;
  std::string cwd;
};

// encode_frame also measures with this function, because escaping and replaced bytes make the JSON
// length differ from the string length.
std::string dump(const Json& value) {
  // Arguments and folders need not be UTF-8; a stray byte must not cost the hand-over.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Arguments that do not fit are left off the end: the running instance mostly needs to know
// that it was launched again.
std::string encode_frame(std::span<const std::string> args, const fs::path& cwd) {
  // The size starts from the message with no arguments: {"args":[],"cwd":"/home"} is 25 bytes.
  // Adding -v counts 4 bytes with its quotes and 1 for a comma, giving 30. The first argument has
  // no comma, so the count can be one too high but not too low.
  Json message{{"args", Json::array()}, {"cwd", cwd.string()}};
  std::size_t size = dump(message).size();
  // A folder too long for the limit is sent as an empty string, because decode insists on the key
  // being present.
  if (size > kMaxMessage) {
    message["cwd"] = "";
    size = dump(message).size();
  }
  for (const std::string& arg : args) {
    Json value = arg;
    const std::size_t more = dump(value).size() + 1;  // and a comma
    // Stops at the first argument that does not fit instead of trying shorter ones after it, so
    // what arrives is an unbroken prefix of the command line.
    if (size + more > kMaxMessage) break;
    message["args"].push_back(std::move(value));
    size += more;
  }
  const std::string body = dump(message);
  // Each cast to char keeps the low 8 bits, so a body of 300 bytes gets the header 0, 0, 1, 44.
  const auto n = std::uint32_t(body.size());
  std::string frame{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  return frame + body;
}

std::optional<Launch> decode(std::string_view body) {
  // With exceptions off, bad JSON yields a discarded value, which is not an object and so fails
  // the next check.
  const Json message = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return std::nullopt;
  const auto args = message.find("args");
  const auto cwd = message.find("cwd");
  if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string()) {
    return std::nullopt;
  }
  Launch launch;
  for (const Json& arg : *args) {
    // One argument that is not a string rejects the whole launch; skipping it would shift the
    // position of those after it.
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  launch.cwd = cwd->get<std::string>();
  return launch;
}

// The value closed also stands for socket errors and for a wake-up, since callers give up on the
// peer in each case.
enum class Io { done, timed_out, closed };

// Waits until `fd` is ready for `events`, the deadline passes, or `wake` (if any) fires.
Io wait_for(int fd, short events, int wake, Clock::time_point deadline) {
  for (;;) {
    // Recomputed on every pass, so a signal does not extend the wait. Rounding up turns a
    // remaining 0.4 ms into 1 ms; rounding down would report a timeout before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Io::timed_out;
    pollfd fds[] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, wake >= 0 ? 2 : 1, int(left.count()));
    if (n < 0 && errno == EINTR) continue;
    // The wake descriptor is looked at before the socket, so a stop request wins even when data is
    // ready too.
    if (n < 0 || (wake >= 0 && fds[1].revents)) return Io::closed;
    if (n > 0) return Io::done;  // the read or write that follows tells an error or hang-up
  }
}

// Tries the read first and waits only when it would block. A peer that closes midway gives closed,
// and the part already stored in `out` must not be used.
Io read_exact(int fd, int wake, char* out, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, out, size, 0);
    if (n > 0) {
      out += n;
      size -= std::size_t(n);
    } else if (n == 0) {
      return Io::closed;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (Io waited = wait_for(fd, POLLIN, wake, deadline); waited != Io::done) return waited;
    } else if (errno != EINTR) {
      return Io::closed;
    }
  }
  return Io::done;
}

Io write_exact(int fd, int wake, const char* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which by default
    // ends the process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n >= 0) {
      data += n;
      size -= std::size_t(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (Io waited = wait_for(fd, POLLOUT, wake, deadline); waited != Io::done) return waited;
    } else if (errno != EINTR) {
      return Io::closed;
    }
  }
  return Io::done;
}

Result<sockaddr_un> unix_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The equal case fails as well, because the terminating zero needs a byte: with Linux's 108-byte
  // field the longest path is 107.
  if (text.size() >= sizeof(address.sun_path)) {
    return fail(fmt::format("The instance socket path {} is too long", text));
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// The folder may sit in /tmp, where another user could have made it first to listen in our
// place or to squat the lock; only a folder that is ours alone is used.
Result<void> ensure_private_dir(const fs::path& dir) {
  // Creates just the last folder of the path, so the parent must exist. A folder that is already
  // there goes through the same checks as a new one.
  if (::mkdir(dir.c_str(), 0700) == 0) {
    ::chmod(dir.c_str(), 0700);  // whatever the umask took away
  } else if (errno != EEXIST) {
    return fail(
        fmt::format("Could not create the runtime folder {}: {}", dir.string(), errno_text(errno)));
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link to a folder is rejected by the next check
  // instead of being judged by its target.
  if (::lstat(dir.c_str(), &info) != 0) {
    return fail(fmt::format("Could not inspect the runtime folder {}: {}", dir.string(),
                            errno_text(errno)));
  }
  if (!S_ISDIR(info.st_mode)) {
    return fail(fmt::format("The runtime folder {} is not a folder", dir.string()));
  }
  if (info.st_uid != ::geteuid()) {
    return fail(fmt::format("The runtime folder {} belongs to another user", dir.string()));
  }
  // An existing folder with other permissions is refused, not repaired: 0755 fails. Bits above
  // 0777, such as setgid, are not compared.
  if ((info.st_mode & 0777) != 0700) {
    return fail(fmt::format("The runtime folder {} has mode {:o}; it must be 700", dir.string(),
                            info.st_mode & 0777));
  }
  return {};
}

// After refused, acquire goes back to the lock, since the holder may have ended in the meantime.
enum class HandOver { delivered, refused };

HandOver hand_over(const sockaddr_un& address, const std::string& frame,
                   std::chrono::milliseconds io) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return HandOver::refused;
  // Refused or missing while the holder starts or ends; EAGAIN while its queue is full.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return HandOver::refused;
  }
  // One deadline covers both the sending and the wait for the answer, so together they take about
  // `io` at most.
  const auto deadline = Clock::now() + io;
  if (write_exact(fd.get(), -1, frame.data(), frame.size(), deadline) != Io::done) {
    return HandOver::refused;
  }
  char ack = 0;
  switch (read_exact(fd.get(), -1, &ack, 1, deadline)) {
    case Io::done:
      return ack == kAck ? HandOver::delivered : HandOver::refused;
    // The whole message is queued at a holder that is alive but busy; sending it again could
    // make it arrive twice.
    case Io::timed_out:
      return HandOver::delivered;
    case Io::closed:
      return HandOver::refused;  // dropped it, or ended while we spoke
  }
  return HandOver::refused;
}

// Reads one launch from a connected peer, or nothing when it is not ours or not well-formed.
std::optional<Launch> receive(int fd, int wake, std::chrono::milliseconds io, bool& told_foreign) {
  // The kernel records these credentials when the peer connects, so they do not depend on anything
  // the peer sends.
  ucred peer{};
  socklen_t peer_size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0) return std::nullopt;
  if (peer.uid != ::geteuid()) {
    if (!std::exchange(told_foreign, true)) {
      logging::warn("security", "refused a launch hand-over from user {} (process {})", peer.uid,
                    peer.pid);
    }
    return std::nullopt;
  }

  // Header and body share this deadline. Connections are served one by one, so a peer that
  // trickles bytes holds up the others for about `io` at most.
  const auto deadline = Clock::now() + io;
  unsigned char header[kHeaderBytes];
  if (read_exact(fd, wake, reinterpret_cast<char*>(header), kHeaderBytes, deadline) != Io::done) {
    return std::nullopt;
  }
  const std::size_t size = std::size_t(header[0]) << 24 | std::size_t(header[1]) << 16 |
                           std::size_t(header[2]) << 8 | std::size_t(header[3]);
  // Checked before the body is allocated, as four header bytes can announce nearly 4 GiB.
  if (size == 0 || size > kMaxMessage) {
    logging::warn(kTarget, "dropped a launch hand-over of {} bytes", size);
    return std::nullopt;
  }
  std::string body(size, '\0');
  if (read_exact(fd, wake, body.data(), size, deadline) != Io::done) {
    return std::nullopt;
  }
  auto launch = decode(body);
  if (!launch) logging::warn(kTarget, "dropped a malformed launch hand-over");
  return launch;
}

void serve_connections(int listener, int wake, std::chrono::milliseconds io,
                       const SingleInstance::OnSecond& on_second) {
  bool told_foreign = false;  // a refused peer is logged once, however often it knocks
  for (;;) {
    pollfd fds[] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      logging::error(kTarget, "stopped hearing later launches: {}", errno_text(errno));
      return;
    }
    // Nothing reads the eventfd, so once written it stays ready, both for this poll and for the
    // waits inside receive.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) {
      logging::error(kTarget, "stopped hearing later launches: the socket failed");
      return;
    }
    Fd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors or memory: pause instead of spinning on the waiting connection.
        pollfd stop{wake, POLLIN, 0};
        if (::poll(&stop, 1, 100) > 0) return;
      }
      continue;
    }
    auto launch = receive(connection.get(), wake, io, told_foreign);
    // Leaving without an answer closes the connection, which the sender sees as refused and tries
    // again until its own limit.
    if (!launch) continue;
    // The result is ignored: the launch has fully arrived, and a sender that stopped waiting
    // already counts it as delivered. Answering before the callback is posted keeps the sender
    // from depending on the main loop.
    write_exact(connection.get(), wake, &kAck, 1, Clock::now() + io);
    post_to_main([on_second, launch = std::move(*launch)] { on_second(launch.args, launch.cwd); });
  }
}

}  // namespace

// Held by the SingleInstance and by the serving thread's closure, so the mutex outlives whichever
// finishes last. Members are destroyed in reverse order, so an early return in acquire closes the
// listener before it frees the lock.
struct SingleInstance::State {
  fs::path socket_path;
  Fd lock;
  Fd listener;
  Fd wake;  // an eventfd that tells the serving thread to stop
  InstanceTimeouts timeouts;

  // Guards `serving` and `stopped`; the descriptors are set before the thread starts.
  std::mutex mutex;
  std::condition_variable stopped_changed;
  bool serving = false;
  bool stopped = false;
};

Result<std::variant<SingleInstance, SingleInstance::HandedOver>> SingleInstance::acquire(
    const fs::path& dir, std::span<const std::string> args, const fs::path& cwd,
    InstanceTimeouts timeouts) {
  if (auto safe = ensure_private_dir(dir); !safe) return fail(safe.error());
  const fs::path lock_path = dir / "instance.lock";
  const fs::path socket_path = dir / "instance.sock";
  const auto address = unix_address(socket_path);
  if (!address) return fail(address.error());

  // The lock file is left on disk after release; deleting it would let two processes lock two
  // different files under one name.
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) {
    return fail(fmt::format("Could not open the instance lock {}: {}", lock_path.string(),
                            errno_text(errno)));
  }
  const std::string frame = encode_frame(args, cwd);
  const auto give_up = Clock::now() + timeouts.give_up;
  for (;;) {
    // The kernel drops this lock when its holder dies, so a crash leaves nothing to clean up.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      return fail(fmt::format("Could not take the instance lock {}: {}", lock_path.string(),
                              errno_text(errno)));
    }
    if (hand_over(*address, frame, timeouts.io) == HandOver::delivered) return HandedOver{};
    // Tested after a failed hand-over, so at least one is attempted. With the default 3000 ms and
    // 2000 ms, an attempt begun just before the limit can stretch the total to about 5 seconds.
    if (Clock::now() >= give_up) {
      return fail(fmt::format("Another instance holds {} but does not answer on {}",
                              lock_path.string(), socket_path.string()));
    }
    std::this_thread::sleep_for(kRetryPause);
  }

  // We hold the lock, so a socket file here was left by an instance that has ended.
  ::unlink(socket_path.c_str());
  auto state = std::make_shared<State>();
  state->socket_path = socket_path;
  state->lock = std::move(lock);
  state->timeouts = timeouts;
  // Listening starts here, before serve, so a launch arriving in between can connect and queue its
  // frame.
  state->listener = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!state->listener ||
      ::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&*address),
             sizeof *address) != 0 ||
      ::listen(state->listener.get(), 8) != 0) {
    return fail(fmt::format("Could not listen on {}: {}", socket_path.string(), errno_text(errno)));
  }
  state->wake = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->wake) return fail(fmt::format("Could not make an event: {}", errno_text(errno)));
  return SingleInstance(std::move(state));
}

// Releases first, because the serving thread has its own reference to the old State and would keep
// running if the pointer were merely replaced.
SingleInstance& SingleInstance::operator=(SingleInstance&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

SingleInstance::~SingleInstance() { release(); }

// Does nothing on a moved-from or already released object.
void SingleInstance::release() {
  if (!state_) return;
  State& state = *state_;
  {
    std::unique_lock lock(state.mutex);
    if (state.serving) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(state.wake.get(), &one, sizeof one);
      // The predicate also covers a thread that ended by itself after a poll error, whose
      // notification came before this wait.
      state.stopped_changed.wait(lock, [&] { return state.stopped; });
    }
  }
  // The socket goes before the lock, so it can never be a successor's socket.
  ::unlink(state.socket_path.c_str());
  // serve_connections has returned by now, so the descriptor is not closed while the thread still
  // polls it.
  state.listener.reset();
  state.lock.reset();
  state_.reset();
}

Result<void> SingleInstance::serve(OnSecond on_second) {
  if (!state_) return fail("This instance no longer holds the lock");
  // Held across the start, so the new thread cannot set `stopped` before `serving` is set. If the
  // start fails, `serving` stays false and release does not wait for a thread that never ran.
  std::lock_guard lock(state_->mutex);
  if (state_->serving) return fail("Later launches are already being heard");
  auto started = spawn_named("single-instance", [state = state_, on_second = std::move(on_second)] {
    // A destructor marks the end on every way out, including an exception; otherwise release would
    // wait forever.
    struct Stopped {
      State& state;
      ~Stopped() {
        std::lock_guard lock(state.mutex);
        state.stopped = true;
        state.stopped_changed.notify_all();
      }
    } stopped{*state};
    serve_connections(state->listener.get(), state->wake.get(), state->timeouts.io, on_second);
  });
  if (!started) {
    return fail(fmt::format("Could not start hearing later launches: {}", started.error()));
  }
  state_->serving = true;
  return {};
}

}  // namespace tirvane_lib::shell
