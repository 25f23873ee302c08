#pragma once
// What the coding-assistant tests share: captured log lines, a raw HTTP client, environment
// variables set for one test, and small file helpers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "log/log.h"
#include "shell/test_support.h"

namespace tirvane_test {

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

 private:
  TempDir dir_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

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
// closed the connection (within a generous deadline).
inline std::string raw_exchange(unsigned short port, std::string_view request) {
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
  ::shutdown(fd, SHUT_WR);
  std::string answer = read_to_end(fd);
  ::close(fd);
  return answer;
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

}  // namespace tirvane_test
