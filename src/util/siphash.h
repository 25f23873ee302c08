#pragma once
// SipHash with a chosen number of compression and finalisation rounds (SipHash-c-d).
#include <cstdint>
#include <span>

namespace tirvane_lib::util {

// A streaming SipHash-c-d over a 128-bit key given as two little-endian halves.
class SipHasher {
 public:
  SipHasher(unsigned c_rounds, unsigned d_rounds, std::uint64_t k0 = 0, std::uint64_t k1 = 0);
  void write(std::span<const std::uint8_t> bytes);
  void write_u32_le(std::uint32_t value);
  void write_u64_le(std::uint64_t value);
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m, std::uint64_t (&v)[4], unsigned rounds) const;
  unsigned c_, d_;
  std::uint64_t v_[4];
  std::uint64_t tail_ = 0;   // bytes not yet forming a whole word, little-endian
  unsigned tail_len_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace tirvane_lib::util
