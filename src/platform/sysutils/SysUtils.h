#pragma once
// Text and number conversions with the Brazilian settings. Failures raise EConvertError with a
// message that quotes the offending text.
#include <QString>
#include <cstdint>

#include "platform/sysutils/Exception.h"

namespace sysutils {

// Decimal integer, optional sign, leading blanks allowed, "$" or "0x" for hexadecimal.
bool TryStrToInt(const QString& s, int32_t& value);
int32_t StrToInt(const QString& s);
bool TryStrToInt64(const QString& s, int64_t& value);
int64_t StrToInt64(const QString& s);
QString IntToStr(int64_t value);

// Decimal value with the locale's decimal separator, optional sign and exponent; blanks around
// the number are allowed, thousands separators are not.
bool TryStrToFloat(const QString& s, double& value);
double StrToFloat(const QString& s);

// General floating-point text: up to 15 significant digits, locale decimal separator, no grouping,
// scientific notation only for very large or very small values.
QString FloatToStr(double value);

// Numeric picture formatting: "0" a digit always written, "#" a digit written when significant,
// "," anywhere in the integer part asks for thousands grouping, "." the decimal point. Up to three
// sections separated by ";" (positive;negative;zero). Text in quotes is copied literally.
QString FormatFloat(const QString& picture, double value);

// The format pattern with one string argument ("%s" gives the argument itself). Any other
// specifier raises EConvertError, as a pattern that does not fit its argument does.
QString FormatString(const QString& pattern, const QString& arg);

// Removal of leading and/or trailing characters of code 32 or less.
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);

// The text enclosed in single quotes with every single quote inside doubled.
QString QuotedStr(const QString& s);

// Upper case of the ASCII letters only; every other character, accented letters included, stays.
QString UpperCaseAscii(const QString& s);

// Equality without regard to (full Unicode) letter case.
bool SameText(const QString& a, const QString& b);

}  // namespace sysutils
