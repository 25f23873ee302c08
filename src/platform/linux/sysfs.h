#pragma once
// Reading the small attribute files of sysfs and procfs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tirvane_lib::platform::linux_fs {

// The file's text with trailing white space removed; nullopt when it cannot be read. Reads at
// most `limit` bytes: these files are tiny, and a fixture or a stray path must not make us
// read gigabytes.
std::optional<std::string> read_attr(const std::filesystem::path& file, std::size_t limit = 4096);
std::optional<std::uint64_t> read_u64(const std::filesystem::path& file);
std::optional<std::int64_t> read_i64(const std::filesystem::path& file);

}  // namespace tirvane_lib::platform::linux_fs
