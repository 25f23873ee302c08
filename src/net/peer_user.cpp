#include "net/peer_user.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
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

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

enum class Asked { found, no_such_socket, unavailable };

// One inet_diag request for the exact four-tuple.
Asked ask_kernel(const tcp::endpoint& client, const tcp::endpoint& server, uid_t& owner) {
  if (!client.address().is_v4() || !server.address().is_v4()) return Asked::unavailable;
  Fd sock{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
  if (sock.fd < 0) return Asked::unavailable;
  const timeval limit{1, 0};  // the kernel answers at once; never wait long on it
  ::setsockopt(sock.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  message.request.id.idiag_sport = htons(client.port());
  message.request.id.idiag_dport = htons(server.port());
  message.request.id.idiag_src[0] = htonl(client.address().to_v4().to_uint());
  message.request.id.idiag_dst[0] = htonl(server.address().to_v4().to_uint());
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(sock.fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
    return Asked::unavailable;
  }
  alignas(nlmsghdr) char buffer[8192];
  const ssize_t n = ::recv(sock.fd, buffer, sizeof buffer, 0);
  if (n < 0) return Asked::unavailable;
  auto* reply = reinterpret_cast<nlmsghdr*>(buffer);
  int left = static_cast<int>(n);
  for (; NLMSG_OK(reply, left); reply = NLMSG_NEXT(reply, left)) {
    if (reply->nlmsg_type == NLMSG_ERROR) return Asked::no_such_socket;
    if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
    const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
    owner = diag->idiag_uid;
    return Asked::found;
  }
  return Asked::no_such_socket;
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
  uid_t owner = 0;
  switch (ask_kernel(client, server, owner)) {
    case Asked::found:
      return owner;
    case Asked::no_such_socket:
      return std::nullopt;
    case Asked::unavailable:
      break;
  }
  std::ifstream file("/proc/net/tcp");
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return socket_owner_in_table(text.str(), client, server);
}

}  // namespace tirvane_lib::net
