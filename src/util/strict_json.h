#pragma once
// A strict reader for JSON that comes from other programs. Records read with it reject a wrong
// type, a key given twice in one object and text after the value, treat null as absent and
// ignore keys they do not declare. Error texts name the kind of fault and where it is, never
// any of the input, which may hold secrets.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tirvane_lib::strict_json {

// Exactly one JSON value, with every object free of repeated keys.
// Error: "line L, column C: {kind}".
Result<nlohmann::json> parse(std::string_view text);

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
