#pragma once
// A strict reader for JSON that comes from other programs. Records read with it reject a wrong
// type, a key given twice in one object and text after the value, treat null as absent and
// ignore keys they do not declare. Error texts name the kind of fault and where it is, never
// any of the input, which may hold secrets. Every fault of the input is such an error: nothing
// throws, and nesting is bounded, so that no later copy or walk of a value runs out of stack.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace tirvane_lib::strict_json {

// Arrays and objects inside one another, at most; far beyond any real payload or settings file.
inline constexpr std::size_t kMaxDepth = 512;

// Exactly one JSON value, with every object free of repeated keys, nested at most kMaxDepth
// deep, and every number within the range of a double. Error: "line L, column C: {kind}".
Result<nlohmann::json> parse(std::string_view text);

// The same reading for a file that is written back (see util/atomic_file.h): members keep their
// order, and numbers the very text they were written with, so that 12345678901234567890123,
// -0 and 1E+2 come out as they went in. Such a number is held as a tagged byte string (JSON
// text has none of its own), read with number_text() and made with number_value().
Result<Json> parse_document(std::string_view text);
Json number_value(std::string_view text);
std::optional<std::string_view> number_text(const Json& value);

// The record fields: `object` must be a JSON object; a missing or null member is absent.
Result<std::optional<std::string>> opt_string(const nlohmann::json& object, const char* key);
Result<std::optional<double>> opt_number(const nlohmann::json& object, const char* key);
// Integers only: 1.5, 1e3 and values outside the signed 64-bit range fail.
Result<std::optional<std::int64_t>> opt_i64(const nlohmann::json& object, const char* key);
// Present members of any type; absent when missing or null.
const nlohmann::json* opt_value(const nlohmann::json& object, const char* key);
// A member that must be an object when present.
Result<const nlohmann::json*> opt_object(const nlohmann::json& object, const char* key);

}  // namespace tirvane_lib::strict_json
