#include "platform/dataset/packet/Values.h"

#include <algorithm>
#include <limits>

namespace dataset::binpacket {


// The UTF-8 length of UTF-16 text; false for text that is not UTF-16.
bool WideLength(const char* p, uint32_t n, size_t& length) {
  if (n % 2 != 0) return false;
  length = 0;
  for (uint32_t i = 0; i < n; i += 2) {
    const char16_t u = qFromLittleEndian<char16_t>(p + i);
    if (u < 0x80) length += 1;
    else if (u < 0x800) length += 2;
    else if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 4 > n) return false;
      const char16_t low = qFromLittleEndian<char16_t>(p + i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      length += 4;
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    } else {
      length += 3;
    }
  }
  return true;
}

char* WideToUtf8(const char* p, uint32_t n, char* out) {
  for (uint32_t i = 0; i < n; i += 2) {
    char32_t c = qFromLittleEndian<char16_t>(p + i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (qFromLittleEndian<char16_t>(p + i + 2) - 0xDC00);
      i += 2;
    }
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (c >> 12));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (c >> 18));
      *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A BCD value as sign, digits without leading zeros (empty for zero) and scale. Answers a problem
// or nullptr.
const char* ParseBcd(const char* p, bool& negative, QByteArray& digits, int& scale) {
  const uint8_t precision = static_cast<uint8_t>(p[0]);
  const uint8_t signScale = static_cast<uint8_t>(p[1]);
  if (signScale & kBcdSpecial) return "valor decimal especial";
  scale = signScale & kBcdScaleMask;
  if (precision == 0 || precision > kBcdDigits) return "precisão decimal inválida";
  if (scale > precision) return "casas decimais além da precisão";
  negative = (signScale & kBcdNegative) != 0;
  digits.clear();
  for (int i = 0; i < kBcdDigits; ++i) {
    const uint8_t b = static_cast<uint8_t>(p[2 + i / 2]);
    const int d = i % 2 == 0 ? b >> 4 : b & 0x0F;
    if (d > 9) return "dígito decimal inválido";
    if (i >= precision) {
      if (d != 0) return "dígitos além da precisão";
      continue;
    }
    if (digits.isEmpty() && d == 0 && i < precision - scale) continue;  // leading zero of the integer part
    digits.append(static_cast<char>('0' + d));
  }
  if (digits.count('0') == digits.size()) negative = false;
  return nullptr;
}

// The decimal text of a BCD value: "[-]int[,frac]".
QByteArray BcdText(bool negative, const QByteArray& digits, int scale) {
  QByteArray text;
  if (negative) text.append('-');
  const qsizetype intDigits = digits.size() - scale;
  if (intDigits <= 0) text.append('0');
  else text.append(digits.constData(), intDigits);
  if (scale > 0) {
    text.append(',');
    if (intDigits < 0) text.append(QByteArray(-intDigits, '0'));
    text.append(digits.constData() + std::max<qsizetype>(intDigits, 0), std::min<qsizetype>(digits.size(), scale));
  }
  return text;
}

__extension__ typedef unsigned __int128 Wide;

// A BCD value in ten-thousandths, when it holds exactly.
bool BcdScaled(bool negative, const QByteArray& digits, int scale, int64_t& out) {
  Wide value = 0;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    const int fromEnd = static_cast<int>(digits.size() - 1 - i);  // position of the digit
    if (fromEnd < scale - 4) {
      if (digits[i] != '0') return false;  // a fifth decimal that is not zero
      continue;
    }
    value = value * 10 + static_cast<unsigned>(digits[i] - '0');
    if (value > (Wide{1} << 64)) return false;
  }
  for (int s = scale; s < 4; ++s) value *= 10;
  const Wide limit = (Wide{1} << 63) - (negative ? 0 : 1);
  if (value > limit) return false;
  out = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(value)) : static_cast<int64_t>(value);
  return true;
}

double CurrencyToDouble(int64_t tenThousandths) {
  constexpr int64_t kExact = int64_t{1} << 53;
  // Both numbers exact: the division rounds once, to the nearest double.
  if (tenThousandths > -kExact && tenThousandths < kExact) return static_cast<double>(tenThousandths) / 10000.0;
  // Beyond 2^53 the count is no double, but its whole part is; the rounding of the fraction alone
  // is far too small to move the sum across the middle between two doubles (a double over 2^39
  // steps by 2^-13 at least, and no fraction of ten-thousandths lies within 10^-7 of such a middle
  // without lying on it, where the fraction is exact).
  return static_cast<double>(tenThousandths / 10000) + static_cast<double>(tenThousandths % 10000) / 10000.0;
}

bool CurrencyFromDouble(double value, int64_t& tenThousandths) {
  static const double lowest = CurrencyToDouble(std::numeric_limits<int64_t>::min());
  static const double highest = CurrencyToDouble(std::numeric_limits<int64_t>::max());
  if (!(value >= lowest && value <= highest)) return false;  // not a number fails here too
  // value = mantissa × 2^exponent with a whole mantissa of 53 bits at most, so value × 10000 is
  // exact in 128 bits and rounds once. The doubles of the ends stand for the ends.
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);
  const Wide mantissa = static_cast<Wide>(static_cast<int64_t>(std::ldexp(std::fabs(fraction), 53)));
  exponent -= 53;
  Wide scaled = mantissa * 10000;
  if (exponent >= 0) {
    scaled <<= exponent;  // not for a double within the range, which stays below 2^50
  } else {
    const int shift = -exponent;
    scaled = shift >= 100 ? 0 : (scaled + (Wide{1} << (shift - 1))) >> shift;
  }
  const bool negative = value < 0;
  const Wide limit = negative ? Wide{1} << 63 : (Wide{1} << 63) - 1;
  if (scaled > limit) scaled = limit;
  tenThousandths = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(scaled)) : static_cast<int64_t>(scaled);
  return true;
}

}  // namespace dataset::binpacket
