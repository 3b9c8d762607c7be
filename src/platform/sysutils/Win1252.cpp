#include "platform/sysutils/Win1252.h"

#include "platform/sysutils/Exception.h"

namespace sysutils {

namespace {

// Code points of the bytes 0x80..0x9F.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int ByteOf(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == u) return 0x80 + i;
  return -1;
}

}  // namespace

QString FromWin1252(const char* data, int size) {
  QString out(size, Qt::Uninitialized);
  QChar* p = out.data();
  for (int i = 0; i < size; ++i) {
    auto b = static_cast<unsigned char>(data[i]);
    p[i] = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
  }
  return out;
}

int FirstNonWin1252(const QString& text) {
  for (int i = 0; i < text.size(); ++i)
    if (ByteOf(text[i].unicode()) < 0) return i;
  return -1;
}

QByteArray ToWin1252(const QString& text) {
  QByteArray out(text.size(), Qt::Uninitialized);
  for (int i = 0; i < text.size(); ++i) {
    int b = ByteOf(text[i].unicode());
    if (b < 0) {
      char32_t cp = text[i].unicode();
      QString ch = text.mid(i, 1);
      if (text[i].isHighSurrogate() && i + 1 < text.size()) {
        cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
        ch = text.mid(i, 2);
      }
      throw EConvertError(QStringLiteral("O caractere '%1' (U+%2) não pode ser gravado no conjunto de caracteres WIN1252")
                              .arg(ch, QString::number(uint(cp), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
    }
    out[i] = static_cast<char>(b);
  }
  return out;
}

}  // namespace sysutils
