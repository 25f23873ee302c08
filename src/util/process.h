#pragma once
// Running programs: this one's own file, starting one in its place, and one run for its output
// without a shell, within a time limit.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tirvane_lib::util {

// The path of the running program, read on the first call (make it early: an update may
// replace the file later, and the kernel's link then names a deleted file).
std::filesystem::path running_executable();

// Starts `program` in place of this process with `argv`; returns only on failure, with why.
std::string exec_program(const std::filesystem::path& program, char** argv);

// Standard output of `argv` (found on PATH) when it exits with 0 within `limit`; otherwise none
// (the program is killed when it runs over).
std::optional<std::string> run_for_output(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds limit);

}  // namespace tirvane_lib::util
