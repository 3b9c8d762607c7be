/*
 * Converts between bytes and Base64 text, decoding by a lookup table built at compile time and
 * encoding through Qt. DecodeBase64 collects its bytes in a local buffer and assigns `out` only
 * after the last group passed.
 */
#include "platform/sysutils/Base64.h"

#include <array>

namespace sysutils {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each byte in the alphabet, -1 for bytes outside it.
constexpr std::array<signed char, 256> MakeTable() {
  std::array<signed char, 256> t{};
  // Zero is the value of 'A', so bytes outside the alphabet need -1 as their mark.
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return t;
}
constexpr auto kValues = MakeTable();

}  // namespace

// `text` and `out` must be different objects, because `out` is cleared before `text` is read. An
// empty text decodes to no bytes and counts as well-formed.
bool DecodeBase64(const QByteArray& text, QByteArray& out) {
  out.clear();
  const qsizetype n = text.size();
  if (n % 4 != 0) return false;
  QByteArray result;
  result.reserve(n / 4 * 3);
  for (qsizetype i = 0; i < n; i += 4) {
    const bool last = i + 4 == n;
    int values[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=') {
        // Padding only in the last group, only in its last two places, and never followed by data.
        if (!last || k < 2) return false;
        ++padding;
        values[k] = 0;
        continue;
      }
      if (padding > 0) return false;
      values[k] = kValues[static_cast<unsigned char>(c)];
      if (values[k] < 0) return false;
    }
    // Four 6-bit values form 24 bits, the first on top: "TWFu" gives 19, 22, 5, 46, that is
    // 0x4D616E, or "Man". "TQ==" gives 0x4D0000, and its two paddings leave only the first byte.
    const quint32 group =
        (quint32(values[0]) << 18) | (quint32(values[1]) << 12) | (quint32(values[2]) << 6) | quint32(values[3]);
    result.append(static_cast<char>(group >> 16));
    if (padding < 2) result.append(static_cast<char>((group >> 8) & 0xFF));
    if (padding < 1) result.append(static_cast<char>(group & 0xFF));
  }
  out = result;
  return true;
}

QByteArray EncodeBase64(const QByteArray& bytes) { return bytes.toBase64(QByteArray::Base64Encoding); }

}  // namespace sysutils
