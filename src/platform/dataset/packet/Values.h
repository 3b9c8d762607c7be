#pragma once
// The values of a binary data packet that need more than a copy: UTF-16 texts, BCD numbers and
// time stamps (layout in BinaryPacket.h).
#include <QByteArray>
#include <QtEndian>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/dataset/packet/Layout.h"

namespace dataset::binpacket {

// The UTF-8 length of UTF-16 text; false for text that is not UTF-16.
bool WideLength(const char* p, uint32_t n, size_t& length);
// Writes the UTF-8 form of UTF-16 text that WideLength took; answers the end of what it wrote.
char* WideToUtf8(const char* p, uint32_t n, char* out);

// A BCD value as sign, digits without leading zeros (empty for zero) and scale. Answers a problem
// or nullptr.
const char* ParseBcd(const char* p, bool& negative, QByteArray& digits, int& scale);
// The decimal text of a BCD value: "[-]int[,frac]".
QByteArray BcdText(bool negative, const QByteArray& digits, int scale);
// A BCD value in ten-thousandths, when it holds exactly.
bool BcdScaled(bool negative, const QByteArray& digits, int scale, int64_t& out);

// Currency (a count of ten-thousandths) travels as the double nearest its value. A double holds
// every value up to about 9×10¹¹ exactly; beyond that, the nearest double is written.
double CurrencyToDouble(int64_t tenThousandths);
// The Currency a double stands for: the nearest count of ten-thousandths (halves away from zero),
// within the Currency range. False for a double no writer of Currency values writes: not a number,
// infinite, or past the doubles of the range's ends.
bool CurrencyFromDouble(double value, int64_t& tenThousandths);

// A time stamp in milliseconds as our date and time.
inline double StampToDateTime(double ms) {
  const double days = std::floor(ms / kMsPerDay);
  const double time = (ms - days * kMsPerDay) / kMsPerDay;
  const double date = days - kDateDelta;
  return date < 0 ? date - time : date + time;
}

struct SqlStamp {
  int16_t year;
  uint16_t month, day, hour, minute, second;
  uint32_t msec;
};
inline SqlStamp ReadSqlStamp(const char* p) {
  return SqlStamp{qFromLittleEndian<int16_t>(p),      qFromLittleEndian<uint16_t>(p + 2),  qFromLittleEndian<uint16_t>(p + 4),
                  qFromLittleEndian<uint16_t>(p + 6), qFromLittleEndian<uint16_t>(p + 8),  qFromLittleEndian<uint16_t>(p + 10),
                  qFromLittleEndian<uint32_t>(p + 12)};
}

}  // namespace dataset::binpacket
