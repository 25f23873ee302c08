#pragma once
// Running programs: this one's own file, starting one in its place, and one run for its output
// without a shell, within a time limit; the environment they get.
#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tirvane_lib::util {

// The path of the running program, read on the first call (make it early: an update may
// replace the file later, and the kernel's link then names a deleted file).
std::filesystem::path running_executable();

// Sets a variable for this process and the helpers its libraries start (WebKit's processes),
// but not for the programs it starts itself or opens for the user: those get the environment as
// the user had it. A value already set is the user's and is kept. Call before any other thread
// starts; the environment is not safe to change after.
void set_own_env(const char* name, const char* value);

// The environment without the variables set_own_env set, as "NAME=value" entries.
std::vector<std::string> user_environment();

// A launch context for opening programs, files and links: the user's environment. The caller
// owns it.
GAppLaunchContext* user_launch_context();

// Starts `program` in place of this process with `argv` and the user's environment; returns only
// on failure, with why.
std::string exec_program(const std::filesystem::path& program, char** argv);

// Standard output of `argv` (found on PATH) when it exits with 0 within `limit`; otherwise none
// (the program is killed when it runs over).
std::optional<std::string> run_for_output(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds limit);

}  // namespace tirvane_lib::util
