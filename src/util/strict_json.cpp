#include "util/strict_json.h"

#include <fmt/format.h>

#include <set>
#include <vector>

namespace tirvane_lib::strict_json {
namespace {

using nlohmann::json;

struct DuplicateKey {};

// Line and column (both from 1) of the byte at `offset` (from 0).
std::string position(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return fmt::format("line {}, column {}", line, column);
}

// The reader's description without its own position and without the echo of what it read.
std::string kind_of(const json::parse_error& e) {
  std::string_view message = e.what();
  if (const auto at = message.find(": "); at != std::string_view::npos) {
    message.remove_prefix(at + 2);
  }
  if (const auto echo = message.find("; last read:"); echo != std::string_view::npos) {
    message = message.substr(0, echo);
  }
  return std::string(message);
}

std::string type_error(const char* key, const char* wanted) {
  return fmt::format("field `{}`: expected {}", key, wanted);
}

}  // namespace

Result<json> parse(std::string_view text) {
  std::vector<std::set<std::string>> open_objects;
  const auto track = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second) {
          throw DuplicateKey{};
        }
        break;
      default:
        break;
    }
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), track);
  } catch (const json::parse_error& e) {
    const std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    return fail(fmt::format("{}: {}", position(text, offset), kind_of(e)));
  } catch (const DuplicateKey&) {
    return fail("a key is given twice in one object");
  }
}

const json* opt_value(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

Result<std::optional<std::string>> opt_string(const json& object, const char* key) {
  const json* v = opt_value(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) return fail(type_error(key, "a string"));
  return v->get<std::string>();
}

Result<std::optional<double>> opt_number(const json& object, const char* key) {
  const json* v = opt_value(object, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) return fail(type_error(key, "a number"));
  return v->get<double>();
}

Result<std::optional<std::int64_t>> opt_i64(const json& object, const char* key) {
  const json* v = opt_value(object, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > std::uint64_t(INT64_MAX)) return fail(type_error(key, "a signed 64-bit integer"));
    return std::int64_t(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return fail(type_error(key, "a signed 64-bit integer"));
}

Result<const json*> opt_object(const json& object, const char* key) {
  const json* v = opt_value(object, key);
  if (v && !v->is_object()) return fail(type_error(key, "an object"));
  return v;
}

}  // namespace tirvane_lib::strict_json
