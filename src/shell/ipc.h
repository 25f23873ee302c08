#pragma once
// A call from a page: a command name, its body, the calling window, and a one-shot reply.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "shell/app.h"
#include "util/json.h"

namespace tirvane_lib::shell {

using Bytes = std::vector<std::uint8_t>;
using InvokeBody = std::variant<Json, Bytes>;

// Answered exactly once, from any thread; later answers are dropped. The page's promise
// resolves with the value or rejects with the text.
class Reply {
 public:
  virtual ~Reply() = default;
  void resolve(Json value) { answer(true, std::move(value)); }
  void reject(std::string message) { answer(false, Json(std::move(message))); }
  bool answered() const { return answered_; }

 protected:
  virtual void deliver(bool ok, Json payload) = 0;

 private:
  void answer(bool ok, Json payload) {
    if (!answered_.exchange(true)) deliver(ok, std::move(payload));
  }
  std::atomic<bool> answered_{false};
};

struct Request {
  std::string name;
  InvokeBody body;
  std::string window;  // label of the calling window
  AppHandle app;
  std::shared_ptr<Reply> reply;
};

}  // namespace tirvane_lib::shell
