#pragma once
// Commands of the bridge: strict decoding of their arguments, the table that names them, and
// the runner that executes one in its mode and answers it exactly once.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/ipc.h"
#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::shell {

// The types an argument may be declared with. `Json` takes any value and reads an absent key
// as null; `std::optional<std::string>` reads an absent key or null as no value.
template <class T>
concept ArgType = std::same_as<T, bool> || std::same_as<T, std::string> ||
    std::same_as<T, std::optional<std::string>> || std::same_as<T, std::vector<std::string>> ||
    std::same_as<T, std::uint32_t> || std::same_as<T, std::uint64_t> || std::same_as<T, float> ||
    std::same_as<T, double> || std::same_as<T, Json>;

// Decodes argument `key` of `command` from a request body. Every failure reads
// "invalid args `{key}` for command `{command}`: {why}".
template <ArgType T>
Result<T> decode_arg(std::string_view command, const InvokeBody& body, std::string_view key);

// "invalid args `{key}` for command `{command}`: {why}", also for checks a body makes itself.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view why);

template <ArgType T>
struct Arg {
  std::string_view key;
};
template <ArgType T>
constexpr Arg<T> arg(std::string_view key) {
  return {key};
}

namespace detail {
template <class R>
struct is_result : std::false_type {};
template <class T>
struct is_result<Result<T>> : std::true_type {};

template <class R>
Result<Json> to_reply(R&& value) {
  using V = std::remove_cvref_t<R>;
  if constexpr (is_result<V>::value) {
    if (!value) return fail(std::move(value.error()));
    if constexpr (std::is_void_v<typename V::value_type>) {
      return Json();
    } else {
      return Json(std::move(*value));
    }
  } else {
    return Json(std::forward<R>(value));
  }
}
}  // namespace detail

// Decodes `args` from `request` in order, stopping at the first that fails, then runs `body`
// with the decoded values. `body` may return nothing, a JSON-convertible value, or a Result
// of either; nothing becomes JSON null.
//   return call(r, set_hit_rect, arg<double>("x"), arg<double>("y"), ...);
template <class F, ArgType... T>
Result<Json> call(const Request& request, F&& body, Arg<T>... args) {
  std::tuple<T...> values;
  std::string error;
  const auto decode = [&]<class U>(Arg<U> a, U& out) {
    auto value = decode_arg<U>(request.name, request.body, a.key);
    if (!value) {
      error = std::move(value.error());
      return false;
    }
    out = std::move(*value);
    return true;
  };
  const bool decoded = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (decode(args, std::get<I>(values)) && ...);
  }
  (std::index_sequence_for<T...>{});
  if (!decoded) return fail(std::move(error));

  using R = decltype(std::apply(std::forward<F>(body), std::move(values)));
  if constexpr (std::is_void_v<R>) {
    std::apply(std::forward<F>(body), std::move(values));
    return Json();
  } else {
    return detail::to_reply(std::apply(std::forward<F>(body), std::move(values)));
  }
}

enum class Mode {
  Inline,    // on the calling (event-loop) thread, answered before dispatch returns
  Task,      // on a runtime worker
  Blocking,  // on the runtime's blocking pool
};

// Decodes the arguments, runs the body and hands back what to answer.
using Arm = Result<Json> (*)(Request&);

// For a body that answers later (after a timer, say): takes the reply out of the request, and
// the runner then leaves the answer to whoever holds it.
inline std::shared_ptr<Reply> take_reply(Request& request) { return std::move(request.reply); }

struct Command {
  std::string_view name;
  Mode mode = Mode::Inline;
  Arm arm = nullptr;
};

// Runs `command` for `request` in its mode. Exactly one answer on every path: a throwing arm
// is answered with "command failed: {what}" (inline) or "task failed: {what}" (task), and
// the fault is reported as a panic. Tasks run on the runtime of the request's application.
void run(const Command& command, Request&& request);

// A fixed table of commands, grouped by name length at compile time, so that a lookup reads
// the name in place, allocates nothing and compares only names of the same length.
template <std::size_t N>
class CommandTable {
 public:
  static constexpr std::size_t kLongestName = 63;

  consteval explicit CommandTable(std::array<Command, N> commands) : commands_(commands) {
    std::ranges::sort(commands_, [](const Command& a, const Command& b) {
      return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
    });
    for (std::size_t i = 0; i < N; ++i) {
      if (commands_[i].name.empty() || commands_[i].name.size() > kLongestName)
        throw "a command name has 1 to 63 bytes";
      if (i > 0 && commands_[i].name == commands_[i - 1].name) throw "duplicate command name";
    }
    std::size_t i = 0;
    for (std::size_t length = 0; length < first_.size(); ++length) {
      while (i < N && commands_[i].name.size() < length) ++i;
      first_[length] = static_cast<std::uint16_t>(i);
    }
  }

  // Exact, case-sensitive match of the whole name; null when there is none.
  constexpr const Command* find(std::string_view name) const noexcept {
    if (name.size() > kLongestName) return nullptr;
    for (std::size_t i = first_[name.size()]; i < first_[name.size() + 1]; ++i) {
      if (commands_[i].name == name) return &commands_[i];
    }
    return nullptr;
  }

  constexpr std::span<const Command> commands() const noexcept { return commands_; }

 private:
  static_assert(N < 0xffff);
  std::array<Command, N> commands_;
  std::array<std::uint16_t, kLongestName + 2> first_{};  // first index with name length >= i
};

// The rows of several families as one array, for a CommandTable (which refuses a name twice).
template <std::size_t... N>
consteval auto join(const std::array<Command, N>&... parts) {
  std::array<Command, (N + ... + 0)> all{};
  std::size_t i = 0;
  ((std::ranges::copy(parts, all.begin() + i), i += N), ...);
  return all;
}

}  // namespace tirvane_lib::shell
