#pragma once
// An X server of our own (Xvfb) for one test, on a display number it picks itself; $DISPLAY
// points at it for the life of the object. None when Xvfb is not installed. It never resets:
// a reset after the last client leaves drops a client that connects meanwhile.
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "fakes/child_process.h"

namespace tirvane_lib::fakes {

class PrivateXServer {
 public:
  PrivateXServer() {
    gchar* xvfb = g_find_program_in_path("Xvfb");
    if (!xvfb) return;
    int fds[2];
    if (::pipe(fds) != 0) {
      g_free(xvfb);
      return;
    }
    const std::string fd = std::to_string(fds[1]);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      ::execl(xvfb, "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
              "640x480x24", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    g_free(xvfb);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    if (const char* old = std::getenv("DISPLAY")) old_display_ = old;
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
  }
  ~PrivateXServer() {
    if (!display_.empty()) {
      if (old_display_) {
        ::setenv("DISPLAY", old_display_->c_str(), 1);
      } else {
        ::unsetenv("DISPLAY");
      }
    }
    if (pid_ > 0) end_child(pid_);
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  bool up() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::optional<std::string> old_display_;
};

}  // namespace tirvane_lib::fakes
