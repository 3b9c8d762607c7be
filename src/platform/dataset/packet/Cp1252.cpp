#include "platform/dataset/packet/Cp1252.h"

namespace dataset::cp1252 {

namespace {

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

char* FromUtf8(const char* utf8, size_t n, char* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  const unsigned char* end = p + n;
  while (p < end) {
    // Plain bytes go as they are, up to the first one of 80 or more; whole blocks are copied where
    // the input has them left (the output, `n` bytes, has the room).
    size_t block = 0;
    const size_t plain =
        detail::CopyPlain(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p), out, block);
    p += plain;
    out += plain;
    if (block != 0 && plain == block) continue;
    if (*p < 0x80) {
      *out++ = static_cast<char>(*p++);
    } else if ((*p == 0xC3 || *p == 0xC2) && end - p >= 2 && (p[1] & 0xC0) == 0x80 && (*p == 0xC3 || p[1] >= 0xA0)) {
      // A0 to FF, the accented letters among them: the code page holds them as their own number.
      *out++ = static_cast<char>(((*p & 0x03) << 6) | (p[1] & 0x3F));
      p += 2;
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
