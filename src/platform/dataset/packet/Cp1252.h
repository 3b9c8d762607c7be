#pragma once
// Windows-1252 text, the single-byte code page in which the Windows tool keeps the texts of its
// binary data packets (Brazilian Windows installations use it as their ANSI code page), against
// the UTF-8 that our rows keep. The five bytes the code page leaves undefined (81, 8D, 8F, 90, 9D)
// stand for the control characters of the same number, as Windows converts them, so that every
// byte string reads and writes back unchanged.
//
// Texts are mostly plain ASCII, which is the same in both: the conversions pass it 16 bytes at a
// time and look at single bytes only from the first byte of the upper half on. They are inline,
// as the packet reader and writer call them once per value.
#include <QtEndian>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dataset::cp1252 {

// The characters of bytes 80 to 9F (the rest of the upper half is Latin-1 itself).
inline constexpr char32_t kUpper[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The UTF-8 form of a byte of the upper half.
struct Utf8Of {
  uint8_t length = 0;
  char bytes[3] = {};
};

constexpr std::array<Utf8Of, 128> MakeUtf8Table() {
  std::array<Utf8Of, 128> table{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    const char32_t c = b < 0xA0 ? kUpper[b - 0x80] : static_cast<char32_t>(b);
    Utf8Of& u = table[b - 0x80];
    if (c < 0x800) {
      u.length = 2;
      u.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
      u.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      u.length = 3;
      u.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
      u.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      u.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return table;
}

// Indexed by the byte less 0x80.
inline constexpr std::array<Utf8Of, 128> kUtf8Of = MakeUtf8Table();

// The Windows-1252 byte of a character, or -1 when the code page has none.
int ByteOf(char32_t c);

namespace detail {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Eight bytes, the first in the lowest bits (so that counting trailing zero bits finds it).
inline uint64_t Word(const char* p) { return qFromLittleEndian<uint64_t>(p); }

// What the bytes 80 to 9F among `n` bytes add to the UTF-8 length beyond the two bytes every
// upper-half byte takes (they are counted so elsewhere).
inline size_t ExtraOfControls(const char* in, size_t n) {
  size_t extra = 0;
  for (size_t k = 0; k < n; ++k) {
    const unsigned char b = static_cast<unsigned char>(in[k]);
    if (b >= 0x80 && b < 0xA0) extra += kUtf8Of[b - 0x80].length - 2u;
  }
  return extra;
}

// The bytes of the upper half among the eight of a word, and whether any is below A0.
inline size_t HighCount(uint64_t w, bool& controls) {
  const uint64_t high = w & kHighBits;
  // Bytes A0 to FF have bit 6 or bit 5 set; 80 to 9F have neither.
  controls = (high & ~(w << 1) & ~(w << 2)) != 0;
  // One per high byte, summed into the top byte (no population count instruction is assumed).
  return static_cast<size_t>(((high >> 7) * 0x0101010101010101ULL) >> 56);
}

// Copies the next block of `in` (16 bytes, or 8 when fewer are left; none when fewer than 8 are)
// to `out` as it is, and answers how many of its leading bytes are plain (below 80): all of the
// block (`block`) when none is above. `out` must have room for the block.
inline size_t CopyPlain(const char* in, size_t left, char* out, size_t& block) {
#if defined(__SSE2__)
  if (left >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
    block = 16;
    return high == 0 ? 16 : static_cast<size_t>(__builtin_ctz(high));
  }
#endif
  if (left >= 8) {
    const uint64_t high = Word(in) & kHighBits;
    std::memcpy(out, in, 8);
    block = 8;
    return high == 0 ? 8 : static_cast<size_t>(__builtin_ctzll(high)) / 8;
  }
  block = 0;
  return 0;
}

// The last `n - i` bytes of a text of `n`, fewer than a block, when the block that ends the text
// is plain: that block is stored so that it ends where the text's UTF-8 form ends, its bytes
// before `i` landing on the same bytes already written for them (plain bytes are themselves).
// The tail thus goes in one store instead of byte by byte. Answers whether it went.
inline bool CopyPlainTail(const char* in, size_t n, size_t i, char* out) {
  const size_t rest = n - i;
#if defined(__SSE2__)
  if (rest < 16 && n >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n - 16));
    if (_mm_movemask_epi8(v) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out - (16 - rest)), v);
      return true;
    }
  }
#endif
  if (rest < 8 && n >= 8 && (Word(in + n - 8) & kHighBits) == 0) {
    std::memcpy(out - (8 - rest), in + n - 8, 8);
    return true;
  }
  return false;
}

}  // namespace detail

// Bytes of the UTF-8 form of `n` Windows-1252 bytes.
inline size_t Utf8Length(const char* in, size_t n) {
  using namespace detail;
  size_t length = n;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i topThree = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i c1 = _mm_set1_epi8(static_cast<char>(0x80));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i high = _mm_and_si128(v, c1);
    if (_mm_movemask_epi8(high) == 0) continue;
    // The high bits, one per byte, summed in each half.
    const __m128i sums = _mm_sad_epu8(_mm_srli_epi64(high, 7), _mm_setzero_si128());
    length += static_cast<size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, topThree), c1)) != 0) length += ExtraOfControls(in + i, 16);
  }
#endif
  for (; i + 8 <= n; i += 8) {
    bool controls = false;
    length += HighCount(Word(in + i), controls);
    if (controls) length += ExtraOfControls(in + i, 8);
  }
  if (i < n) {
    const size_t rest = n - i;
    bool controls = false;
    if (n >= 8) {
      // The last eight bytes, shifted so that only those not counted yet remain.
      length += HighCount(Word(in + n - 8) >> (8 * (8 - rest)), controls);
    } else {
      char word[8] = {};
      std::memcpy(word, in + i, rest);
      length += HighCount(Word(word), controls);
    }
    if (controls) length += ExtraOfControls(in + i, rest);
  }
  return length;
}

// Writes the UTF-8 form to `out`, which has room for Utf8Length bytes, and answers the end of what
// was written.
inline char* ToUtf8(const char* in, size_t n, char* out) {
  using namespace detail;
  size_t i = 0;
  while (i < n) {
    if (n - i < 16 && CopyPlainTail(in, n, i, out)) return out + (n - i);
    // Plain bytes go as they are, up to the first one of the upper half. Whole blocks are copied
    // where the input has them left, so the output (at least as long) has the room.
    size_t block = 0;
    const size_t plain = CopyPlain(in + i, n - i, out, block);
    i += plain;
    out += plain;
    if (block != 0 && plain == block) continue;
    const unsigned char b = static_cast<unsigned char>(in[i++]);
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
    } else {
      const Utf8Of& u = kUtf8Of[b - 0x80];
      out[0] = u.bytes[0];
      out[1] = u.bytes[1];
      if (u.length == 3) out[2] = u.bytes[2];
      out += u.length;
    }
  }
  return out;
}

// Writes the Windows-1252 form of valid UTF-8 text to `out`, which has room for `n` bytes (the form
// is never longer), and answers the end of what was written, or nullptr when a character has no
// byte in that code page.
char* FromUtf8(const char* utf8, size_t n, char* out);

}  // namespace dataset::cp1252
