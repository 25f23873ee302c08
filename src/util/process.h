#pragma once
// The running program's own file, and starting a program in place of this process.
#include <filesystem>
#include <string>

namespace tirvane_lib::util {

// The path of the running program, read on the first call (make it early: an update may
// replace the file later, and the kernel's link then names a deleted file).
std::filesystem::path running_executable();

// Starts `program` in place of this process with `argv`; returns only on failure, with why.
std::string exec_program(const std::filesystem::path& program, char** argv);

}  // namespace tirvane_lib::util
