/*
 * Tests how a network profile's readings become an online flag, a kind and a name: first the kind
 * alone, then the whole status, then a reader that throws.
 */
#include "commands/network.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace tirvane_lib::commands {
namespace {

using platform::Connectivity;
using platform::ProfileSnapshot;

TEST(NetworkKind, FirstMatchWins) {
  struct Case {
    std::optional<std::uint32_t> iana;
    bool wlan;
    const char* kind;
  };
  // Codes 71, 6, 243 and 244 settle the kind by themselves, so 6 stays ethernet even with the wlan
  // flag set. For 131 or no code the flag chooses between wifi and other.
  const Case cases[] = {
      {71, false, "wifi"},
      {6, true, "ethernet"},
      {243, false, "cellular"},
      {244, true, "cellular"},
      {131, true, "wifi"},
      {131, false, "other"},
      {std::nullopt, false, "other"},
      {std::nullopt, true, "wifi"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(network_kind(c.iana, c.wlan), c.kind) << c.iana.value_or(0) << " " << c.wlan;
}

// No profile gives the kind "none", while a profile with nothing readable gives "other". An empty
// name becomes null, and constrained access does not count as online.
TEST(NetworkStatusFrom, LevelsNamesAndNoProfile) {
  EXPECT_EQ(Json(network_status_from(std::nullopt)).dump(),
            R"({"online":false,"kind":"none","name":null})");
  const ProfileSnapshot portal{Connectivity::ConstrainedInternetAccess, "Cafe", true, 71};
  EXPECT_EQ(network_status_from(portal), (NetworkStatus{false, "wifi", "Cafe"}));
  const ProfileSnapshot unnamed{Connectivity::InternetAccess, "", false, 6};
  EXPECT_EQ(network_status_from(unnamed), (NetworkStatus{true, "ethernet", std::nullopt}));
  const ProfileSnapshot unreadable{std::nullopt, std::nullopt, false, std::nullopt};
  EXPECT_EQ(network_status_from(unreadable), (NetworkStatus{false, "other", std::nullopt}));
}

// The exception must not reach the caller.
TEST(GetNetworkStatus, AFaultAnswersTheDefault) {
  fakes::FakeProfiles profiles;
  profiles.throw_on_read = true;
  EXPECT_EQ(get_network_status(profiles), NetworkStatus{});
}

}  // namespace
}  // namespace tirvane_lib::commands
