/*
 * Checks that a protector made from a key file path opens only text sealed with the same key and
 * purpose. The tests share a fixture whose key path lies in a folder that does not exist yet, so
 * the first protect call has to create both. Later protectors on that path must read the same key
 * back, with the file private to its owner, even when several threads make the first call
 * together.
 */
#include "platform/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

namespace tirvane_lib::platform {
namespace {

namespace fs = std::filesystem;

class DataProtectionTest : public testing::Test {
 protected:
  tirvane_test::TempDir dir;
  // Built from dir, so dir must stay declared above it: members are initialised in declaration
  // order.
  fs::path key = dir.path() / "nested" / "data-protection.key";
};

TEST_F(DataProtectionTest, OpensOnlyWhatItSealedUnderTheSamePurpose) {
  auto protector = user_data_protector(key);
  auto sealed = protector->protect("secret", "purpose-a");
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_EQ(sealed->find("secret"), std::string::npos);
  EXPECT_EQ(protector->unprotect(*sealed, "purpose-a"), "secret");
  // A fresh protector reads the same key from its file.
  EXPECT_EQ(user_data_protector(key)->unprotect(*sealed, "purpose-a"), "secret");

  EXPECT_FALSE(protector->unprotect(*sealed, "purpose-b"));
  std::string tampered = *sealed;
  // One flipped bit in the middle is enough for the blob to be refused.
  tampered[tampered.size() / 2] ^= 1;
  EXPECT_FALSE(protector->unprotect(tampered, "purpose-a"));
  EXPECT_FALSE(protector->unprotect(sealed->substr(0, 20), "purpose-a"));

  tirvane_test::TempDir other;
  EXPECT_FALSE(user_data_protector(other.path() / "key")->unprotect(*sealed, "purpose-a"));
}

TEST_F(DataProtectionTest, SealsTheSameTextDifferentlyEachTime) {
  auto protector = user_data_protector(key);
  EXPECT_NE(protector->protect("x", "p"), protector->protect("x", "p"));
  EXPECT_EQ(protector->unprotect(*protector->protect("", "p"), "p"), "");
}

TEST_F(DataProtectionTest, KeepsItsKeyPrivate) {
  ASSERT_TRUE(user_data_protector(key)->protect("x", "p"));
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::file_size(key), 32u);
  // The key is alone in its folder, so creating it leaves no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(key.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(DataProtectionTest, RefusesAKeyOthersCanRead) {
  ASSERT_TRUE(user_data_protector(key)->protect("x", "p"));
  fs::permissions(key, fs::perms::group_read, fs::perm_options::add);
  // A new protector has to look at the file again, and so meets the widened mode.
  auto sealed = user_data_protector(key)->protect("x", "p");
  ASSERT_FALSE(sealed);
  EXPECT_EQ(sealed.error(), "the key file is not private to this user");
}

TEST_F(DataProtectionTest, FirstUsesAtOnceAgreeOnOneKey) {
  constexpr int kThreads = 8;
  // Sized before the threads start, so they write to separate elements without a lock and nothing
  // reallocates.
  std::vector<std::string> sealed(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back(
        [&, i] { sealed[i] = user_data_protector(key)->protect("t", "p").value_or(""); });
  }
  for (auto& t : threads) t.join();
  auto protector = user_data_protector(key);
  for (const auto& blob : sealed) EXPECT_EQ(protector->unprotect(blob, "p"), "t");
}

}  // namespace
}  // namespace tirvane_lib::platform
