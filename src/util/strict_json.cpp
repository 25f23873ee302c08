/*
 * Reads JSON through the library's event interface instead of its own tree builder, so that
 * repeated keys, deep nesting and faults are handled here. read feeds the events to a Builder,
 * which keeps a stack of open containers and ends up with either a root value or an error text.
 * parse_document first collects the number tokens of the text, and the Builder pairs them with the
 * number events in order. The opt_ functions work on finished values and share opt_value for the
 * test of absence.
 */
#include "util/strict_json.h"

#include <fmt/format.h>

#include <set>
#include <vector>

namespace tirvane_lib::strict_json {
namespace {

using nlohmann::json;

// The tag that tells a kept number from other binary values.
constexpr std::uint64_t kNumberTextSubtype = 0x4e554d;  // "NUM"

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
std::string kind_of(const json::exception& e) {
  // The range error quotes the number it could not hold.
  if (dynamic_cast<const json::out_of_range*>(&e)) return "number out of range";
  // The library's text puts its position before the first ": " and the echo of the input after ";
  // last read:", so both ends are cut off.
  std::string_view message = e.what();
  if (const auto at = message.find(": "); at != std::string_view::npos) {
    message.remove_prefix(at + 2);
  }
  if (const auto echo = message.find("; last read:"); echo != std::string_view::npos) {
    message = message.substr(0, echo);
  }
  return std::string(message);
}

bool is_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The number tokens of a JSON text, in order. Outside strings, "-" and digits occur only in
// numbers, so over any prefix the reader accepts these match its number events one for one.
std::vector<std::string_view> number_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // An escaped character is skipped, so that \" does not end the string.
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const std::size_t start = i;
      while (i < text.size() && is_number_char(text[i])) ++i;
      tokens.push_back(text.substr(start, i - start));
    } else {
      ++i;
    }
  }
  return tokens;
}

// Builds the value from the reader's events without recursion, refusing repeated keys and
// nesting past kMaxDepth. With `numbers`, each number becomes its token's text.
template <class J>
class Builder {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  // Both the text and the tokens are borrowed and must outlive the builder.
  Builder(std::string_view text, const std::vector<std::string_view>* numbers)
      : text_(text), numbers_(numbers) {}

  bool null() { return put(J(nullptr)); }
  bool boolean(bool value) { return put(J(value)); }
  bool number_integer(number_integer_t value) { return put_number(J(value)); }
  bool number_unsigned(number_unsigned_t value) { return put_number(J(value)); }
  // The library hands over the token text for floats but not for integers, which is why the tokens
  // are collected separately.
  bool number_float(number_float_t value, const string_t&) { return put_number(J(value)); }
  bool string(string_t& value) { return put(J(std::move(value))); }
  bool binary(binary_t&) { return fault("a byte string"); }  // JSON text has none

  bool start_object(std::size_t) {
    keys_.emplace_back();
    return open(J(J::value_t::object));
  }
  bool key(string_t& key) {
    // The set takes a copy, because the key itself is moved on for place() to use. The error does
    // not name the key, since it is input.
    if (!keys_.back().insert(key).second) return fault("a key is given twice in one object");
    key_ = std::move(key);
    return true;
  }
  bool end_object() {
    keys_.pop_back();
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return open(J(J::value_t::array)); }
  bool end_array() {
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t at, const std::string&, const json::exception& e) {
    // `at` counts from 1 while position() takes an offset from 0; an `at` of 0 stays 0.
    return fault(fmt::format("{}: {}", position(text_, at > 0 ? at - 1 : 0), kind_of(e)));
  }

  J root;
  std::string error;

 private:
  bool fault(std::string why) {
    error = std::move(why);
    return false;
  }

  bool put(J value) {
    place(std::move(value));
    return true;
  }

  bool put_number(J value) {
    if (!numbers_) return put(std::move(value));
    if (next_number_ >= numbers_->size()) return fault("a number out of place");
    // The parsed value is dropped for the token's text; the reader has already refused a number
    // out of range by then.
    return put(number_value((*numbers_)[next_number_++]));
  }

  // Where the value went, for a container that is opened in it.
  J* place(J value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    // Adding a value may move its earlier siblings in memory, but the pointers in open_ stay good:
    // a container among those siblings was closed, and its pointer popped, before the next value
    // arrives.
    J& parent = *open_.back();
    if (parent.is_array()) {
      auto& items = parent.template get_ref<typename J::array_t&>();
      return &items.emplace_back(std::move(value));
    }
    auto& members = parent.template get_ref<typename J::object_t&>();
    if constexpr (requires { typename J::object_t::Container; }) {
      // The key is known to be new: append without the ordered map's linear search.
      auto& in_order = static_cast<typename J::object_t::Container&>(members);
      return &in_order.emplace_back(std::move(key_), std::move(value)).second;
    } else {
      return &members.emplace(std::move(key_), std::move(value)).first->second;
    }
  }

  bool open(J container) {
    // The outermost container counts as the first: with 512 open, one more is refused before it is
    // placed.
    if (open_.size() >= kMaxDepth) {
      return fault(fmt::format("arrays and objects nested more than {} deep", kMaxDepth));
    }
    open_.push_back(place(std::move(container)));
    return true;
  }

  std::string_view text_;
  const std::vector<std::string_view>* numbers_;
  std::size_t next_number_ = 0;
  std::vector<J*> open_;  // the open containers, innermost last
  // One set of the keys seen for each open object; arrays add none.
  std::vector<std::set<std::string>> keys_;
  // Holds the key from key() until place() moves it into the object.
  string_t key_;
};

template <class J>
Result<J> read(std::string_view text, const std::vector<std::string_view>* numbers) {
  Builder<J> builder(text, numbers);
  // The reader refuses text after the value by default, so success means one whole value.
  if (!J::sax_parse(text.begin(), text.end(), &builder)) return fail(std::move(builder.error));
  return std::move(builder.root);
}

std::string type_error(const char* key, const char* wanted) {
  return fmt::format("field `{}`: expected {}", key, wanted);
}

}  // namespace

Result<json> parse(std::string_view text) { return read<json>(text, nullptr); }

Result<Json> parse_document(std::string_view text) {
  const auto numbers = number_tokens(text);
  return read<Json>(text, &numbers);
}

Json number_value(std::string_view text) {
  return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kNumberTextSubtype);
}

std::optional<std::string_view> number_text(const Json& value) {
  if (!value.is_binary()) return std::nullopt;
  const auto& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kNumberTextSubtype) return std::nullopt;
  // The view points into `value` and is valid as long as its bytes are.
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

const json* opt_value(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

Result<std::optional<std::string>> opt_string(const json& object, const char* key) {
  const json* v = opt_value(object, key);
  // An absent member is a success that holds no value; a wrong type is a failure.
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
  // The library stores the non-negative integers it reads as unsigned, and is_number_integer() is
  // true for those too, so their range is checked here first: 9223372036854775808 fails.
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
  // A null pointer here means absent, not failed.
  return v;
}

}  // namespace tirvane_lib::strict_json
