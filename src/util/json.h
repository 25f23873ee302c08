#pragma once
// The JSON type of the whole core.
#include <nlohmann/json.hpp>

namespace tirvane_lib {

// Ordered, because result records are written with their fields in a fixed order.
using Json = nlohmann::ordered_json;

}  // namespace tirvane_lib
