#include "platform/sysutils/SysUtils.h"

#include <QStringList>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/sysutils/FormatSettings.h"

namespace sysutils {

namespace {

bool IsBlank(QChar c) { return c.unicode() <= 32; }

int DigitValue(QChar c, int base) {
  ushort u = c.unicode();
  int v = -1;
  if (u >= '0' && u <= '9') v = u - '0';
  else if (u >= 'a' && u <= 'f') v = u - 'a' + 10;
  else if (u >= 'A' && u <= 'F') v = u - 'A' + 10;
  return v < base ? v : -1;
}

// Parses an integer the way the platform's Val does: leading blanks, sign, "$"/"0x" hexadecimal;
// nothing may follow the digits.
bool ParseInteger(const QString& s, int64_t lo, int64_t hi, int64_t& out) {
  int i = 0, n = s.size();
  while (i < n && s[i] == QLatin1Char(' ')) ++i;
  bool neg = false;
  if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
    neg = s[i] == QLatin1Char('-');
    ++i;
  }
  int base = 10;
  if (i < n && s[i] == QLatin1Char('$')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && s[i] == QLatin1Char('0') && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
    base = 16;
    i += 2;
  }
  if (i >= n) return false;
  // Accumulate as a negative number so that the minimum value fits.
  int64_t acc = 0;
  for (; i < n; ++i) {
    int d = DigitValue(s[i], base);
    if (d < 0) return false;
    if (acc < (std::numeric_limits<int64_t>::min() + d) / base) return false;
    acc = acc * base - d;
  }
  if (!neg) {
    if (acc == std::numeric_limits<int64_t>::min()) return false;
    acc = -acc;
  }
  if (acc < lo || acc > hi) return false;
  out = acc;
  return true;
}

EConvertError IntegerError(const QString& s) {
  return EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(s));
}

}  // namespace

