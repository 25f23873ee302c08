#include "net/peer_user.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace tirvane_lib::net {
namespace {

using boost::asio::ip::tcp;

template <class T>
bool parse_hex(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

// "0100007F:1CFE": the address as the kernel's 32-bit word in host order, then the port.
bool matches(std::string_view field, const tcp::endpoint& endpoint) {
  const auto colon = field.find(':');
  if (colon != 8 || !endpoint.address().is_v4()) return false;
  std::uint32_t word = 0;
  std::uint16_t port = 0;
  if (!parse_hex(field.substr(0, colon), word) || !parse_hex(field.substr(colon + 1), port)) {
    return false;
  }
  return word == htonl(endpoint.address().to_v4().to_uint()) && port == endpoint.port();
}

}  // namespace

std::optional<uid_t> socket_owner_in_table(std::string_view table, const tcp::endpoint& client,
                                           const tcp::endpoint& server) {
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the column titles
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) {
      continue;
    }
    if (!matches(local, client) || !matches(remote, server)) continue;
    uid_t owner = 0;
    const auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
    if (ec == std::errc() && end == uid.data() + uid.size()) return owner;
  }
  return std::nullopt;
}

std::optional<uid_t> loopback_peer_uid(const tcp::endpoint& client, const tcp::endpoint& server) {
  std::ifstream file("/proc/net/tcp");
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return socket_owner_in_table(text.str(), client, server);
}

}  // namespace tirvane_lib::net
