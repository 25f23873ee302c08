// The file share on its own, for throughput measurements: shares the files given as if dropped
// on the lintel, on 127.0.0.1, prints "URL <url>" and runs until standard input closes.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/filedrop.h"
#include "commands/filedrop_server.h"
#include "null_backend.h"
#include "shell/runtime.h"

int main(int argc, char** argv) {
  using namespace tirvane_lib;
  auto app = std::make_shared<shell::App>(shell::Paths{}, std::make_shared<tirvane_bench::NullBackend>(),
                                          shell::Runtime::shared());
  const std::vector<std::string> paths(argv + 1, argv + argc);
  commands::DroppedPaths dropped;
  dropped.record(paths);
  commands::FileServerState state;
  state.local_address = [] { return boost::asio::ip::address_v4::loopback(); };
  auto info = commands::start_file_server(app, state, dropped, paths);
  if (!info) {
    std::fprintf(stderr, "file_share_host: %s\n", info.error().c_str());
    return 1;
  }
  std::printf("URL %s\n", info->url.c_str());
  std::fflush(stdout);
  char c;
  while (::read(STDIN_FILENO, &c, 1) > 0) {
  }
  commands::stop_file_server(state);
  return 0;
}
