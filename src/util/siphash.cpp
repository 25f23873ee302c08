/*
 * Computes a keyed 64-bit hash of bytes that may arrive in pieces. write gathers them into
 * little-endian 8-byte words and mixes these into the four-word state, so the result does not
 * depend on how the input was cut. finish adds the last partial word and the length.
 */
#include "util/siphash.h"

#include <bit>

namespace tirvane_lib::util {
namespace {

void sip_round(std::uint64_t (&v)[4]) {
  v[0] += v[1];
  v[1] = std::rotl(v[1], 13);
  v[1] ^= v[0];
  v[0] = std::rotl(v[0], 32);
  v[2] += v[3];
  v[3] = std::rotl(v[3], 16);
  v[3] ^= v[2];
  v[0] += v[3];
  v[3] = std::rotl(v[3], 21);
  v[3] ^= v[0];
  v[2] += v[1];
  v[1] = std::rotl(v[1], 17);
  v[1] ^= v[2];
  v[2] = std::rotl(v[2], 32);
}

}  // namespace

SipHasher::SipHasher(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0, std::uint64_t k1)
    : c_(c_rounds),
      d_(d_rounds),
      v_{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
         k1 ^ 0x7465646279746573ull} {}

void SipHasher::compress(std::uint64_t m, std::uint64_t (&v)[4], unsigned rounds) const {
  v[3] ^= m;
  for (unsigned i = 0; i < rounds; ++i) sip_round(v);
  v[0] ^= m;
}

// Tops up the kept tail first, then takes whole words straight from the input, then keeps the
// rest. After 3 bytes, a write of 10 uses 5 to complete a word and leaves 5 in the tail.
void SipHasher::write(std::span<const std::uint8_t> bytes) {
  length_ += bytes.size();
  std::size_t i = 0;
  while (tail_len_ != 0 && i < bytes.size()) {
    tail_ |= std::uint64_t(bytes[i++]) << (8 * tail_len_);
    if (++tail_len_ == 8) {
      compress(tail_, v_, c_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t m = 0;
    for (unsigned k = 0; k < 8; ++k) m |= std::uint64_t(bytes[i + k]) << (8 * k);
    compress(m, v_, c_);
  }
  for (; i < bytes.size(); ++i) tail_ |= std::uint64_t(bytes[i]) << (8 * tail_len_++);
}

void SipHasher::write_u32_le(std::uint32_t value) {
  const std::uint8_t b[4] = {std::uint8_t(value), std::uint8_t(value >> 8),
                             std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
  write(b);
}

void SipHasher::write_u64_le(std::uint64_t value) {
  std::uint8_t b[8];
  for (unsigned k = 0; k < 8; ++k) b[k] = std::uint8_t(value >> (8 * k));
  write(b);
}

std::uint64_t SipHasher::finish() const {
  // Works on a copy of the state, so writing may go on afterwards.
  std::uint64_t v[4] = {v_[0], v_[1], v_[2], v_[3]};
  // The tail holds at most 7 bytes, so the top byte is free for the length modulo 256.
  compress(tail_ | (length_ << 56), v, c_);
  v[2] ^= 0xff;
  for (unsigned i = 0; i < d_; ++i) sip_round(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

}  // namespace tirvane_lib::util
