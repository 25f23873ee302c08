// The loopback activity endpoint on its own, for load measurements: serves on the port given
// (0: one of the system's choosing), prints "PORT <n>" and runs until standard input closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "commands/claude_activity.h"
#include "null_backend.h"
#include "shell/app.h"
#include "shell/runtime.h"

int main(int argc, char** argv) {
  using namespace tirvane_lib;
  namespace asio = boost::asio;
  const auto port = static_cast<std::uint16_t>(argc > 1 ? std::atoi(argv[1]) : 0);
  auto app = std::make_shared<shell::App>(shell::Paths{}, std::make_shared<tirvane_bench::NullBackend>(),
                                          shell::Runtime::shared());
  commands::ActivityServerConfig config;
  config.port = port;
  auto server =
      asio::co_spawn(app->runtime().io(), commands::serve_activity(app, config), asio::use_future)
          .get();
  std::printf("PORT %u\n", server->port());
  std::fflush(stdout);
  char c;
  while (::read(STDIN_FILENO, &c, 1) > 0) {
  }
  server->stop();
  return 0;
}
