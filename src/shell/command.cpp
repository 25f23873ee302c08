/*
 * Runs a bridge command and turns its outcome into an answer. `run` picks the thread by mode and
 * `execute` calls the arm there, then resolves or rejects the reply. An arm typically gets its
 * arguments through `decode_arg`, which finds the key in the JSON body and leaves the type check
 * to a `convert` specialisation. Failures travel back as text in a Result, each layer adding its
 * context; exceptions are caught in `execute`, the one place where they become answers.
 */
#include "shell/command.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <limits>

#include "shell/app.h"
#include "shell/panic.h"

namespace tirvane_lib::shell {
namespace {

// What a value is, in the words of the type errors: "floating point `1.5`".
std::string describe(const Json& value) {
  // Replacing, not throwing, should a string not be valid UTF-8.
  const auto text = [&] { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
  // Scalars are quoted with their value, containers by kind alone, so an error never carries a
  // whole array or object.
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", text());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", text());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", text());
    case Json::value_t::string:
      return fmt::format("string {}", text());
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "binary data";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

// nlohmann's get<> would convert between number kinds silently; these take only what fits.
template <class T>
Result<T> convert(const Json& value);

template <>
Result<bool> convert<bool>(const Json& value) {
  if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
  return value.get_ref<const Json::boolean_t&>();
}

template <>
Result<std::string> convert<std::string>(const Json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return value.get_ref<const Json::string_t&>();
}

template <>
Result<std::optional<std::string>> convert<std::optional<std::string>>(const Json& value) {
  // `decode_arg` has already settled an absent key and null, so what arrives here has to be a
  // string.
  return convert<std::string>(value);
}

template <>
Result<std::vector<std::string>> convert<std::vector<std::string>>(const Json& value) {
  if (!value.is_array()) return fail(invalid_type(value, "an array of strings"));
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const Json& item : value) {
    if (!item.is_string()) {
      // Each item that passed was pushed, so the size is also the index of the failing one: ["a",
      // 1] fails at index 1.
      return fail(fmt::format("invalid type: {} at index {}, expected a string", describe(item),
                              items.size()));
    }
    items.push_back(item.get_ref<const Json::string_t&>());
  }
  return items;
}

template <class U>
Result<U> convert_unsigned(const Json& value, std::string_view expected) {
  // nlohmann counts unsigned numbers as integers too, so this test must come first: read as
  // signed, a value above 2^63 - 1 would turn negative.
  if (value.is_number_unsigned()) {
    const auto n = value.get_ref<const Json::number_unsigned_t&>();
    if (n <= std::numeric_limits<U>::max()) return static_cast<U>(n);
  } else if (value.is_number_integer()) {
    // A signed number is not always below zero, since C++ code can build a JSON value from a plain
    // int; -1 falls through to the range error.
    const auto n = value.get_ref<const Json::number_integer_t&>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= std::numeric_limits<U>::max())
      return static_cast<U>(n);
  } else {
    return fail(invalid_type(value, expected));
  }
  // Right kind, wrong range: 4294967296 for a u32 ends here, while 1.0 is a float and was refused
  // above as an invalid type.
  return fail(fmt::format("invalid value: {}, expected {}", describe(value), expected));
}

template <>
Result<std::uint32_t> convert<std::uint32_t>(const Json& value) {
  return convert_unsigned<std::uint32_t>(value, "u32");
}

template <>
Result<std::uint64_t> convert<std::uint64_t>(const Json& value) {
  return convert_unsigned<std::uint64_t>(value, "u64");
}

template <>
Result<double> convert<double>(const Json& value) {
  // Integers are welcome as well, since a page's 2.0 is written as 2 in JSON; beyond 2^53 they
  // round to a nearby double. Unsigned is again tested before signed.
  if (value.is_number_float()) return value.get_ref<const Json::number_float_t&>();
  if (value.is_number_unsigned())
    return static_cast<double>(value.get_ref<const Json::number_unsigned_t&>());
  if (value.is_number_integer())
    return static_cast<double>(value.get_ref<const Json::number_integer_t&>());
  return fail(invalid_type(value, "f64"));
}

template <>
Result<float> convert<float>(const Json& value) {
  if (!value.is_number()) return fail(invalid_type(value, "f32"));
  // The dereference needs no check: after `is_number`, one of the three branches of
  // `convert<double>` has to match.
  const double wide = *convert<double>(value);
  // Narrowing a finite double beyond the float range is undefined; such a number is refused.
  if (std::isfinite(wide) && std::fabs(wide) > std::numeric_limits<float>::max())
    return fail(fmt::format("invalid value: {}, expected f32", describe(value)));
  return static_cast<float>(wide);
}

template <>
Result<Json> convert<Json>(const Json& value) {
  return value;
}

std::string what_of(std::exception_ptr error) {
  try {
    // An exception_ptr can be read only by throwing it again; the last handler covers thrown
    // values that are not a std::exception.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void execute(const Command& command, Request& request, std::string_view failure) {
  // Copied before the arm runs, because `take_reply` empties the request's pointer. A body that
  // takes the reply and then returns an error or throws is still answered from here, so it must
  // not answer as well.
  const auto reply = request.reply;
  try {
    auto result = command.arm(request);
    if (!request.reply && result) return;  // taken by the body, which answers later
    if (result) {
      reply->resolve(std::move(*result));
    } else {
      reply->reject(std::move(result.error()));
    }
  } catch (...) {
    const auto error = std::current_exception();
    report_panic(error);
    reply->reject(fmt::format("{} failed: {}", failure, what_of(error)));
  }
}

}  // namespace

std::string invalid_args(std::string_view command, std::string_view key, std::string_view why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

// Absence is settled first, by type, and only then is the value converted and its error wrapped. A
// string "a" under key x for a double reads: invalid args `x` for command `c`: invalid type:
// string "a", expected f64.
template <ArgType T>
Result<T> decode_arg(std::string_view command, const InvokeBody& body, std::string_view key) {
  const Json* json = std::get_if<Json>(&body);
  if (!json) {
    return fail(invalid_args(
        command, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    command, key)));
  }
  // Stays null both when the body is not an object and when the key is absent; the two are treated
  // alike below.
  const Json* member = nullptr;
  if (json->is_object()) {
    if (auto it = json->find(key); it != json->end()) member = &*it;
  }
  if constexpr (std::same_as<T, std::optional<std::string>>) {
    if (!member || member->is_null()) return std::nullopt;
  } else if constexpr (std::same_as<T, Json>) {
    if (!member) return Json();
  }
  if (!member) {
    return fail(invalid_args(command, key,
                             fmt::format("command {} missing required key {}", command, key)));
  }
  auto value = convert<T>(*member);
  if (!value) return fail(invalid_args(command, key, value.error()));
  return value;
}

// The template is defined in this source file, so callers elsewhere link against these
// instantiations. A type added to `ArgType` needs a `convert` specialisation and a line here.
template Result<bool> decode_arg(std::string_view, const InvokeBody&, std::string_view);
template Result<std::string> decode_arg(std::string_view, const InvokeBody&, std::string_view);
template Result<std::optional<std::string>> decode_arg(std::string_view, const InvokeBody&,
                                                       std::string_view);
template Result<std::vector<std::string>> decode_arg(std::string_view, const InvokeBody&,
                                                     std::string_view);
template Result<std::uint32_t> decode_arg(std::string_view, const InvokeBody&, std::string_view);
template Result<std::uint64_t> decode_arg(std::string_view, const InvokeBody&, std::string_view);
template Result<float> decode_arg(std::string_view, const InvokeBody&, std::string_view);
template Result<double> decode_arg(std::string_view, const InvokeBody&, std::string_view);
template Result<Json> decode_arg(std::string_view, const InvokeBody&, std::string_view);

void run(const Command& command, Request&& request) {
  switch (command.mode) {
    case Mode::Inline:
      execute(command, request, "command");
      return;
    case Mode::Task:
    case Mode::Blocking: {
      // Picked before the request is moved into the task, after which it must not be read here.
      Runtime& runtime = request.app ? request.app->runtime() : Runtime::shared();
      // The task owns its command and request, as it may run after this call has returned; it is
      // mutable because the arm may change the request.
      auto task = [command, request = std::move(request)]() mutable {
        execute(command, request, "task");
      };
      if (command.mode == Mode::Task) {
        runtime.spawn(std::move(task));
      } else {
        runtime.spawn_blocking(std::move(task));
      }
      return;
    }
  }
}

}  // namespace tirvane_lib::shell
