#pragma once
// The Brazilian locale settings that every conversion between text, numbers and dates uses.
// They are fixed here and never taken from the machine's locale.
#include <QChar>
#include <QString>

namespace sysutils {

struct TFormatSettings {
  QChar DecimalSeparator = QLatin1Char(',');
  QChar ThousandSeparator = QLatin1Char('.');
  QChar DateSeparator = QLatin1Char('/');
  // Order and widths of the short date: day/month/year, "dd/mm/yyyy".
  QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  // Two-digit years are placed within this many years of the current year.
  int TwoDigitYearCenturyWindow = 50;
};

// The settings in use (Brazilian Portuguese).
const TFormatSettings& FormatSettings();

}  // namespace sysutils