bool TryStrToInt(const QString& s, int32_t& value) {
  int64_t v = 0;
  if (!ParseInteger(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(const QString& s) {
  int32_t v = 0;
  if (!TryStrToInt(s, v)) throw IntegerError(s);
  return v;
}

bool TryStrToInt64(const QString& s, int64_t& value) {
  return ParseInteger(s, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value);
}

int64_t StrToInt64(const QString& s) {
  int64_t v = 0;
  if (!TryStrToInt64(s, v)) throw IntegerError(s);
  return v;
}

QString IntToStr(int64_t value) { return QString::number(value); }

bool TryStrToFloat(const QString& s, double& value) {
  const QChar dec = FormatSettings().DecimalSeparator;
  int i = 0, n = s.size();
  while (i < n && IsBlank(s[i])) ++i;
  while (n > i && IsBlank(s[n - 1])) --n;
  if (i >= n) return false;
  // Build a C-locale number text and let strtod convert it exactly.
  QByteArray c;
  c.reserve(n - i);
  if (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')) c.append(static_cast<char>(s[i++].unicode()));
  int digits = 0;
  while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
    c.append(static_cast<char>(s[i++].unicode()));
    ++digits;
  }
  if (i < n && s[i] == dec) {
    c.append('.');
    ++i;
    while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
      c.append(static_cast<char>(s[i++].unicode()));
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
    c.append('e');
    ++i;
    if (i < n && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) c.append(static_cast<char>(s[i++].unicode()));
    int expDigits = 0;
    while (i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
      c.append(static_cast<char>(s[i++].unicode()));
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  char* end = nullptr;
  double v = std::strtod(c.constData(), &end);
  if (end != c.constData() + c.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

double StrToFloat(const QString& s) {
  double v = 0;
  if (!TryStrToFloat(s, v)) throw EConvertError(QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(s));
  return v;
}

namespace {

// Decimal digits of |value| rounded to `precision` significant digits: digits without leading
// zeros (empty for zero) and the decimal exponent (value = 0.d1d2... * 10^exponent).
struct DecimalDigits {
  QByteArray digits;
  int exponent = 0;
  bool negative = false;
};

DecimalDigits ToDecimal(double value, int precision) {
  DecimalDigits r;
  r.negative = std::signbit(value) && value != 0;
  if (value == 0) return r;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
  // buf: d.ddddde[+-]xx
  QByteArray s(buf);
  int e = s.indexOf('e');
  QByteArray mant = s.left(e);
  mant.remove(1, 1);  // drop the point
  r.exponent = s.mid(e + 1).toInt() + 1;
  while (mant.endsWith('0')) mant.chop(1);
  r.digits = mant;
  return r;
}

// Rounds |value| to `decimals` places after the point (half away from zero) working on its
// 15-digit decimal form (the precision of a double), so that values such as 2.675 round as they
// are written.
DecimalDigits RoundFixed(double value, int decimals) {
  DecimalDigits d = ToDecimal(value, 15);
  if (d.digits.isEmpty()) return d;
  int keep = d.exponent + decimals;  // number of digits kept
  if (keep < 0) {
    d.digits.clear();
    d.exponent = 0;
    return d;
  }
  if (keep < d.digits.size()) {
    bool up = d.digits[keep] >= '5';
    d.digits.truncate(keep);
    if (up) {
      int i = keep - 1;
      while (i >= 0 && d.digits[i] == '9') {
        d.digits[i] = '0';
        --i;
      }
      if (i < 0) {
        d.digits.prepend('1');
        d.exponent += 1;
      } else {
        d.digits[i] = static_cast<char>(d.digits[i] + 1);
      }
    }
    while (d.digits.endsWith('0')) d.digits.chop(1);
    if (d.digits.isEmpty()) d.exponent = 0;
  }
  return d;
}

}  // namespace

QString FloatToStr(double value) {
  const QChar dec = FormatSettings().DecimalSeparator;
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  DecimalDigits d = ToDecimal(value, 15);
  if (d.digits.isEmpty()) return QStringLiteral("0");
  QString out;
  if (d.negative) out += QLatin1Char('-');
  const QString digits = QString::fromLatin1(d.digits);
  if (d.exponent > 15 || d.exponent < -3) {
    // Scientific: d,dddE[-]x
    out += digits.left(1);
    if (digits.size() > 1) out += dec + digits.mid(1);
    out += QLatin1Char('E');
    int e = d.exponent - 1;
    if (e < 0) out += QLatin1Char('-');
    out += QString::number(std::abs(e));
    return out;
  }
  if (d.exponent <= 0) {
    out += QLatin1Char('0') + QString(dec) + QString(-d.exponent, QLatin1Char('0')) + digits;
  } else if (digits.size() <= d.exponent) {
    out += digits + QString(d.exponent - digits.size(), QLatin1Char('0'));
  } else {
    out += digits.left(d.exponent) + dec + digits.mid(d.exponent);
  }
  return out;
}

namespace {

// One section of a numeric picture, split into literal prefix, placeholder body and suffix.
struct Picture {
  QString prefix, suffix;
  int intZeros = 0;     // "0" placeholders before the point (minimum integer digits)
  int intHashes = 0;    // "#" placeholders before the point
  int decZeros = 0;     // "0" placeholders after the point (minimum decimals)
  int decTotal = 0;     // all placeholders after the point
  bool grouping = false;
  bool hasPoint = false;
};

Picture ParsePicture(const QString& section) {
  Picture p;
  int n = section.size();
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i) {
    QChar c = section[i];
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      int j = section.indexOf(c, i + 1);
      i = j < 0 ? n : j;
      continue;
    }
    if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',')) {
      if (first < 0) first = i;
      last = i;
    }
  }
  auto literal = [](const QString& s) {
    QString out;
    for (int i = 0; i < s.size(); ++i) {
      QChar c = s[i];
      if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        int j = s.indexOf(c, i + 1);
        if (j < 0) j = s.size();
        out += s.mid(i + 1, j - i - 1);
        i = j;
      } else {
        out += c;
      }
    }
    return out;
  };
  if (first < 0) {
    p.prefix = literal(section);
    return p;
  }
  p.prefix = literal(section.left(first));
  p.suffix = literal(section.mid(last + 1));
  bool afterPoint = false;
  bool zeroSeen = false;
  for (int i = first; i <= last; ++i) {
    QChar c = section[i];
    if (c == QLatin1Char('.')) {
      if (!afterPoint) {
        afterPoint = true;
        p.hasPoint = true;
      }
    } else if (c == QLatin1Char(',')) {
      if (!afterPoint) p.grouping = true;
    } else if (c == QLatin1Char('0')) {
      if (afterPoint) {
        p.decTotal++;
        p.decZeros = p.decTotal;
      } else {
        // Every placeholder from the first "0" on is a digit always written.
        zeroSeen = true;
        p.intZeros++;
      }
    } else if (c == QLatin1Char('#')) {
      if (afterPoint) p.decTotal++;
      else if (zeroSeen) p.intZeros++;
      else p.intHashes++;
    }
  }
  return p;
}

}  // namespace

QString FormatFloat(const QString& picture, double value) {
  const TFormatSettings& fs = FormatSettings();
  QStringList sections;
  {
    // Split at ";" outside quotes.
    QString cur;
    QChar quote;
    for (QChar c : picture) {
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
        cur += c;
      } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
        quote = c;
        cur += c;
      } else if (c == QLatin1Char(';')) {
        sections << cur;
        cur.clear();
      } else {
        cur += c;
      }
    }
    sections << cur;
  }
  QString section = sections.value(0);
  bool useNegSection = value < 0 && sections.size() >= 2 && !sections[1].isEmpty();
  if (useNegSection) section = sections[1];
  if (picture.isEmpty()) return FloatToStr(value);

  Picture p = ParsePicture(section);
  DecimalDigits d = RoundFixed(value, p.decTotal);
  if (d.digits.isEmpty() && sections.size() >= 3 && !sections[2].isEmpty()) {
    p = ParsePicture(sections[2]);
    d = RoundFixed(0, p.decTotal);
    useNegSection = true;  // a zero section never shows a sign
  }
  // Integer and fraction digits of the rounded value.
  QString intDigits, fracDigits;
  QString all = QString::fromLatin1(d.digits);
  if (!all.isEmpty()) {
    if (d.exponent > 0) {
      intDigits = all.left(d.exponent);
      if (intDigits.size() < d.exponent) intDigits += QString(d.exponent - intDigits.size(), QLatin1Char('0'));
      fracDigits = all.mid(d.exponent);
    } else {
      fracDigits = QString(-d.exponent, QLatin1Char('0')) + all;
    }
  }
  while (intDigits.size() < p.intZeros) intDigits.prepend(QLatin1Char('0'));
  while (fracDigits.size() < p.decZeros) fracDigits += QLatin1Char('0');
  while (fracDigits.size() > p.decZeros && fracDigits.endsWith(QLatin1Char('0'))) fracDigits.chop(1);
  if (p.grouping && intDigits.size() > 3) {
    QString g;
    int count = 0;
    for (int i = intDigits.size() - 1; i >= 0; --i) {
      g.prepend(intDigits[i]);
      if (++count % 3 == 0 && i > 0) g.prepend(fs.ThousandSeparator);
    }
    intDigits = g;
  }
  QString body = intDigits;
  if (!fracDigits.isEmpty()) body += fs.DecimalSeparator + fracDigits;
  bool negative = d.negative && !d.digits.isEmpty() && !useNegSection;
  return p.prefix + (negative ? QStringLiteral("-") : QString()) + body + p.suffix;
}

