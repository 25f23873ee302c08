#pragma once
// Runs a program found on PATH, without a shell, and reads what it prints, within a time limit.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tirvane_lib::util {

// Standard output of `argv` when it exits with 0 within `limit`; otherwise none (the program is
// killed when it runs over).
std::optional<std::string> run_for_output(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds limit);

}  // namespace tirvane_lib::util
