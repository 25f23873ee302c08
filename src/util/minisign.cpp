/*
 * Checks minisign signatures with an Ed25519 key. parse_minisign_key turns text into a key id and
 * the raw key; verify_minisign splits a signature file into its four lines and makes two checks.
 * The first covers the data or its BLAKE2b hash, the second the first signature together with the
 * trusted comment. That comment is returned only when both pass; the untrusted comment is covered
 * by neither.
 */
#include "util/minisign.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "util/base64.h"

namespace tirvane_lib::util {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The views point into `text`, which must outlive them. Blank lines are dropped, so callers count
// only lines with content, and trim takes off the '\r' of CRLF files.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    if (auto line = trim(text.substr(0, end)); !line.empty()) lines.push_back(line);
    // Without a line break at the end, end + 1 would be one past the size, hence the min.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

std::string hex_id(const std::array<std::uint8_t, 8>& id) {
  // minisign prints the id as a little-endian 64-bit number.
  std::string out;
  for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
  return out;
}

// `sig` must point at 64 bytes. The digest type stays null, as Ed25519 does its own hashing and
// takes the message in a single call.
bool ed25519_verify(const MinisignKey& key, std::string_view message, const std::uint8_t* sig) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()),
      EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!pkey || !ctx) return false;
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig, 64, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
  std::string digest(64, '\0');
  unsigned size = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()), &size,
                 EVP_blake2b512(), nullptr) != 1 ||
      size != 64) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace

Result<MinisignKey> parse_minisign_key(std::string_view text) {
  text = trim(text);
  std::string_view line = text;
  // Declared outside the block because `line` may point into it until the key is decoded.
  std::string file;
  // A whole public key file, base64-encoded: its last line is the key.
  if (auto decoded = from_base64(text); decoded && decoded->starts_with(kUntrusted)) {
    file = std::move(*decoded);
    const auto lines = lines_of(file);
    if (lines.size() != 2) return fail("the update public key file has no key line");
    line = lines[1];
  }
  const auto raw = from_base64(line);
  // 42 bytes are 2 for "Ed", 8 for the id and 32 for the key, which sets the offsets 2 and 10
  // below.
  if (!raw || raw->size() != 42 || !raw->starts_with("Ed")) {
    return fail("the update public key is not a minisign Ed25519 key");
  }
  MinisignKey key;
  std::copy_n(raw->data() + 2, 8, key.id.begin());
  std::copy_n(raw->data() + 10, 32, key.key.begin());
  return key;
}

Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                    const MinisignKey& key) {
  const auto lines = lines_of(signature_file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail("the update signature is not a minisign signature file");
  }
  const auto sig = from_base64(lines[1]);
  const auto global = from_base64(lines[3]);
  // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
  // signature is the bare 64.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) {
    return fail("the update signature is malformed");
  }
  const std::string_view algorithm = std::string_view(*sig).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") {
    return fail(fmt::format("the update signature uses an unknown algorithm \"{}\"", algorithm));
  }
  std::array<std::uint8_t, 8> id{};
  std::copy_n(sig->data() + 2, 8, id.begin());
  // Comparing ids tells a wrong key apart from altered data in the message; whether the file is
  // accepted rests on the signature checks below.
  if (id != key.id) {
    return fail(fmt::format("the update signature was made with key {}, not with key {}",
                            hex_id(id), hex_id(key.id)));
  }
  const auto* signature = reinterpret_cast<const std::uint8_t*>(sig->data() + 10);
  std::optional<std::string> digest;
  // "ED" signs the 64-byte BLAKE2b hash of the data, "Ed" the data itself, so `digest` stays empty
  // for "Ed".
  if (algorithm == "ED" && !(digest = blake2b512(data))) {
    return fail("the update signature cannot be checked: BLAKE2b is not available");
  }
  if (!ed25519_verify(key, digest ? std::string_view(*digest) : data, signature)) {
    return fail("the update signature does not match the downloaded file");
  }
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The signed text begins with the 64 bytes of the first signature, which ties the comment to it:
  // a comment taken from another signature file fails here.
  std::string signed_comment(reinterpret_cast<const char*>(signature), 64);
  signed_comment += comment;
  if (!ed25519_verify(key, signed_comment,
                      reinterpret_cast<const std::uint8_t*>(global->data()))) {
    return fail("the update signature's trusted comment was altered");
  }
  // Copied, because `comment` only points into the caller's signature_file.
  return std::string(comment);
}

}  // namespace tirvane_lib::util
