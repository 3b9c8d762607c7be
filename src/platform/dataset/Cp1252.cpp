#include "platform/dataset/Cp1252.h"

#include <QtEndian>
#include <array>
#include <cstring>

namespace dataset::cp1252 {

namespace {

// The characters of bytes 80 to 9F (the rest of the upper half is Latin-1 itself).
constexpr char32_t kUpper[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The UTF-8 bytes of every byte of the upper half.
struct Utf8Of {
  uint8_t length = 0;
  char bytes[3] = {};
};

constexpr std::array<Utf8Of, 128> MakeTable() {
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

constexpr std::array<Utf8Of, 128> kTable = MakeTable();
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Eight bytes, the first in the lowest bits (so that counting trailing zero bits finds it).
inline uint64_t Word(const char* p) { return qFromLittleEndian<uint64_t>(p); }

// One character of valid UTF-8 starting at a byte of 80 or more; `p` moves past it. Answers -1
// for a sequence cut short by the end of the text.
int32_t Decode(const unsigned char*& p, const unsigned char* end) {
  const unsigned char b = *p;
  int more = 0;
  char32_t c = 0;
  if (b >= 0xF0) {
    more = 3;
    c = b & 0x07;
  } else if (b >= 0xE0) {
    more = 2;
    c = b & 0x0F;
  } else if (b >= 0xC0) {
    more = 1;
    c = b & 0x1F;
  } else {
    ++p;  // a stray continuation byte: not text this code page can hold
    return -1;
  }
  if (end - p <= more) {
    p = end;
    return -1;
  }
  for (int i = 1; i <= more; ++i) c = (c << 6) | (p[i] & 0x3F);
  p += more + 1;
  return static_cast<int32_t>(c);
}

}  // namespace

int ByteOf(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kUpper[i] == c) return 0x80 + i;
  return -1;
}

size_t Utf8Length(const char* in, size_t n) {
  size_t length = n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = Word(in + i);
    const uint64_t high = w & kHighBits;
    if (high == 0) continue;
    // Bytes A0 to FF take two bytes in UTF-8; only 80 to 9F (bits 6 and 5 clear) need the table.
    if ((high & ~(w << 1) & ~(w << 2)) == 0) {
      length += static_cast<size_t>(((high >> 7) * 0x0101010101010101ULL) >> 56);  // the high bytes
      continue;
    }
    for (size_t k = i; k < i + 8; ++k) {
      const unsigned char b = static_cast<unsigned char>(in[k]);
      if (b >= 0x80) length += kTable[b - 0x80].length - 1;
    }
  }
  for (; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    if (b >= 0x80) length += kTable[b - 0x80].length - 1;
  }
  return length;
}

char* ToUtf8(const char* in, size_t n, char* out) {
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      const uint64_t high = Word(in + i) & kHighBits;
      // The plain bytes before the first one of the upper half go as they are.
      const size_t plain = high == 0 ? 8 : static_cast<size_t>(__builtin_ctzll(high)) / 8;
      std::memcpy(out, in + i, 8);
      out += plain;
      i += plain;
      if (plain == 8) continue;
    }
    const unsigned char b = static_cast<unsigned char>(in[i++]);
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
    } else {
      const Utf8Of& u = kTable[b - 0x80];
      out[0] = u.bytes[0];
      out[1] = u.bytes[1];
      if (u.length == 3) out[2] = u.bytes[2];
      out += u.length;
    }
  }
  return out;
}

char* FromUtf8(const char* utf8, size_t n, char* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  const unsigned char* end = p + n;
  while (p < end) {
    if (end - p >= 8) {
      const uint64_t high = Word(reinterpret_cast<const char*>(p)) & kHighBits;
      const size_t plain = high == 0 ? 8 : static_cast<size_t>(__builtin_ctzll(high)) / 8;
      std::memcpy(out, p, 8);
      out += plain;
      p += plain;
      if (plain == 8) continue;
    }
    if (*p < 0x80) {
      *out++ = static_cast<char>(*p++);
    } else {
      const int32_t c = Decode(p, end);
      const int b = c < 0 ? -1 : ByteOf(static_cast<char32_t>(c));
      if (b < 0) return nullptr;
      *out++ = static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace dataset::cp1252
