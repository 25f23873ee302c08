#pragma once
// The guard of a loopback server that only local command-line clients may use: no web page, no
// foreign Host, JSON only, and the refusals logged without flooding the log.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "net/http_server.h"

namespace tirvane_lib::net {

struct Refusal {
  http::status status;
  std::string_view reason;
};
inline constexpr std::string_view kOriginReason = "it carried an Origin header (a web page)";
inline constexpr std::string_view kHostReason = "its Host wasn't loopback (DNS rebinding?)";
inline constexpr std::string_view kTypeReason = "it wasn't JSON";
inline constexpr std::string_view kPeerReason = "it came from another user's process";

// Lets through only what looks like a local command-line client posting JSON.
std::optional<Refusal> guard_local_request(const RequestHeader& header);

// Refusals counted over the whole run; only the first five are logged, then one closing line.
extern std::atomic<std::uint32_t> refused_request_count;
void log_local_refusal(std::string_view reason,
                       std::atomic<std::uint32_t>& counter = refused_request_count);

}  // namespace tirvane_lib::net
