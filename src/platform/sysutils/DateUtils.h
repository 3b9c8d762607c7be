#pragma once
// Dates as the platform keeps them: a double counting days since 30/12/1899, the fraction being
// the time of day. Written and read with the Brazilian short date (dd/mm/yyyy).
#include <QDate>
#include <QDateTime>
#include <QString>

#include "platform/sysutils/Exception.h"

namespace sysutils {

using TDateTime = double;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
// Raises EConvertError for a year outside 1..9999 or a day that does not exist.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// Works for any date, also past the year 9999.
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec);

TDateTime Date();  // today, time 0
TDateTime Now();

// Day, month and year in the short date order, separated by the date separator; a missing year is
// the current one, a two-digit year lies within the century window.
bool TryStrToDate(const QString& s, TDateTime& date);
TDateTime StrToDate(const QString& s);
// "dd/mm/yyyy" with the locale's date separator.
QString DateToStr(TDateTime date);
// Pattern of "dd", "mm", "yyyy" and the "/" (written as the locale's date separator).
QString FormatDate(const QString& pattern, TDateTime date);

// The date moved by a number of months, the day kept or cut to the month's last day, the time kept.
// Raises EConvertError when the result lies outside the years 1..9999.
TDateTime IncMonth(TDateTime date, int months);

TDateTime FromQDateTime(const QDateTime& dt);
TDateTime FromQDate(const QDate& d);
QDate ToQDate(TDateTime date);
QDateTime ToQDateTime(TDateTime date);

}  // namespace sysutils
