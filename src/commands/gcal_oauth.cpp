/*
 * Handles the token side of the Google sign-in: it makes the PKCE values and the authorization
 * address, trades a code or a refresh token for an access token, caches that token and revokes
 * grants. Both kinds of trade go through post_token_request, which decides what an answer of the
 * token endpoint means. get_access_token tries the cache first and falls back to the stored
 * refresh token. The account epoch ties the cache to the account in place: it is read before the
 * stored credentials, and a refreshed token is cached only if the epoch has not moved by the time
 * the answer is in.
 */
#include "commands/gcal_oauth.h"

#include <openssl/evp.h>
#include <fmt/format.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "commands/gcal_store.h"
#include "log/log.h"
#include "net/url.h"
#include "util/strict_json.h"

namespace tirvane_lib::commands {
namespace {

// Far above any token answer Google sends.
constexpr std::size_t kMaxTokenAnswer = 64 << 10;
// Keeps the expiry instant representable on the monotonic clock.
constexpr std::uint64_t kMaxLifetime = 365ULL * 24 * 3600;

// Control characters of the provider's text escaped, so that it cannot forge a log line.
std::string printable(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

// Gathers bits in `buffer` and writes them six at a time from the top; `bits` counts those not yet
// written, at most five between bytes. Bits already written may shift out of the 32-bit buffer,
// and the mask with 63 hides those still in it. The single byte 0xFF gives index 63, then its last
// two bits filled up to 110000, index 48: "_w".
std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char ch : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(ch);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(buffer >> bits) & 63];
    }
  }
  // The leftover bits are filled with zeros on the right. For 32 bytes, 256 bits make 42 full
  // characters and leave four bits for the 43rd.
  if (bits > 0) out += kAlphabet[(buffer << (6 - bits)) & 63];
  return out;
}

