/*
 * Reads an attribute file in one bounded read, strips the white space at its end and, for the
 * numeric readers, parses the rest as a whole decimal number. A failed read and a failed parse
 * both end as nullopt, so the caller can't tell them apart.
 */
#include "platform/linux/sysfs.h"

#include <charconv>
#include <fstream>

namespace tirvane_lib::platform::linux_fs {

std::optional<std::string> read_attr(const std::filesystem::path& file, std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(limit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(limit));
  // A file shorter than `limit` sets eof and fail but not bad, so it passes here.
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.pop_back();
  return text;
}

namespace {
template <class T>
std::optional<T> parse(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  T value{};
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value);
  // The number must use up the whole text: "42\n" arrives trimmed and gives 42, while "42 kB"
  // stops at the space and gives nullopt.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}
}  // namespace

std::optional<std::uint64_t> read_u64(const std::filesystem::path& file) {
  return parse<std::uint64_t>(read_attr(file));
}
std::optional<std::int64_t> read_i64(const std::filesystem::path& file) {
  return parse<std::int64_t>(read_attr(file));
}

}  // namespace tirvane_lib::platform::linux_fs
