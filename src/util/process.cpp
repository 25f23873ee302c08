#include "util/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tirvane_lib::util {

std::filesystem::path running_executable() {
  static const std::filesystem::path path = [] {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("/proc/self/exe") : p;
  }();
  return path;
}

std::string exec_program(const std::filesystem::path& program, char** argv) {
  ::execv(program.c_str(), argv);
  return std::strerror(errno);
}

}  // namespace tirvane_lib::util
