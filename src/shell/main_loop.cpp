#include "shell/main_loop.h"

#include <glib.h>

#include <atomic>
#include <thread>

#include "shell/panic.h"

namespace tirvane_lib::shell {
namespace {
std::atomic<std::thread::id> g_main_id{};

gboolean run_posted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  try {
    (*fn)();
  } catch (...) {
    // A fault in one posted job must not take the main loop down with it.
    report_panic(std::current_exception());
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

void mark_main_thread() { g_main_id = std::this_thread::get_id(); }
bool on_main_thread() { return g_main_id.load() == std::this_thread::get_id(); }

void post_to_main(std::function<void()> fn) {
  // Idle sources of one priority are dispatched in the order they were attached.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new std::function<void()>(std::move(fn)),
                        free_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace tirvane_lib::shell
