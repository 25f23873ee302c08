/*
 * Checks that a downloaded file is accepted only with an intact signature from the expected key,
 * and that the public key can be given in two forms. ReleaseSigner makes real keys and signatures,
 * which parse_minisign_key and verify_minisign then read, with one thing spoiled in each refused
 * case.
 */
#include "util/minisign.h"

#include <gtest/gtest.h>

#include "support.h"

namespace tirvane_lib::util {
namespace {

TEST(Minisign, AcceptsOnlyTheUntouchedFileSignedWithTheKey) {
  tirvane_test::ReleaseSigner signer, stranger;
  const std::string data = "the new program\n";
  const std::string hashed = signer.sign(data);
  const std::string legacy = signer.sign(data, /*legacy=*/true);
  auto key = parse_minisign_key(signer.public_key());
  ASSERT_TRUE(key) << key.error();

  std::string altered_comment = hashed;
  // Both texts are 15 characters long, so only the wording changes. The signature over the file
  // still holds, and the refusal must come from the check on the comment.
  altered_comment.replace(altered_comment.find("tirvane release"), 15, "tirvane relaxed");

  const struct Case {
    const char* name;
    std::string data, signature;
    std::string error;  // empty: accepted
  } cases[] = {
      {"digest signature", data, hashed, ""},
      {"legacy signature", data, legacy, ""},
      {"changed file", data + "x", hashed, "the update signature does not match the downloaded file"},
      {"cut file", data.substr(0, 5), legacy,
       "the update signature does not match the downloaded file"},
      {"another key", data, stranger.sign(data), "the update signature was made with key"},
      {"trusted comment altered", data, altered_comment,
       "the update signature's trusted comment was altered"},
      {"not a signature", data, "hello", "the update signature is not a minisign signature file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto verified = verify_minisign(c.data, c.signature, *key);
    if (c.error.empty()) {
      // On success the result is the trusted comment, not just a yes.
      EXPECT_EQ(verified, std::string("tirvane release"));
    } else {
      ASSERT_FALSE(verified);
      // Compared as a prefix because a message may go on with details, such as the key that made
      // the signature.
      EXPECT_TRUE(verified.error().starts_with(c.error)) << verified.error();
    }
  }
}

TEST(Minisign, ReadsTheKeyLineOrTheWholeKeyFile) {
  tirvane_test::ReleaseSigner signer;
  // public_key() is the whole key file in base64. Decoding it and dropping the first line leaves
  // the bare key line, and both forms must yield the same key and id.
  const auto file = *from_base64(signer.public_key());
  const auto line = file.substr(file.find('\n') + 1);
  const auto from_file = parse_minisign_key(signer.public_key());
  const auto from_line = parse_minisign_key(line);
  ASSERT_TRUE(from_file && from_line);
  EXPECT_EQ(from_file->key, from_line->key);
  EXPECT_EQ(from_file->id, from_line->id);
  for (const char* bad : {"", "RWQ=", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"}) {
    EXPECT_FALSE(parse_minisign_key(bad)) << bad;
  }
}

}  // namespace
}  // namespace tirvane_lib::util
