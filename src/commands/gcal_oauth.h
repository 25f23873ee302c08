#pragma once
// Google's OAuth 2.0 token service: PKCE values and the authorization address, the token
// request (code exchange and refresh), the access-token cache and the revocation. Form bodies
// hold the client secret, codes and tokens: none of them is ever logged.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/gcal_api.h"
#include "commands/gcal_state.h"

namespace tirvane_lib::commands {

inline constexpr std::string_view kCalendarScope =
    "https://www.googleapis.com/auth/calendar.readonly";
inline constexpr std::string_view kTokenUnusable = "Google sent an answer Tirvane couldn't use.";
inline constexpr std::string_view kClientMisconfigured =
    "Google sign-in isn't set up correctly in this version.";
inline constexpr std::string_view kTokenFailed = "Google sign-in failed. Try again.";
inline constexpr std::string_view kNoClient = "Google sign-in isn't available in this version.";
inline constexpr std::string_view kCredentialUnreadable =
    "Couldn't read the saved Google sign-in.";

// 32 random bytes as base64url without padding (43 characters).
std::string pkce_random_token();
// base64url(SHA-256(verifier)) without padding.
std::string pkce_challenge_s256(std::string_view verifier);
std::string base64url(std::string_view bytes);

std::string build_auth_url(std::string_view auth_url, std::string_view client_id,
                           std::string_view redirect_uri, std::string_view state,
                           std::string_view challenge);

// The token endpoint's answer as read: every key optional; an unreadable answer has none.
struct TokenResp {
  std::optional<std::string> access_token;
  std::optional<std::uint64_t> expires_in;
  std::optional<std::string> scope;
  std::optional<std::string> refresh_token;
  std::optional<std::string> error;
  friend bool operator==(const TokenResp&, const TokenResp&) = default;
};
TokenResp read_token_resp(std::string_view body);

std::string form_body(const QueryPairs& pairs);

// Carries `access_token` on success.
std::expected<TokenResp, GcalError> post_token_request(GcalContext& context,
                                                       const QueryPairs& pairs);

// Expiry = monotonic now + max(lifetime, 120) s, the lifetime capped at a year.
void cache_access_token(GcalContext& context, std::string token, std::uint64_t lifetime);
// Unchanged (the cache only holds tokens of the account in place) unless `epoch` is current.
void cache_access_token_for(GcalContext& context, std::uint64_t epoch, std::string token,
                            std::uint64_t lifetime);

// The cached token while it has more than 60 s left (unless `forced`), else a refresh with
// the stored refresh token. Only a missing credential file means AuthExpired; one that cannot
// be read now is a Message and stays on disk.
std::expected<std::string, GcalError> get_access_token(GcalContext& context, bool forced);

// True only for a 2xx status line within the context's revocation limit; the body is unread.
bool revoke_token(GcalContext& context, std::string_view token);

}  // namespace tirvane_lib::commands
