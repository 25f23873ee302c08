#pragma once
// Detached signatures in the minisign format: Ed25519 over the file itself ("Ed") or over its
// BLAKE2b-512 digest ("ED"), plus a global signature over the trusted comment.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tirvane_lib::util {

struct MinisignKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

// `text` is either the key line of a public key file or the whole file, base64-encoded (the
// form a build setting takes). Errors read "the update public key ...".
Result<MinisignKey> parse_minisign_key(std::string_view text);

// Checks `signature_file` (the text of a ".minisig" file) for `data` against `key`. Every error
// names the signature, so that callers can tell a refused update from a network failure.
// On success, the trusted comment.
Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                    const MinisignKey& key);

}  // namespace tirvane_lib::util