QString FormatString(const QString& pattern, const QString& arg) {
  QString out;
  bool used = false;
  for (int i = 0; i < pattern.size(); ++i) {
    QChar c = pattern[i];
    if (c != QLatin1Char('%')) {
      out += c;
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
      continue;
    }
    // Optional "-", width and precision before the type letter.
    int j = i + 1;
    bool left = false;
    if (j < pattern.size() && pattern[j] == QLatin1Char('-')) {
      left = true;
      ++j;
    }
    int width = 0;
    while (j < pattern.size() && pattern[j].isDigit()) width = width * 10 + pattern[j++].digitValue();
    int prec = -1;
    if (j < pattern.size() && pattern[j] == QLatin1Char('.')) {
      prec = 0;
      ++j;
      while (j < pattern.size() && pattern[j].isDigit()) prec = prec * 10 + pattern[j++].digitValue();
    }
    QChar type = j < pattern.size() ? pattern[j].toLower() : QChar();
    if (type != QLatin1Char('s') || used) {
      throw EConvertError(QStringLiteral("Formato '%1' inválido ou incompatível com o argumento").arg(pattern));
    }
    used = true;
    QString v = prec >= 0 ? arg.left(prec) : arg;
    if (v.size() < width) v = left ? v.leftJustified(width) : v.rightJustified(width);
    out += v;
    i = j;
  }
  return out;
}

QString Trim(const QString& s) {
  int a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.mid(a, b - a);
}

QString TrimLeft(const QString& s) {
  int a = 0;
  while (a < s.size() && IsBlank(s[a])) ++a;
  return s.mid(a);
}

QString TrimRight(const QString& s) {
  int b = s.size();
  while (b > 0 && IsBlank(s[b - 1])) --b;
  return s.left(b);
}

QString QuotedStr(const QString& s) {
  QString out;
  out.reserve(s.size() + 2);
  out += QLatin1Char('\'');
  for (QChar c : s) {
    out += c;
    if (c == QLatin1Char('\'')) out += c;
  }
  out += QLatin1Char('\'');
  return out;
}

QString UpperCaseAscii(const QString& s) {
  QString out = s;
  for (QChar& c : out) {
    if (c.unicode() >= 'a' && c.unicode() <= 'z') c = QChar(c.unicode() - 32);
  }
  return out;
}

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace sysutils
