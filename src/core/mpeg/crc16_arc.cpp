#include "core/mpeg/crc16_arc.h"

#include <immintrin.h>

#include <array>
#include <cstring>

namespace vestrak {
namespace {

// Slicing by sixteen, reflected: Tables[k][x] is what byte x does to the
// register when k more bytes follow it, so sixteen bytes take sixteen
// independent lookups instead of a chain of sixteen.
struct ArcTables {
  std::array<std::array<std::uint16_t, 256>, 16> Tables;
  ArcTables() {
    for (unsigned x = 0; x < 256; ++x) {
      unsigned r = x;
      for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ kCrc16ArcPolynomial : r >> 1;
      Tables[0][x] = static_cast<std::uint16_t>(r);
    }
    for (int k = 1; k < 16; ++k) {
      for (unsigned x = 0; x < 256; ++x) {
        const unsigned prev = Tables[k - 1][x];
        Tables[k][x] = static_cast<std::uint16_t>((prev >> 8) ^ Tables[0][prev & 0xFF]);
      }
    }
  }
};

// Built during static initialisation, never written afterwards.
const ArcTables kArc;

std::uint16_t SlicedUpdate(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
  const auto& t = kArc.Tables;
  unsigned r = crc;
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const std::uint8_t* b = bytes + i;
    r = t[15][(r & 0xFF) ^ b[0]] ^ t[14][(r >> 8) ^ b[1]] ^ t[13][b[2]] ^ t[12][b[3]] ^
        t[11][b[4]] ^ t[10][b[5]] ^ t[9][b[6]] ^ t[8][b[7]] ^ t[7][b[8]] ^ t[6][b[9]] ^
        t[5][b[10]] ^ t[4][b[11]] ^ t[3][b[12]] ^ t[2][b[13]] ^ t[1][b[14]] ^ t[0][b[15]];
  }
  for (; i < count; ++i) r = (r >> 8) ^ t[0][(r ^ bytes[i]) & 0xFF];
  return static_cast<std::uint16_t>(r);
}

// ---- folding with carry-less multiplication --------------------------------
//
// A reflected CRC with register 0 depends only on the message polynomial M
// modulo P = x^16 + x^15 + x^2 + 1, so a long message can be folded into a
// 16-byte one with the same remainder: with A the first 128 bits and B the
// next, A * x^128 + B keeps it, and A * x^128 = A_hi * x^192 + A_lo * x^128
// is congruent to A_hi * (x^192 mod P) + A_lo * (x^128 mod P), two products
// of under 80 bits. The register holds the block bit-reversed (LSB-first
// bytes), the form PCLMULQDQ multiplies in one bit short, so the constants are
// x^191 and x^127 mod P, themselves bit-reversed into 64 bits. A start value
// other than 0 enters as the first two message bytes XOR-ed with it.

// x^n mod P, bit i the coefficient of x^i.
std::uint32_t PowerModP(unsigned n) {
  std::uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000) r ^= 0x18005;
  }
  return r;
}

std::uint64_t Reversed64(std::uint64_t v) {
  std::uint64_t r = 0;
  for (int i = 0; i < 64; ++i) r |= ((v >> i) & 1) << (63 - i);
  return r;
}

struct FoldConstants {
  std::uint64_t High = Reversed64(PowerModP(191));  // for the block's first 64 bits
  std::uint64_t Low = Reversed64(PowerModP(127));   // for its last 64 bits
  bool Available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
};
const FoldConstants kFold;

__attribute__((target("pclmul,sse4.1"))) std::uint16_t FoldedUpdate(std::uint16_t crc,
                                                                      const std::uint8_t* bytes,
                                                                      std::size_t count) {
  const __m128i k = _mm_set_epi64x(static_cast<long long>(kFold.Low),
                                   static_cast<long long>(kFold.High));
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  v = _mm_xor_si128(v, _mm_cvtsi32_si128(crc));
  std::size_t i = 16;
  for (; i + 16 <= count; i += 16) {
    const __m128i high = _mm_clmulepi64_si128(v, k, 0x00);
    const __m128i low = _mm_clmulepi64_si128(v, k, 0x11);
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    v = _mm_xor_si128(_mm_xor_si128(high, low), next);
  }
  alignas(16) std::uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), v);
  return SlicedUpdate(SlicedUpdate(0, folded, 16), bytes + i, count - i);
}

// Below this the table is as quick.
constexpr std::size_t kFoldFrom = 64;

}  // namespace

std::uint16_t Crc16ArcUpdate(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
  if (count >= kFoldFrom && kFold.Available) return FoldedUpdate(crc, bytes, count);
  return SlicedUpdate(crc, bytes, count);
}

}  // namespace vestrak
