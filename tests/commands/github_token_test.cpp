/*
 * Checks how secrets are sealed into base64 text and opened again with a protector whose key lives
 * in a temporary directory. A purpose is bound into the sealed data, so text sealed for one
 * purpose fails to open under another. The tests cover the round trip, the separation of purposes
 * in both directions, and the error text for input that is refused.
 */
#include "commands/github_token.h"

#include "commands/calendar.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "support.h"

namespace tirvane_lib::commands {
namespace {

// A success gives an empty string, so comparing the result with an expected message also fails
// when the call wrongly succeeds.
std::string error_of(const Result<std::string>& r) { return r ? "" : r.error(); }

class GithubTokenTest : public testing::Test {
 protected:
  // Must stay above the protector, whose initialiser already uses this directory's path.
  tirvane_test::TempDir dir;
  std::shared_ptr<platform::DataProtector> protector =
      platform::user_data_protector(dir.path() / "key");
};

TEST_F(GithubTokenTest, RoundTripsAsBase64Text) {
  // Lengths 1, 2 and 3 cover the remainders of a division by three, the group size base64 works
  // in.
  for (const std::string token : {"g", "gh", "ghp", "ghp_0123456789abcdefABCDEF"}) {
    auto blob = seal_github_token(*protector, token);
    ASSERT_TRUE(blob) << blob.error();
    EXPECT_EQ(blob->find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(unseal_github_token(*protector, *blob), token);
  }
}

TEST_F(GithubTokenTest, OpensNothingSealedForAnotherPurpose) {
  auto calendar = protector->protect("refresh-token", "google-calendar");
  ASSERT_TRUE(calendar);
  // Base64 turns every started group of 3 bytes into 4 characters: 10 bytes give 4 * ((10 + 2) /
  // 3) = 16. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
  // terminator, and returns the length without it.
  std::string blob(4 * ((calendar->size() + 2) / 3), '\0');
  blob.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(blob.data()),
                      reinterpret_cast<const unsigned char*>(calendar->data()),
                      static_cast<int>(calendar->size()))));
  EXPECT_EQ(error_of(unseal_github_token(*protector, blob)),
            "opening the token failed: the data was not sealed by this user for this purpose");
}

TEST_F(GithubTokenTest, RejectsBadInputWithItsText) {
  struct Case {
    std::string blob;
    std::string error;
  };
  // "abc" is not a multiple of four long and "a*cd" has a character outside the alphabet. "AAAA"
  // decodes to three zero bytes, so it gets past the base64 check and fails on opening. The 9000
  // characters are well-formed base64, which leaves their length as the reason for refusal.
  for (const auto& [blob, error] : std::vector<Case>{
           {"", "the protected token is not base64"},
           {"abc", "the protected token is not base64"},
           {"a*cd", "the protected token is not base64"},
           {"AAAA", "opening the token failed: not sealed data"},
           {std::string(9000, 'A'), "the protected token is too long"},
       }) {
    EXPECT_EQ(error_of(unseal_github_token(*protector, blob)), error) << blob.substr(0, 10);
  }
  EXPECT_EQ(error_of(seal_github_token(*protector, "")), "the token is empty");
  EXPECT_EQ(error_of(seal_github_token(*protector, std::string(5000, 'x'))),
            "the token is too long");
}

// Feed addresses are sealed the same way, under their own purpose: neither secret opens as the other.
TEST_F(GithubTokenTest, FeedAddressesHaveAPurposeOfTheirOwn) {
  const std::string url = "https://cal.example.com/private-0a1b2c/basic.ics";
  // The last argument is the noun used in error messages, as in "the address is empty" below.
  auto blob = seal_secret(*protector, url, kFeedAddressPurpose, "address");
  ASSERT_TRUE(blob) << blob.error();
  EXPECT_EQ(unseal_secret(*protector, *blob, kFeedAddressPurpose, "address"), url);
  EXPECT_EQ(error_of(unseal_github_token(*protector, *blob)),
            "opening the token failed: the data was not sealed by this user for this purpose");
  auto token = seal_github_token(*protector, "ghp_x");
  ASSERT_TRUE(token);
  EXPECT_EQ(error_of(unseal_secret(*protector, *token, kFeedAddressPurpose, "address")),
            "opening the address failed: the data was not sealed by this user for this purpose");
  EXPECT_EQ(error_of(seal_secret(*protector, "", kFeedAddressPurpose, "address")),
            "the address is empty");
}

}  // namespace
}  // namespace tirvane_lib::commands
