/*
 * Checks, with real loopback sockets, that a listener given to set_listener_no_inherit stays out
 * of child processes yet still accepts connections. The test body runs twice, first without the
 * call as a control and then with it, and searches the descriptor listing made by a child for the
 * listener's inode. A client then connects to the same listener in both rounds.
 */
#include "net/listener.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using tirvane_lib::net::set_listener_no_inherit;

TEST(SetListenerNoInherit, KeepsTheListenerFromChildrenAndServing) {
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "marked" : "not marked");
    // Made inheritable on purpose, as a listener from code we do not control could be.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one and getsockname has to read it back before the
    // client can connect.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    if (marked) set_listener_no_inherit(listener);

    struct stat info {};
    ASSERT_EQ(::fstat(listener, &info), 0);
    // Linux shows a socket descriptor under /proc as a link to "socket:[inode]", so the inode
    // finds this listener whatever its descriptor number.
    const std::string socket = "socket:[" + std::to_string(info.st_ino) + "]";
    const std::string listing = tirvane_test::child_fd_listing();
    ASSERT_THAT(listing, HasSubstr("/proc/"));  // the child did list its descriptors
    if (marked) {
      EXPECT_THAT(listing, Not(HasSubstr(socket)));
    } else {
      EXPECT_THAT(listing, HasSubstr(socket));  // shows the test sees an inherited socket
    }

    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // One thread can play both sides because the kernel completes the handshake into the listen
    // backlog before accept4 runs.
    EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    EXPECT_GE(accepted, 0);
    for (int fd : {accepted, client, listener}) ::close(fd);
  }
  set_listener_no_inherit(-1);  // a bad descriptor is ignored
}

}  // namespace
