/*
 * Checks the rule that separates public addresses from local and special ones, at the two points
 * where it is applied. public_web_url judges the text of a URL, optionally resolved against a
 * base, and hands back the parsed URL when it is allowed; is_public_peer judges a socket address.
 * The refused and allowed tables hold neighbouring addresses on both sides of several range
 * borders, so they need to be changed together.
 */
#include "net/public_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace tirvane_lib::net {
namespace {

TEST(PublicAddress, RefusesThisComputerTheLocalNetworkAndSpecialRanges) {
  for (const char* url :
       {// Loopback in every notation the parser turns into 127.0.0.1.
        "http://127.0.0.1/", "http://2130706433/", "http://0x7f.1/", "http://0177.0.0.1/",
        "http://127.1/", "http://127.0.0.1../", "http://[::ffff:7f00:1]/", "http://[::127.0.0.1]/",
        // The IPv4 table, one address of each range and the two single addresses.
        "http://10.1.2.3/", "http://172.16.0.1/", "http://172.31.255.255/", "http://192.168.1.1/",
        "http://169.254.1.1/", "http://100.64.0.1/", "http://100.127.255.255/", "http://224.0.0.1/",
        "http://239.255.255.255/", "http://0.0.0.0/", "http://255.255.255.255/",
        "http://192.0.0.8/",
        // IPv6.
        "http://[::1]/", "http://[::]/", "http://[fe80::1]/", "http://[febf::1]/",
        "http://[fd00::1]/", "http://[fc00::1]/", "http://[ff02::1]/",
        "http://[::ffff:192.168.0.1]/", "http://[::10.0.0.1]/",
        // Names, by their text.
        "http://localhost/", "HTTP://LOCALHOST./", "http://a.b.localhost/", "http://printer.local/",
        "http://x.internal/", "https://./", "http://../",
        // Not parsed, or not http(s).
        "http://[fe80::1%25eth0]/", "ftp://example.com/", "webcal://example.com/a.ics",
        "file:///etc/passwd", "plain words", "", "//example.com/"}) {
    EXPECT_FALSE(public_web_url(url)) << url;
  }
}

TEST(PublicAddress, AllowsEveryOtherAddress) {
  struct Case {
    const char* url;
    const char* href;
  };
  for (const auto& [url, href] : std::initializer_list<Case>{
           {"http://172.32.0.1/", "http://172.32.0.1/"},
           {"http://172.15.255.255/", "http://172.15.255.255/"},
           {"http://100.128.0.1/", "http://100.128.0.1/"},
           {"http://192.0.2.1/", "http://192.0.2.1/"},
           {"http://0.1.2.3/", "http://0.1.2.3/"},
           {"http://240.0.0.1/", "http://240.0.0.1/"},
           {"http://[2001:db8::1]/", "http://[2001:db8::1]/"},
           {"http://[::ffff:8.8.8.8]/", "http://[::ffff:808:808]/"},
           {"https://calendar.example.com/a b.ics", "https://calendar.example.com/a%20b.ics"},
           {"https://mylocal/x", "https://mylocal/x"},
           {"https://local.example/x", "https://local.example/x"},
           // What libcurl gets is the serialised form: the host judged is the host reached.
           {"https://evil.example\\@feed.example/x", "https://evil.example/@feed.example/x"},
           {"https://u@feed.example\t/cal", "https://u@feed.example/cal"},
       }) {
    const auto allowed = public_web_url(url);
    // An assertion rather than an expectation, because the next line dereferences the result.
    ASSERT_TRUE(allowed) << url;
    EXPECT_EQ(allowed->href(), href);
  }
}

TEST(PublicAddress, JudgesRedirectTargetsResolvedAgainstTheFeed) {
  const auto feed = public_web_url("https://feed.example/cal/a.ics").value();
  EXPECT_EQ(public_web_url("/other.ics", &feed)->href(), "https://feed.example/other.ics");
  // This reference takes just the scheme from the feed and brings its own host. Judging the base
  // instead of the resolved address would let it through.
  EXPECT_FALSE(public_web_url("//127.0.0.1/", &feed));
  EXPECT_FALSE(public_web_url("http://printer.local/", &feed));
}

// The storage is zeroed first, so the port stays 0 and the address alone is left to be judged. The
// text must be a valid dotted address, as inet_pton writes nothing for one it rejects.
sockaddr_storage v4(const char* text) {
  sockaddr_storage storage{};
  auto* a = reinterpret_cast<sockaddr_in*>(&storage);
  a->sin_family = AF_INET;
  inet_pton(AF_INET, text, &a->sin_addr);
  return storage;
}
sockaddr_storage v6(const char* text) {
  sockaddr_storage storage{};
  auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
  a->sin6_family = AF_INET6;
  inet_pton(AF_INET6, text, &a->sin6_addr);
  return storage;
}
// The result refers into the argument and must not outlive it. Passing the temporary from v4() or
// v6() works because it lives until the end of the full expression, which includes the
// is_public_peer call.
const sockaddr& as_sockaddr(const sockaddr_storage& s) {
  return *reinterpret_cast<const sockaddr*>(&s);
}

TEST(PublicAddress, JudgesConnectedAddressesByTheSameRule) {
  for (const char* refused : {"127.0.0.1", "10.0.0.1", "192.168.0.10", "0.0.0.0", "169.254.0.1"})
    EXPECT_FALSE(is_public_peer(as_sockaddr(v4(refused)))) << refused;
  for (const char* refused : {"::1", "::", "fe80::1", "fd12::1", "::ffff:127.0.0.1", "ff05::2"})
    EXPECT_FALSE(is_public_peer(as_sockaddr(v6(refused)))) << refused;
  EXPECT_TRUE(is_public_peer(as_sockaddr(v4("93.184.215.14"))));
  EXPECT_TRUE(is_public_peer(as_sockaddr(v6("2606:2800:21f:cb07:6820:80da:af6b:8b2c"))));
  EXPECT_TRUE(is_public_peer(as_sockaddr(v6("::ffff:8.8.8.8"))));

  // A family that is neither IPv4 nor IPv6 has no address to judge, so the answer must be a
  // refusal.
  sockaddr_storage unix_socket{};
  unix_socket.ss_family = AF_UNIX;
  EXPECT_FALSE(is_public_peer(as_sockaddr(unix_socket)));
}

}  // namespace
}  // namespace tirvane_lib::net
