/*
 * Converts between day-count doubles and calendar fields, texts and Qt dates. DaysFromCivil and
 * CivilFromDays do the calendar arithmetic in integers counted from 01/01/1970, and their callers
 * shift the result by kUnixEpochOffset. Decoding takes the whole part as the day and the size of
 * the fraction as the time, also for negative values, so it truncates towards zero. Reading and
 * writing texts depends on the shared FormatSettings().
 */
#include "platform/sysutils/DateUtils.h"

#include <QStringList>
#include <cmath>

#include "platform/sysutils/FormatSettings.h"
#include "platform/sysutils/SysUtils.h"

namespace sysutils {

namespace {

// Days between 30/12/1899 and 01/01/1970.
constexpr int64_t kUnixEpochOffset = 25569;

// Proleptic Gregorian calendar conversions valid for every year.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March here, so the leap day comes last and January and February belong
  // to the year before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. Subtracting 399 makes the division round down for
  // negative years: year -1 gives era -1 and year 399 within it.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since 1 March, with March as month 0: for 15 May, (153 * 2 + 2) / 5 = 61, plus 15 - 1,
  // gives 75.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days since 01/01/1970
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365. Day 1460 is the leap day
  // closing year 3: (1460 - 1) / 365 = 3, where a bare division would give 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverse of the day formula in DaysFromCivil: day 75 gives 377 / 153 = 2, which is May, and 75
  // - 61 + 1 = 15.
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y += m <= 2;
}

EConvertError DateEncodeError() { return EConvertError(QStringLiteral("Argumento inválido para codificar data")); }

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  // The month is checked before DaysInMonth is asked. On false, `date` keeps its old value.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  date = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochOffset);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d = 0;
  if (!TryEncodeDate(year, month, day, d)) throw DateEncodeError();
  return d;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw EConvertError(QStringLiteral("Argumento inválido para codificar hora"));
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  int64_t y = 0;
  // Truncation matches how DecodeTime reads negative values: -1.25 is 29/12/1899 at 06:00, where
  // rounding down would give the 28th.
  CivilFromDays(static_cast<int64_t>(std::trunc(date)) - kUnixEpochOffset, y, month, day);
  year = static_cast<int>(y);
}

void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec) {
  double frac = std::fabs(time - std::trunc(time));
  int64_t ms = std::llround(frac * 86400000.0);
  // A fraction less than half a millisecond short of midnight can round up to a full day. Capping
  // it avoids hour 24, since DecodeDate does not carry into the next day.
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

TDateTime Date() { return FromQDate(QDate::currentDate()); }

TDateTime Now() { return FromQDateTime(QDateTime::currentDateTime()); }

bool TryStrToDate(const QString& s, TDateTime& date) {
  const TFormatSettings& fs = FormatSettings();
  QStringList parts = Trim(s).split(fs.DateSeparator);
  if (parts.size() < 2 || parts.size() > 3) return false;
  int values[3] = {0, 0, 0};
  int yearDigits = 4;
  for (int i = 0; i < parts.size(); ++i) {
    QString p = TrimLeft(parts[i]);
    if (i < parts.size() - 1) p = TrimRight(p);
    else p = TrimRight(p);
    // An empty part, as in "1//2024", is refused, and four digits at most keep toInt within range.
    if (p.isEmpty() || p.size() > 4) return false;
    for (QChar c : p)
      if (c.unicode() < '0' || c.unicode() > '9') return false;
    values[i] = p.toInt();
    // Leading zeros count as digits: "24" goes through the century window, while "0024" stays the
    // year 24.
    if (i == 2) yearDigits = p.size();
  }
  int day = values[0], month = values[1], year = 0;
  int currentYear = QDate::currentDate().year();
  if (parts.size() == 2) {
    year = currentYear;
  } else {
    year = values[2];
    if (yearDigits <= 2) {
      // Two-digit year: the century that puts it within the window around the current year.
      int pivot = currentYear - fs.TwoDigitYearCenturyWindow;
      // With current year 2025 and a window of 50, the pivot is 1975: "80" becomes 1980, while
      // "30" becomes 1930, lies below the pivot and moves to 2030. A window of 0 keeps the current
      // century.
      year += pivot / 100 * 100;
      if (fs.TwoDigitYearCenturyWindow > 0 && year < pivot) year += 100;
    }
  }
  return TryEncodeDate(year, month, day, date);
}

TDateTime StrToDate(const QString& s) {
  TDateTime d = 0;
  if (!TryStrToDate(s, d)) throw EConvertError(QStringLiteral("'%1' não é uma data válida").arg(s));
  return d;
}

QString FormatDate(const QString& pattern, TDateTime date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  QString out;
  // At each position the known fields are tried first and anything else is copied as it stands, so
  // a lone "yy" or "d" comes out unchanged.
  for (int i = 0; i < pattern.size();) {
    if (pattern.mid(i, 4).compare(QLatin1String("yyyy"), Qt::CaseInsensitive) == 0) {
      out += QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'));
      i += 4;
    } else if (pattern.mid(i, 2).compare(QLatin1String("dd"), Qt::CaseInsensitive) == 0) {
      out += QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0'));
      i += 2;
    } else if (pattern.mid(i, 2).compare(QLatin1String("mm"), Qt::CaseInsensitive) == 0) {
      out += QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
      i += 2;
    } else if (pattern[i] == QLatin1Char('/')) {
      out += FormatSettings().DateSeparator;
      ++i;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

QString DateToStr(TDateTime date) { return FormatDate(FormatSettings().ShortDateFormat, date); }

TDateTime IncMonth(TDateTime date, int months) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  // Division and remainder both carry the sign of `months`. January 2024 moved by -14 gives year
  // 2023 and month -1, which the correction below turns into November 2022.
  int64_t year = y + months / 12;
  int month = m + months % 12;
  if (month > 12) {
    ++year;
    month -= 12;
  } else if (month < 1) {
    --year;
    month += 12;
  }
  if (year < 1 || year > 9999) throw DateEncodeError();
  int yy = static_cast<int>(year);
  int day = std::min(d, DaysInMonth(yy, month));
  TDateTime result = EncodeDate(yy, month, day);
  double frac = date - std::trunc(date);
  // The fraction must take the sign of the new day, or the time would change when the move crosses
  // day 0: 1.25 moved back one month is -30.25, still 06:00, whereas -29.75 would read as 18:00 on
  // the next day.
  return result + (result >= 0 ? std::fabs(frac) : -std::fabs(frac));
}

TDateTime FromQDate(const QDate& d) {
  return static_cast<double>(DaysFromCivil(d.year(), d.month(), d.day()) + kUnixEpochOffset);
}

TDateTime FromQDateTime(const QDateTime& dt) {
  QTime t = dt.time();
  return FromQDate(dt.date()) + ((t.hour() * 60.0 + t.minute()) * 60.0 + t.second() + t.msec() / 1000.0) / 86400.0;
}

QDate ToQDate(TDateTime date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  return QDate(y, m, d);
}

QDateTime ToQDateTime(TDateTime date) {
  int h = 0, mi = 0, s = 0, ms = 0;
  DecodeTime(date, h, mi, s, ms);
  return QDateTime(ToQDate(date), QTime(h, mi, s, ms));
}

}  // namespace sysutils
