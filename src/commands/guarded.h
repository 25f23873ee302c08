#pragma once
// The fault boundary of a reading: an exception escaping it is logged as "… panicked" and the
// caller answers its fallback instead of failing the command.
#include <exception>
#include <optional>
#include <string_view>

#include "log/log.h"

namespace tirvane_lib::commands {

// `body()`, or no value after logging "{what} panicked: {why}" at `target`. An exception that
// is no std::exception gives `unknown` as its why, or no ": {why}" at all when `unknown` is
// absent.
template <class F>
auto guarded(std::string_view target, std::string_view what, F&& body,
             std::optional<std::string_view> unknown = "unknown panic")
    -> std::optional<decltype(body())> {
  try {
    return body();
  } catch (const std::exception& e) {
    logging::error(target, "{} panicked: {}", what, e.what());
  } catch (...) {
    if (unknown) {
      logging::error(target, "{} panicked: {}", what, *unknown);
    } else {
      logging::error(target, "{} panicked", what);
    }
  }
  return std::nullopt;
}

}  // namespace tirvane_lib::commands
