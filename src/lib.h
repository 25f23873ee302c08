#pragma once

namespace tirvane_lib {

// The whole life of the process; returns its exit code.
int run(int argc, char** argv);

}  // namespace tirvane_lib
