/*
 * Checks how the sign-in is sealed, saved and loaded on disk. Tests save through one context and
 * load through a new one, so what they compare comes from the file and not from memory. The
 * loader's three answers, a record, signed out and unreadable, are told apart case by case, and an
 * unreadable file has to stay where it is. The later tests break saves on purpose, run them in
 * parallel and kill the process during them, to show that the target holds a whole record
 * throughout.
 */
#include "commands/gcal_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "support.h"
#include "fakes/fake_protector.h"

namespace tirvane_lib::commands::gcal_store {
namespace {

namespace fs = std::filesystem;
using tirvane_test::slurp;
using tirvane_test::spit;

// Two records that differ in both fields, so a loaded one shows which save it came from and
// whether two were mixed.
const Stored kAlice{"1//refresh-alice", "alice@example.com"};
const Stored kBob{"1//refresh-bob", "bob@example.com"};

// A context over a temporary application-data folder with a real protector.
class CredentialTest : public testing::Test {
 protected:
  // The parameter hides the member of the same name, which lets a test pass in a failing
  // protector; the overload below passes the member.
  std::unique_ptr<GcalContext> context(std::shared_ptr<platform::DataProtector> protector) {
    GcalSetup setup;
    setup.protector = std::move(protector);
    setup.app_data_dir = folder;
    return std::make_unique<GcalContext>(std::move(setup));
  }
  std::unique_ptr<GcalContext> context() { return context(protector); }

