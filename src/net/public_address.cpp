#include "net/public_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tirvane_lib::net {
namespace {

struct Range {
  std::uint32_t network;
  int bits;
};

constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

constexpr Range kPrivateV4[] = {
    {ip(10, 0, 0, 0), 8},     {ip(127, 0, 0, 0), 8},  {ip(172, 16, 0, 0), 12},
    {ip(192, 168, 0, 0), 16}, {ip(192, 0, 0, 0), 24}, {ip(169, 254, 0, 0), 16},
    {ip(100, 64, 0, 0), 10},  {ip(224, 0, 0, 0), 4},
};

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool is_public_ipv4(std::uint32_t address) {
  if (address == 0 || address == 0xFFFFFFFF) return false;
  return std::ranges::none_of(kPrivateV4, [address](const Range& r) {
    return (address >> (32 - r.bits)) == (r.network >> (32 - r.bits));
  });
}

bool is_public_ipv6(const std::array<std::uint8_t, 16>& a) {
  const bool first_80_zero = std::all_of(a.begin(), a.begin() + 10, [](auto b) { return b == 0; });
  const bool next_16_zero = a[10] == 0 && a[11] == 0;
  const std::uint32_t last_32 = (std::uint32_t(a[12]) << 24) | (std::uint32_t(a[13]) << 16) |
                                (std::uint32_t(a[14]) << 8) | a[15];
  if (first_80_zero && next_16_zero && (last_32 == 0 || last_32 == 1)) return false;  // :: and ::1
  if (a[0] == 0xFF) return false;                                                     // multicast
  // The IPv4-compatible ::a.b.c.d and IPv4-mapped ::ffff:a.b.c.d forms reach IPv4 hosts.
  if (first_80_zero && (next_16_zero || (a[10] == 0xFF && a[11] == 0xFF)))
    return is_public_ipv4(last_32);
  if ((a[0] & 0xFE) == 0xFC) return false;                  // unique local
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return false;  // link-local
  return true;
}

bool is_public_host(const Host& host) {
  switch (host.kind) {
    case Host::Kind::IPv4:
      return is_public_ipv4(host.ipv4);
    case Host::Kind::IPv6: {
      std::array<std::uint8_t, 16> bytes{};
      for (std::size_t i = 0; i < 8; ++i) {
        bytes[2 * i] = std::uint8_t(host.ipv6[i] >> 8);
        bytes[2 * i + 1] = std::uint8_t(host.ipv6[i] & 0xFF);
      }
      return is_public_ipv6(bytes);
    }
    case Host::Kind::Domain:
      break;
  }
  std::string name = host.domain;
  while (!name.empty() && name.back() == '.') name.pop_back();
  if (name.empty()) return false;
  // With its trailing dots gone a name can read as an address ("127.0.0.1.."): judge it so.
  if (in_addr v4{}; ::inet_pton(AF_INET, name.c_str(), &v4) == 1)
    return is_public_ipv4(ntohl(v4.s_addr));
  return name != "localhost" && !ends_with(name, ".localhost") && !ends_with(name, ".local") &&
         !ends_with(name, ".internal");
}

std::optional<Url> public_web_url(std::string_view text, const Url* base) {
  auto url = parse_url(text, base);
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  if (!is_public_host(url->host)) return std::nullopt;
  return std::move(*url);
}

bool is_public_peer(const sockaddr& address) {
  if (address.sa_family == AF_INET) {
    sockaddr_in v4{};
    std::memcpy(&v4, &address, sizeof v4);
    return is_public_ipv4(ntohl(v4.sin_addr.s_addr));
  }
  if (address.sa_family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, &address, sizeof v6);
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), v6.sin6_addr.s6_addr, bytes.size());
    return is_public_ipv6(bytes);
  }
  return false;
}

}  // namespace tirvane_lib::net