std::string pkce_random_token() {
  std::array<unsigned char, 32> bytes{};
  // Without random bytes no sign-in can be safe; this does not happen on a working system.
  if (RAND_bytes(bytes.data(), int(bytes.size())) != 1)
    throw std::runtime_error("no random bytes for the sign-in");
  return base64url({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::string pkce_challenge_s256(std::string_view verifier) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned size = 0;
  if (EVP_Digest(verifier.data(), verifier.size(), digest.data(), &size, EVP_sha256(),
                 nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  // The array has room for the longest digest; only the `size` bytes written, 32 for SHA-256, may
  // be encoded.
  return base64url({reinterpret_cast<const char*>(digest.data()), size});
}

std::string form_body(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    // Testing `out` is enough to place the separators, because even a pair of two empty strings
    // adds "=".
    if (!out.empty()) out += '&';
    out += net::form_encode(key) + "=" + net::form_encode(value);
  }
  return out;
}

std::string build_auth_url(std::string_view auth_url, std::string_view client_id,
                           std::string_view redirect_uri, std::string_view state,
                           std::string_view challenge) {
  // Offline access and the forced consent page ask Google for a refresh token each time;
  // gcal_sign_in fails without one.
  const std::string query = form_body({
      {"client_id", std::string(client_id)},
      {"redirect_uri", std::string(redirect_uri)},
      {"response_type", "code"},
      {"scope", std::string(kCalendarScope)},
      {"state", std::string(state)},
      {"code_challenge", std::string(challenge)},
      {"code_challenge_method", "S256"},
      {"access_type", "offline"},
      {"prompt", "consent"},
  });
  auto url = net::parse_url(auth_url);
  if (!url) return std::string(auth_url) + "?" + query;
  url->query = url->query && !url->query->empty() ? *url->query + "&" + query : query;
  return url->href();
}

// Reads all or nothing: one key of the wrong type empties the whole result, so no caller acts on
// half an answer. An access token next to "expires_in": "3600", a string, gives a TokenResp
// without the token.
TokenResp read_token_resp(std::string_view body) {
  const auto parsed = strict_json::parse(body);
  if (!parsed || !parsed->is_object()) return {};
  const auto text = [&](const char* key, std::optional<std::string>& out) {
    auto value = strict_json::opt_string(*parsed, key);
    if (!value) return false;
    out = std::move(*value);
    return true;
  };
  TokenResp resp;
  if (!text("access_token", resp.access_token) || !text("scope", resp.scope) ||
      !text("refresh_token", resp.refresh_token) || !text("error", resp.error))
    return {};
  if (const auto* expires = strict_json::opt_value(*parsed, "expires_in")) {
    // Negative and fractional lifetimes are refused along with non-numbers.
    if (!expires->is_number_unsigned()) return {};
    resp.expires_in = expires->get<std::uint64_t>();
  }
  return resp;
}

std::expected<TokenResp, GcalError> post_token_request(GcalContext& context,
                                                       const QueryPairs& pairs) {
  auto request = gcal_request(context, context.endpoints.token_url);
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.post_body = form_body(pairs);
  request.max_body = kMaxTokenAnswer;
  auto answer = context.http().send(request);
  if (!answer) return std::unexpected(GcalError::text(network_error_text(answer.error())));
  // The body is read before the status is looked at, because failed answers carry their reason in
  // its "error" key.
  TokenResp resp = read_token_resp(answer->body);
  if (answer->status >= 200 && answer->status <= 299) {
    // A 2xx without a token counts as a failure. This is what lets callers dereference
    // access_token after success.
    if (resp.access_token) return resp;
    return std::unexpected(GcalError::text(std::string(kTokenUnusable)));
  }
  // Tested ahead of the status, since this reason means that the grant itself no longer holds and
  // trying again later would not help.
  if (resp.error == "invalid_grant") return std::unexpected(GcalError::auth_expired());
  if (answer->status == 429 || (answer->status >= 500 && answer->status <= 599))
    return std::unexpected(GcalError::busy());
  // Only the status and the escaped error word are logged, not the body, which may hold tokens.
  logging::warn(kGcalLogTarget, "google_calendar: token endpoint answered {} ({})", answer->status,
                printable(resp.error.value_or("")));
  if (resp.error == "invalid_client" || resp.error == "unauthorized_client")
    return std::unexpected(GcalError::text(std::string(kClientMisconfigured)));
  return std::unexpected(GcalError::text(std::string(kTokenFailed)));
}

void cache_access_token(GcalContext& context, std::string token, std::uint64_t lifetime) {
  // The floor of 120 s lies above the 60 s margin in get_access_token. A token announced with 30 s
  // is kept as 120 s and served from the cache for about a minute, instead of causing a refresh on
  // each call.
  const auto seconds = std::clamp<std::uint64_t>(lifetime, 120, kMaxLifetime);
  context.state.cached_token.set(
      CachedToken{std::move(token), context.clock.monotonic() + std::chrono::seconds(seconds)});
}

void cache_access_token_for(GcalContext& context, std::uint64_t epoch, std::string token,
                            std::uint64_t lifetime) {
  // The lock spans the test and the write. gcal_sign_in raises the epoch under the same lock, so
  // no new account can come in between the two.
  std::lock_guard commit(context.state.account_lock);
  if (context.state.account_epoch != epoch) return;
  cache_access_token(context, std::move(token), lifetime);
}

std::expected<std::string, GcalError> get_access_token(GcalContext& context, bool forced) {
  if (!forced) {
    auto cached = context.state.cached_token.get();
    if (cached && context.clock.monotonic() + std::chrono::seconds(60) < cached->expires_at)
      return std::move(cached->access_token);
  }
  // Must come before the credentials are loaded. Read afterwards, it could already belong to a new
  // account while the refresh token is still the old one's, and the old account's token would be
  // cached for the new one.
  const std::uint64_t epoch = context.state.account_epoch;
  auto stored = gcal_store::load_stored_credentials(context);
  if (!stored) {
    logging::warn(kGcalLogTarget, "google_calendar: the saved Google sign-in can't be read: {}",
                  stored.error());
    return std::unexpected(GcalError::text(std::string(kCredentialUnreadable)));
  }
  if (!*stored) return std::unexpected(GcalError::auth_expired());
  if (!context.client) return std::unexpected(GcalError::text(std::string(kNoClient)));
  auto resp = post_token_request(context, {{"client_id", context.client->id},
                                           {"client_secret", context.client->secret},
                                           {"refresh_token", (*stored)->refresh_token},
                                           {"grant_type", "refresh_token"}});
  if (!resp) return std::unexpected(std::move(resp.error()));
  // The cache gets a copy, since the next line moves the token out to the caller, who receives it
  // even when the epoch has moved. Without an expires_in, 3000 s are assumed.
  cache_access_token_for(context, epoch, *resp->access_token, resp->expires_in.value_or(3000));
  return std::move(*resp->access_token);
}

bool revoke_token(GcalContext& context, std::string_view token) {
  auto request = gcal_request(context, context.endpoints.revoke_url);
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  request.post_body = form_body({{"token", std::string(token)}});
  // The status line decides the result, so there is no need to wait for the body.
  request.headers_only = true;
  // The smaller value wins, so a long revocation limit does not lengthen the time allowed for
  // connecting.
  request.connect_timeout = std::min(request.connect_timeout, context.timings.revoke_timeout);
  request.total_timeout = context.timings.revoke_timeout;
  const auto answer = context.http().send(request);
  return answer && answer->status >= 200 && answer->status <= 299;
}

}  // namespace tirvane_lib::commands
