// Interim logger: standard output only, until the rotating file lands.
#include "shell/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace tirvane_lib::logging {
namespace {
std::atomic<bool> g_active{false};
std::mutex g_mutex;
}  // namespace

Result<void> init(const Config&) {
  // Until this is set, and again after shutdown, write drops its lines.
  g_active = true;
  return {};
}
void shutdown() { g_active = false; }
bool active() { return g_active; }
bool enabled(Level level) { return g_active && level >= Level::Info; }
void set_page_sink(PageSink) {}
void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  // Taken after the level check, so a dropped line never waits for another thread's output.
  std::lock_guard lock(g_mutex);
  // The views need not end in a NUL, so each is printed by its length.
  std::printf("[%.*s][%d] %.*s\n", int(target.size()), target.data(), int(level),
              int(message.size()), message.data());
}

}  // namespace tirvane_lib::logging
