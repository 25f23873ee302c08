#include "net/local_guard.h"

#include <algorithm>
#include <iterator>

#include "log/log.h"

namespace tirvane_lib::net {
namespace {

bool printable(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b <= 0x7E);
  });
}

// A loopback name or address, then at most a port: "127.0.0.1:7422@evil.example" is no
// loopback Host, whatever a reader that stops at the colon would make of it.
bool loopback_host(std::string_view value) {
  std::string_view host = value;
  std::string_view rest;
  if (value.starts_with('[')) {
    if (const auto close = value.find(']'); close != std::string_view::npos) {
      host = value.substr(0, close + 1);
      rest = value.substr(close + 1);
    }
  } else if (const auto colon = value.find(':'); colon != std::string_view::npos) {
    host = value.substr(0, colon);
    rest = value.substr(colon);
  }
  if (!rest.empty()) {
    const std::string_view port = rest.substr(1);
    if (rest.front() != ':' || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// "application/json", then nothing or its parameters: "application/jsonx" is another type.
bool json_type(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  if (!value.starts_with("application/json")) return false;
  value.remove_prefix(std::string_view("application/json").size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  return value.empty() || value.front() == ';';
}

std::string_view sv(boost::beast::string_view v) { return {v.data(), v.size()}; }

}  // namespace

std::atomic<std::uint32_t> refused_request_count{0};

std::optional<Refusal> guard_local_request(const RequestHeader& header) {
  if (header.find(http::field::origin) != header.end()) {
    return Refusal{http::status::forbidden, kOriginReason};
  }
  // Two Host headers could name different hosts to different readers; accept exactly one.
  const auto hosts = header.equal_range(http::field::host);
  if (std::distance(hosts.first, hosts.second) != 1 || !printable(sv(hosts.first->value())) ||
      !loopback_host(sv(hosts.first->value()))) {
    return Refusal{http::status::forbidden, kHostReason};
  }
  const auto type = header.find(http::field::content_type);
  if (type == header.end() || !printable(sv(type->value())) || !json_type(sv(type->value()))) {
    return Refusal{http::status::unsupported_media_type, kTypeReason};
  }
  return std::nullopt;
}

void log_local_refusal(std::string_view reason, std::atomic<std::uint32_t>& counter) {
  std::uint32_t seen = counter.load();
  // Saturating, so that a very long run never wraps round into logging again.
  while (seen != UINT32_MAX && !counter.compare_exchange_weak(seen, seen + 1)) {
  }
  const std::uint64_t n = std::uint64_t(seen) + 1;
  if (n <= 5) {
    logging::warn("security", "local server: refused a request because {}", reason);
  } else if (n == 6) {
    logging::warn("security", "local server: more refused requests; not logging the rest this run");
  }
}

}  // namespace tirvane_lib::net
