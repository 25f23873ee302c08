#pragma once
// Fallible results carry one user-facing text, as every command and facility reports its failure.
#include <expected>
#include <string>

namespace tirvane_lib {

template <class T = void>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

}  // namespace tirvane_lib
