/*
 * Both directions size the output string first, let OpenSSL's EVP block functions write straight
 * into it, and then cut it to the length they really produced.
 */
#include "util/base64.h"

#include <openssl/evp.h>

namespace tirvane_lib::util {

std::string to_base64(std::string_view data) {
  // Each started group of three bytes takes four characters: 4 bytes give 4 * (6 / 3) = 8.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> from_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * (text.size() / 4), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding as data.
  std::size_t size = static_cast<std::size_t>(n);
  // For "TQ==" n is 3, and the two '=' bring the size down to 1.
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) --size;
  out.resize(size);
  return out;
}

}  // namespace tirvane_lib::util
