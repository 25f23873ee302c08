#pragma once
// The Google sign-in kept on disk: the refresh token and the account label in
// "google-calendar.bin", protected for this user on this computer, and the small file helpers
// the calendar's files share. Nothing here logs or shows a message.
#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/gcal_state.h"
#include "util/result.h"

namespace tirvane_lib::commands::gcal_store {

inline constexpr std::string_view kCredentialFile = "google-calendar.bin";
inline constexpr std::string_view kPrefsFile = "google-calendar-prefs.json";

// Mixed into the protection of the credential file only: it separates purposes, and is no
// secret. Fixed for the life of the stored files.
inline constexpr std::array<char, 16> credential_entropy{'t', 'i', 'r', 'v', 'a', 'n', 'e', '.',
                                                         'g', 'c', 'a', 'l', '.', 'v', '1', '\0'};

// `name` inside the application-data folder; absent when there is no folder.
std::optional<std::filesystem::path> app_data_file_path(const GcalContext& context,
                                                        std::string_view name);

// The sibling a write goes through: the extension replaced by "tmp" ("a.b.c" -> "a.b.tmp",
// "noext" and ".hidden" gain ".tmp").
std::filesystem::path temporary_path(const std::filesystem::path& target);

// Creates the missing parent folders, writes the bytes to temporary_path (mode 0600, never
// through a symlink), flushes and renames it over the target. On failure the previous target
// stays as it was and the temporary file is removed. Writers of one path take turns.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Data protection for the current user, under the credential purpose.
// Failures: "Protecting the data failed: {why}" / "Unprotecting the data failed: {why}".
Result<std::string> dpapi_protect(platform::DataProtector* protector, std::string_view bytes);
Result<std::string> dpapi_unprotect(platform::DataProtector* protector, std::string_view bytes);

struct Stored {
  std::string refresh_token;
  std::string email;  // the account label
  friend bool operator==(const Stored&, const Stored&) = default;
};

// Compact {"refresh_token":…,"email":…}.
std::string stored_json(const Stored& stored);
// Both keys required texts, other keys ignored; a key given twice or text after the object
// makes it unreadable.
std::optional<Stored> parse_stored(std::string_view text);

// Read from disk on every call. No file (or no folder): no record, which means signed out.
// A file that is there but cannot be read, opened or understood now is an error, and is
// never a reason to delete it: only a missing file means signed out.
std::expected<std::optional<Stored>, std::string> load_stored_credentials(
    const GcalContext& context);

// Protected, then written whole. The sign-in turns every failure into its own text.
Result<void> save_stored_credentials(const GcalContext& context, const Stored& stored);

}  // namespace tirvane_lib::commands::gcal_store
