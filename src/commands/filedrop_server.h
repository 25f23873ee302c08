#pragma once
// The file share's server slot, which the setup step registers empty.
#include <mutex>

namespace tirvane_lib::commands {

// The slot of the active file share, registered empty at start-up; the share's server handle
// joins it with the file share.
struct FileServerState {
  std::mutex mutex;
};

}  // namespace tirvane_lib::commands
