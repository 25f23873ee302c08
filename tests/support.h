#pragma once
// What the core tests share: a private temporary folder, a look at what a child inherits,
// captured log lines, the main loop run until something happened, a raw HTTP client,
// environment variables set for one test, small file helpers, and releases signed as the
// build's are.
#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fakes/child_process.h"
#include "log/log.h"
#include "util/base64.h"
#include "util/json.h"

namespace tirvane_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "tirvane-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Reads `fd` to its end, or until a generous deadline passes.
inline std::string read_to_end(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10'000) <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, std::size_t(n));
  }
  return text;
}

// `ls -l /proc/self/fd` as seen by a child started now: every descriptor it inherited.
inline std::string child_fd_listing() {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const char* argv[] = {"/bin/ls", "-l", "/proc/self/fd", nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string listing = spawned == 0 ? read_to_end(out[0]) : "spawn failed";
  ::close(out[0]);
  if (spawned == 0) (void)tirvane_lib::fakes::reap_within(pid);
  return listing;
}

class LogCapture {
 public:
  LogCapture() {
    tirvane_lib::logging::set_page_sink(
        [this](const std::string& line, tirvane_lib::logging::Level) {
          std::lock_guard lock(mutex_);
          lines_.push_back(line);
        });
    (void)tirvane_lib::logging::init({.dir = dir_.path(), .to_stdout = false});
  }
  ~LogCapture() {
    tirvane_lib::logging::shutdown();
    tirvane_lib::logging::set_page_sink({});
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::size_t count(std::string_view text) const {
    const auto all = lines();
    return std::size_t(std::count_if(all.begin(), all.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  // "[target][LEVEL] message" of every record so far: a marker is logged last and waited for,
  // so the records before it (written in order by one thread) have all arrived.
  std::vector<std::string> records() const {
    const std::string marker = "end of records " + std::to_string(++markers_);
    tirvane_lib::logging::info("test", "{}", marker);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (count(marker) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    std::vector<std::string> out;
    for (const auto& line : lines()) {
      if (line.ends_with(marker)) break;
      if (line.find("[test][INFO] end of records ") != std::string::npos) continue;
      out.push_back(line.substr(line.find(']', line.find(']') + 1) + 1));  // past the time stamp
    }
    return out;
  }
  // Waits until every record logged before the call has arrived.
  void settle() const { (void)records(); }

 private:
  TempDir dir_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  mutable int markers_ = 0;
};

// Runs the default main context on this thread, as the main loop would, until `done()` holds or
// a generous deadline has passed; returns `done()`.
template <class Done>
bool run_main_until(Done&& done) {
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Runs everything already posted to the main loop, and what that posts in turn.
inline void run_main_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Sets (or with nullopt unsets) a variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void spit(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Sends `request` as it is to 127.0.0.1:port and returns all the server answered until it
// closed the connection (within a generous deadline). With `end_writing` false the client keeps
// its side open, as one that waits for more of the conversation would.
inline std::string raw_exchange(unsigned short port, std::string_view request,
                                bool end_writing = true) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "connect failed";
  }
  std::size_t done = 0;
  while (done < request.size()) {
    const ssize_t n = ::send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  if (end_writing) ::shutdown(fd, SHUT_WR);
  std::string answer = read_to_end(fd);
  ::close(fd);
  return answer;
}

// How many descriptors this process has open.
inline std::size_t open_descriptors() {
  std::error_code ec;
  const std::filesystem::directory_iterator listing("/proc/self/fd", ec);
  return std::size_t(std::distance(begin(listing), end(listing)));
}

// "HTTP/1.1 403 Forbidden\r\n..." -> 403; 0 when there was no answer.
inline int status_of(std::string_view answer) {
  if (!answer.starts_with("HTTP/1.1 ")) return 0;
  return std::atoi(std::string(answer.substr(9, 3)).c_str());
}

// What `command` printed on standard output, run by sh -c with `input` on standard input.
inline std::string run_sh(const std::string& command, const std::string& input) {
  TempDir dir;
  spit(dir.path() / "in", input);
  const std::string line = "sh -c " +
                           [&] {
                             std::string q = "'";
                             for (char c : command)
                               q += c == '\'' ? std::string("'\\''") : std::string(1, c);
                             return q + "'";
                           }() +
                           " < '" + (dir.path() / "in").string() + "' > '" +
                           (dir.path() / "out").string() + "'";
  if (std::system(line.c_str()) != 0) return "exit status not 0";
  return slurp(dir.path() / "out");
}

class ReleaseSigner {
 public:
  ReleaseSigner() {
    run("minisign -G -W -p '" + pub().string() + "' -s '" + sec().string() + "'");
  }
  // The key as the build setting holds it: the public key file in base64.
  std::string public_key() const { return tirvane_lib::util::to_base64(slurp(pub())); }
  // The text of a ".minisig" file for `data`; `legacy` signs the file itself, not its digest.
  std::string sign(std::string_view data, bool legacy = false) const {
    const auto file = dir_.path() / "release";
    spit(file, data);
    run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + sec().string() + "' -m '" +
        file.string() + "' -x '" + file.string() + ".minisig' -t 'tirvane release'");
    return slurp(file.string() + ".minisig");
  }

 private:
  static void run(const std::string& command) {
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0) {
      throw std::runtime_error("failed: " + command);
    }
  }
  std::filesystem::path pub() const { return dir_.path() / "key.pub"; }
  std::filesystem::path sec() const { return dir_.path() / "key.sec"; }
  TempDir dir_;
};

// A feed offering `version` for this machine at `url`, the signature in base64 as releases
// publish it.
inline std::string feed_for(std::string_view version, std::string_view url,
                            std::string_view signature, std::string_view target) {
  return tirvane_lib::Json{
      {"version", version},
      {"notes", "## Faster\n- less memory"},
      {"pub_date", "2025-01-02T03:04:05Z"},
      {"platforms",
       {{std::string(target),
         {{"url", url}, {"signature", tirvane_lib::util::to_base64(signature)}}}}}}
      .dump();
}

}  // namespace tirvane_test
