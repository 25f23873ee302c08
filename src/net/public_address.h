#pragma once
// Which addresses may be fetched on behalf of outside input: public http and https hosts only,
// never this computer, the local network or special-purpose ranges. Judged twice: on the
// address as written (names by their text, never resolved) and on the address actually
// connected, so a name that resolves to a private address is refused too.
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "net/url.h"

namespace tirvane_lib::net {

// `address` in host byte order.
bool is_public_ipv4(std::uint32_t address);
bool is_public_ipv6(const std::array<std::uint8_t, 16>& address);

// The host rule: addresses by the two functions above, names by their text ("localhost" and
// names under .localhost, .local or .internal are refused).
bool is_public_host(const Host& host);

// `text` (resolved against `base` when given) when it is an http or https URL of a public
// host; its href is what must be fetched, so that the host judged is the host reached.
std::optional<Url> public_web_url(std::string_view text, const Url* base = nullptr);

// An IPv4 or IPv6 socket address that passes the same rule; any other family does not.
bool is_public_peer(const sockaddr& address);

}  // namespace tirvane_lib::net
