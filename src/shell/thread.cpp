/*
 * Runs functions on new POSIX threads and passes any escaping exception to report_panic.
 * spawn_named gives its heap-allocated Start to the thread, whereas run_on_thread_and_wait keeps
 * one on its own stack and joins before reading the result.
 */
#include "shell/thread.h"

#include <pthread.h>

#include <cstring>
#include <memory>

#include "shell/panic.h"

namespace tirvane_lib {
namespace {

struct Start {
  std::string name;
  std::function<void()> body;
  // Decides who owns this object: true makes thread_main delete it, false leaves it to the waiting
  // caller.
  bool detached = true;
  bool panicked = false;
};

void* thread_main(void* raw) {
  auto* start = static_cast<Start*>(raw);
  if (!start->name.empty()) {
    // Linux caps thread names at 15 bytes plus the terminator.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  }
  try {
    start->body();
  } catch (...) {
    report_panic(std::current_exception());
    start->panicked = true;
  }
  if (start->detached) delete start;
  return nullptr;
}

int create(pthread_t* thread, Start* start, std::size_t stack_bytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // A stack size the system rejects is returned as the error code, and no thread is started.
  int rc = stack_bytes ? pthread_attr_setstacksize(&attr, stack_bytes) : 0;
  if (rc == 0) rc = pthread_create(thread, &attr, thread_main, start);
  pthread_attr_destroy(&attr);
  return rc;
}

}  // namespace

Result<void> spawn_named(std::string name, std::function<void()> body, std::size_t stack_bytes) {
  auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
  pthread_t thread;
  if (int rc = create(&thread, start.get(), stack_bytes); rc != 0) return fail(std::strerror(rc));
  start.release();  // the thread owns it now
  pthread_detach(thread);
  return {};
}

std::expected<void, JoinedFailure> run_on_thread_and_wait(std::function<void()> body,
                                                          std::size_t stack_bytes) {
  Start start{"", std::move(body), /*detached=*/false};
  pthread_t thread;
  if (create(&thread, &start, stack_bytes) != 0) return std::unexpected(JoinedFailure::spawn);
  // The join must come first: the thread uses `start` until it ends and may still set `panicked`.
  pthread_join(thread, nullptr);
  if (start.panicked) return std::unexpected(JoinedFailure::panic);
  return {};
}

}  // namespace tirvane_lib
