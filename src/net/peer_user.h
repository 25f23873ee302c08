#pragma once
// Who is on the other end of a loopback TCP connection: the kernel's socket table names the
// user owning the client's socket.
#include <sys/types.h>

#include <optional>
#include <string_view>

#include "util/asio.h"

namespace tirvane_lib::net {

// The owner of the IPv4 socket whose local address is `client` and whose remote address is
// `server`, looked up in a table in the form of /proc/net/tcp; absent when no row matches.
std::optional<uid_t> socket_owner_in_table(std::string_view table,
                                           const boost::asio::ip::tcp::endpoint& client,
                                           const boost::asio::ip::tcp::endpoint& server);

// The same, asked of the kernel for exactly that socket (sock_diag over netlink, so the cost does
// not grow with the number of sockets on the machine); /proc/net/tcp when netlink is unavailable.
std::optional<uid_t> loopback_peer_uid(const boost::asio::ip::tcp::endpoint& client,
                                       const boost::asio::ip::tcp::endpoint& server);

}  // namespace tirvane_lib::net
