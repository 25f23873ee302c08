#include "commands/github_token.h"

#include <optional>
#include <string_view>

#include "util/base64.h"

namespace tirvane_lib::commands {
namespace {

using util::from_base64;
using util::to_base64;

constexpr std::string_view kPurpose = "tirvane.github-token.v1";
// Far above any GitHub token; keeps a page from making the core seal megabytes.
constexpr std::size_t kMaxToken = 4096;
constexpr std::size_t kMaxBlob = 8192;

}  // namespace

Result<std::string> seal_github_token(platform::DataProtector& protector,
                                      const std::string& token) {
  if (token.empty()) return fail("the token is empty");
  if (token.size() > kMaxToken) return fail("the token is too long");
  auto sealed = protector.protect(token, kPurpose);
  if (!sealed) return fail("protecting the token failed: " + sealed.error());
  return util::to_base64(*sealed);
}

Result<std::string> unseal_github_token(platform::DataProtector& protector,
                                        const std::string& blob) {
  if (blob.size() > kMaxBlob) return fail("the protected token is too long");
  auto sealed = util::from_base64(blob);
  if (!sealed) return fail("the protected token is not base64");
  auto token = protector.unprotect(*sealed, kPurpose);
  if (!token) return fail("opening the token failed: " + token.error());
  return token;
}

void manage_data_protection(shell::App& app) {
  app.manage(platform::user_data_protector(app.paths().roaming_data / "data-protection.key"));
}

Result<std::string> protect_github_token(const shell::AppHandle& app, const std::string& token) {
  auto protector = app->state<platform::DataProtector>();
  if (!protector) return fail("data protection is not available");
  return seal_github_token(*protector, token);
}

Result<std::string> unprotect_github_token(const shell::AppHandle& app, const std::string& blob) {
  auto protector = app->state<platform::DataProtector>();
  if (!protector) return fail("data protection is not available");
  return unseal_github_token(*protector, blob);
}

}  // namespace tirvane_lib::commands
