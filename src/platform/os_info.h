#pragma once
// The short operating-system tag of the feedback link.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tirvane_lib::platform {

inline constexpr std::size_t kOsTagMax = 40;

// The Windows rule, kept as a pure function of the two version values: "win", the major
// version (11 from build 22000 on), and "-" with the build's leading digits when it has any.
std::string windows_os_tag(std::optional<std::string_view> build,
                           std::optional<std::uint32_t> major);

struct OsRelease {
  std::string id;          // os-release ID, e.g. "debian"
  std::string version_id;  // os-release VERSION_ID, e.g. "12"
  std::string kernel;      // uname release, e.g. "6.1.0-18-amd64"
};

// The values of an os-release file (quotes and escapes removed).
OsRelease parse_os_release(std::string_view text);
// /etc/os-release (else /usr/lib/os-release) under `root`, and the running kernel.
OsRelease read_os_release(const std::filesystem::path& root = "/");

// "linux-" + ID + VERSION_ID (linux-debian12); without them the kernel's version
// (linux-6.1); only [A-Za-z0-9.+-], at most 40 bytes.
std::string linux_os_tag(const OsRelease& release);

}  // namespace tirvane_lib::platform
