/*
 * Turns short secrets into base64 text that can be stored, and back again, through the platform's
 * data protector. Sealing checks the length, protects and encodes; unsealing checks the length,
 * decodes and unprotects. The functions that take an app look up its managed protector and pass it
 * to the ones that take a protector, and the GitHub token variants only fix the purpose and the
 * name. manage_data_protection has to run first, or the lookups find nothing.
 */
#include "commands/github_token.h"

#include <optional>
#include <string_view>

#include "util/base64.h"

namespace tirvane_lib::commands {
namespace {

using util::from_base64;
using util::to_base64;

// Passed to protect and unprotect alike; tokens already stored under this text would no longer
// open if it changed.
constexpr std::string_view kPurpose = "tirvane.github-token.v1";
// Far above any GitHub token or feed address; keeps a page from making the core seal megabytes.
constexpr std::size_t kMaxToken = 4096;
// A full 4096-byte token is 5464 characters in base64 before the protector adds anything; 8192
// characters hold 6144 bytes, which leaves 2048 for its overhead.
constexpr std::size_t kMaxBlob = 8192;

}  // namespace

Result<std::string> seal_secret(platform::DataProtector& protector, const std::string& secret,
                                std::string_view purpose, std::string_view what) {
  const std::string name(what);
  if (secret.empty()) return fail("the " + name + " is empty");
  if (secret.size() > kMaxToken) return fail("the " + name + " is too long");
  auto sealed = protector.protect(secret, purpose);
  if (!sealed) return fail("protecting the " + name + " failed: " + sealed.error());
  return util::to_base64(*sealed);
}

Result<std::string> unseal_secret(platform::DataProtector& protector, const std::string& blob,
                                  std::string_view purpose, std::string_view what) {
  const std::string name(what);
  // Checked before decoding, so an oversized blob costs neither a decode nor a call to the
  // protector.
  if (blob.size() > kMaxBlob) return fail("the protected " + name + " is too long");
  auto sealed = util::from_base64(blob);
  if (!sealed) return fail("the protected " + name + " is not base64");
  auto secret = protector.unprotect(*sealed, purpose);
  if (!secret) return fail("opening the " + name + " failed: " + secret.error());
  return secret;
}

Result<std::string> seal_github_token(platform::DataProtector& protector,
                                      const std::string& token) {
  return seal_secret(protector, token, kPurpose, "token");
}

Result<std::string> unseal_github_token(platform::DataProtector& protector,
                                        const std::string& blob) {
  return unseal_secret(protector, blob, kPurpose, "token");
}

void manage_data_protection(shell::App& app) {
  app.manage(platform::user_data_protector(app.paths().roaming_data / "data-protection.key"));
}

Result<std::string> protect_secret(const shell::AppHandle& app, const std::string& secret,
                                   std::string_view purpose, std::string_view what) {
  auto protector = app->state<platform::DataProtector>();
  // Fails with a message instead of dereferencing null when no protector was managed for this app.
  if (!protector) return fail("data protection is not available");
  return seal_secret(*protector, secret, purpose, what);
}

Result<std::string> unprotect_secret(const shell::AppHandle& app, const std::string& blob,
                                     std::string_view purpose, std::string_view what) {
  auto protector = app->state<platform::DataProtector>();
  if (!protector) return fail("data protection is not available");
  return unseal_secret(*protector, blob, purpose, what);
}

Result<std::string> protect_github_token(const shell::AppHandle& app, const std::string& token) {
  return protect_secret(app, token, kPurpose, "token");
}

Result<std::string> unprotect_github_token(const shell::AppHandle& app, const std::string& blob) {
  return unprotect_secret(app, blob, kPurpose, "token");
}

}  // namespace tirvane_lib::commands