  // What the loader made of the folder: a record, "signed out", or "unreadable".
  std::string loaded() {
    // The result has two levels: an empty outer one means the file could not be read, an empty
    // inner one that nobody is signed in.
    const auto result = load_stored_credentials(*context());
    if (!result) return "unreadable";
    if (!*result) return "signed out";
    return (*result)->refresh_token + " " + (*result)->email;
  }
  // Writes a sealed file without the save code, so a test can store text that a save would never
  // produce. An empty purpose stands for the usual entropy.
  void seal(std::string_view plain, std::string_view purpose = {}) {
    const std::string_view entropy(credential_entropy.data(), credential_entropy.size());
    spit(file, protector->protect(plain, purpose.empty() ? entropy : purpose).value());
    // The loader refuses files that others may read, so the mode is set here to make a case fail
    // for its own reason and not for this one.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }

  // Declared first because the three members below are built from its path.
  tirvane_test::TempDir dir;
  fs::path folder = dir.path() / "com.tirvane.app";
  fs::path file = folder / "google-calendar.bin";
  std::shared_ptr<platform::DataProtector> protector =
      platform::user_data_protector(dir.path() / "keys" / "data-protection.key");
};

TEST(TemporaryPath, ReplacesTheExtension) {
  struct Case {
    const char* target;
    const char* tmp;
  };
  // Only the last extension is replaced, so "a.b.c" becomes "a.b.tmp". The credential and
  // preference files get different temporary names and cannot overwrite each other's half-written
  // data.
  for (const auto& [target, tmp] : std::initializer_list<Case>{
           {"/d/google-calendar.bin", "/d/google-calendar.tmp"},
           {"/d/google-calendar-prefs.json", "/d/google-calendar-prefs.tmp"},
           {"/d/noext", "/d/noext.tmp"},
           {"/d/a.b.c", "/d/a.b.tmp"},
           {"/d/.hidden", "/d/.hidden.tmp"},  // a leading dot begins no extension
       }) {
    EXPECT_EQ(temporary_path(target), fs::path(tmp)) << target;
  }
}

TEST_F(CredentialTest, SavesAndLoadsTheSignInProtected) {
  ASSERT_TRUE(save_stored_credentials(*context(), kAlice));  // the folder is made too
  EXPECT_EQ(loaded(), "1//refresh-alice alice@example.com");
  // Looks for pieces of the token, the address and a key name in the raw bytes; finding one would
  // mean the record was stored unsealed.
  const std::string on_disk = slurp(file);
  for (const char* clear : {"refresh", "alice@example.com", "\"email\""})
    EXPECT_EQ(on_disk.find(clear), std::string::npos) << clear;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Counts the folder's entries: the one allowed is the credential file itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
      << "no temporary file is left";

  ASSERT_TRUE(save_stored_credentials(*context(), kBob));
  EXPECT_EQ(loaded(), "1//refresh-bob bob@example.com");
  EXPECT_EQ(stored_json(kBob), R"({"refresh_token":"1//refresh-bob","email":"bob@example.com"})");
}

TEST_F(CredentialTest, TellsASignedOutUserFromAFileItCannotReadNow) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string expected;
  };
  // A second protector with its own key file, for a blob that is well formed but sealed with a key
  // the loader does not have.
  const auto other_key = platform::user_data_protector(dir.path() / "other.key");
  // Only a missing file counts as signed out. Whatever is present but fails a check is unreadable,
  // so a passing problem is not mistaken for a sign-out. Unknown keys are accepted, while repeated
  // keys and text after the object are not.
  const Case cases[] = {
      {"a valid record", [&] { seal(R"({"refresh_token":"t","email":"e"})"); }, "t e"},
      {"an extra key", [&] { seal(R"({"email":"e","x":[1],"refresh_token":"t"} )"); }, "t e"},
      {"no file", [] {}, "signed out"},
      {"email missing", [&] { seal(R"({"refresh_token":"t"})"); }, "unreadable"},
      {"email a number", [&] { seal(R"({"refresh_token":"t","email":5})"); }, "unreadable"},
      {"a key twice", [&] { seal(R"({"refresh_token":"t","email":"e","email":"f"})"); },
       "unreadable"},
      {"text after the object", [&] { seal(R"({"refresh_token":"t","email":"e"} x)"); },
       "unreadable"},
      {"plain JSON never protected",
       [&] {
         spit(file, R"({"refresh_token":"t","email":"e"})");
         fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
       },
       "unreadable"},
      {"another purpose", [&] { seal(R"({"refresh_token":"t","email":"e"})", "other"); },
       "unreadable"},
      {"another key",
       [&] {
         // The purpose is the usual one, so the key is the sole difference from a valid file.
         spit(file, other_key
                        ->protect(R"({"refresh_token":"t","email":"e"})",
                                  std::string_view(credential_entropy.data(), 16))
                        .value());
         fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
       },
       "unreadable"},
      {"a truncated blob",
       [&] {
         seal(R"({"refresh_token":"t","email":"e"})");
         fs::resize_file(file, fs::file_size(file) - 1);
       },
       "unreadable"},
      {"a flipped byte",
       [&] {
         seal(R"({"refresh_token":"t","email":"e"})");
         std::string bytes = slurp(file);
         // Flipping a single bit must be enough for the protector to reject the blob, rather than
         // return altered text.
         bytes[20] ^= 1;
         spit(file, bytes);
       },
       "unreadable"},
      {"readable by others",
       [&] {
         seal(R"({"refresh_token":"t","email":"e"})");
         fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
       },
       "unreadable"},
      {"a symlink",
       [&] {
         seal(R"({"refresh_token":"t","email":"e"})", {});
         // The link leads to a valid sealed file, so the link itself is what the loader refuses.
         fs::rename(file, folder / "elsewhere");
         fs::create_symlink(folder / "elsewhere", file);
       },
       "unreadable"},
      {"a folder", [&] { fs::create_directories(file); }, "unreadable"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty folder; a file, link or directory left by the case before
    // would otherwise decide the result.
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.arrange();
    EXPECT_EQ(loaded(), c.expected) << c.what;
    if (c.expected == "unreadable") {
      // Looks at the entry itself without following it, so for the symlink case this checks the
      // link and not its target.
      EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << c.what << ": kept";
    }
  }
}

TEST_F(CredentialTest, WithoutAFolderOrAProtectorNothingIsStored) {
  GcalSetup no_folder;
  no_folder.protector = protector;
  const GcalContext homeless(std::move(no_folder));
  EXPECT_FALSE(save_stored_credentials(homeless, kAlice));
  EXPECT_EQ(load_stored_credentials(homeless), std::nullopt);

  EXPECT_FALSE(
      save_stored_credentials(*context(std::make_shared<fakes::FailingProtector>()), kAlice));
  // When sealing fails nothing may reach the disk, least of all the plain record.
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(CredentialTest, AFailedSaveLeavesThePreviousFileAndNoTemporaryOne) {
  ASSERT_TRUE(save_stored_credentials(*context(), kAlice));
  const fs::path tmp = folder / "google-calendar.tmp";

  // The temporary path is a folder: the write fails.
  fs::create_directories(tmp);
  EXPECT_FALSE(save_stored_credentials(*context(), kBob));
  EXPECT_EQ(loaded(), "1//refresh-alice alice@example.com");
  // Clears the way, so that the next step gets past writing the temporary file and fails at the
  // rename.
  fs::remove(tmp);

  // The target is a folder that is not empty: the rename fails.
  fs::rename(file, dir.path() / "saved.bin");
  fs::create_directories(file / "inside");
  EXPECT_FALSE(write_file_atomically(file, "x"));
  // The temporary file was written before the rename failed, so the failing call has to delete it
  // itself.
  EXPECT_FALSE(fs::exists(tmp));
  fs::remove_all(file);

  // A file stands where the folder should be.
  const fs::path blocked = dir.path() / "blocked";
  spit(blocked, "not a folder");
  EXPECT_FALSE(write_file_atomically(blocked / "google-calendar.bin", "x"));
}

TEST_F(CredentialTest, ConcurrentSavesLeaveOneWholeRecord) {
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&, i] {
      for (int n = 0; n < 20; ++n) {
        // Every save builds its own context, so a lock kept inside a context could not keep these
        // 160 saves apart. They all aim at the same temporary path, and each must still succeed.
        EXPECT_TRUE(save_stored_credentials(*context(), i % 2 ? kAlice : kBob));
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_THAT(loaded(), testing::AnyOf("1//refresh-alice alice@example.com",
                                       "1//refresh-bob bob@example.com"));
}

TEST(CredentialFile, AKilledSaveNeverLeavesADamagedFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Named, not random: the killed child runs this test again and must find the same folder.
  const fs::path root = fs::path(TIRVANE_TEST_BINARY_DIR) / "gcal-killed-save";
  const auto make_context = [&] {
    GcalSetup setup;
    setup.protector = platform::user_data_protector(root / "data-protection.key");
    setup.app_data_dir = root / "com.tirvane.app";
    return std::make_unique<GcalContext>(std::move(setup));
  };
  const auto loaded = [&]() -> std::string {
    const auto result = load_stored_credentials(*make_context());
    // Both failures become one text that matches neither address, so the check after a kill
    // rejects a missing file as well as a damaged one.
    return result && *result ? (*result)->email : "damaged or missing";
  };
  // A good file exists before the first kill, which is why "missing" is never an acceptable
  // outcome later.
  ASSERT_TRUE(save_stored_credentials(*make_context(), kAlice));
  // The fixed seed gives the same delays on every run, between 0 and 2999 microseconds, to spread
  // the kills over different moments of a save.
  std::mt19937 random(20);
  for (int round = 0; round < 12; ++round) {
    const auto delay = std::chrono::microseconds(random() % 3000);
    EXPECT_EXIT(
        {
          std::thread killer([delay] {
            // SIGKILL cannot be caught and ends the whole process, so no clean-up code runs. A
            // stray temporary file may remain; the target must be whole.
            std::this_thread::sleep_for(delay);
            std::raise(SIGKILL);
          });
          const auto context = make_context();
          for (int n = 0;; ++n) (void)save_stored_credentials(*context, n % 2 ? kAlice : kBob);
        },
        testing::KilledBySignal(SIGKILL), "");
    EXPECT_THAT(loaded(), testing::AnyOf(kAlice.email, kBob.email)) << "round " << round;
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace tirvane_lib::commands::gcal_store
