#pragma once
// Web addresses as browsers read them: the WHATWG URL Standard's parser for the special
// network schemes (http, https, ws, wss, ftp), so that a check made on an address judges the
// host a browser or libcurl given the serialised form would reach. Other schemes are
// recognised but not parsed.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirvane_lib::net {

struct Host {
  enum class Kind { Domain, IPv4, IPv6 };
  Kind kind = Kind::Domain;
  std::string domain;  // Domain: ASCII, lower case, never empty
  std::uint32_t ipv4 = 0;
  std::array<std::uint16_t, 8> ipv6{};

  // Dotted decimal, "[compressed IPv6]" or the domain.
  std::string serialize() const;
};

struct Url {
  std::string scheme;    // lower case
  std::string username;  // percent-encoded, as serialised
  std::string password;
  Host host;
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  std::vector<std::string> path;      // segments, percent-encoded; "/" is one empty segment
  std::optional<std::string> query;   // without "?"
  std::optional<std::string> fragment;

  std::string href() const;
  std::string path_text() const;
};

enum class UrlError {
  Invalid,            // not a URL by the standard's rules
  UnsupportedScheme,  // a well-formed scheme this parser does not read (file:, mailto:, ...)
};

// The basic URL parser, with `base` for relative references (a Location header).
std::expected<Url, UrlError> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace tirvane_lib::net
