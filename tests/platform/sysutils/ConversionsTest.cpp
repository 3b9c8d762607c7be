/*
 * Pins down how numbers and text are converted in both directions: integers, floats with a decimal
 * comma, number pictures, string formats, trimming and quoting, and the Windows-1252 code page.
 * Most tests run a table of inputs through one function. The Try forms report bad input by
 * returning false, while StrToInt, StrToFloat, FormatString and ToWin1252 throw EConvertError.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/sysutils/SysUtils.h"
#include "platform/sysutils/Win1252.h"

using namespace sysutils;

// Leading blanks are skipped but trailing ones are refused: "  42" is 42 and "42 " fails.
// Hexadecimal takes either $ or 0x, and 2147483648, one past the 32-bit maximum, fails instead of
// wrapping.
TEST(StrToInt, AcceptsWhatTheParserAccepts) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},          {"007", true, 7},        {"-12", true, -12},   {"+5", true, 5},
      {"  42", true, 42},      {"$1F", true, 31},       {"0x10", true, 16},   {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},                 {"2147483648", false, 0},
      {"", false, 0},          {"42 ", false, 0},       {"4 2", false, 0},    {"abc", false, 0},
      {"1,5", false, 0},       {"-", false, 0},         {"1.000", false, 0},
  };
  for (const auto& c : cases) {
    // No case expects -99, so a success that wrote nothing would be caught. The value after a
    // failure is not checked.
    int32_t v = -99;
    EXPECT_EQ(TryStrToInt(QString::fromUtf8(c.text), v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(StrToInt, FailureIsAConversionErrorQuotingTheText) {
  try {
    StrToInt(QStringLiteral("abc"));
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("'abc'")));
    EXPECT_EQ(e.ClassName(), QStringLiteral("EConvertError"));
  }
}

// Unlike integers, floats may have blanks on both sides. A point is refused even as a thousands
// separator, so "1.234,5" fails, and an exponent needs digits after the E.
TEST(StrToFloat, UsesTheBrazilianDecimalComma) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1234,5", true, 1234.5}, {" -7 ", true, -7},  {"0,001", true, 0.001}, {"1,5E3", true, 1500},
      {",5", true, 0.5},        {"1.234,5", false, 0}, {"1.5", false, 0},   {"", false, 0},
      {"abc", false, 0},        {"1,5E", false, 0},  {",", false, 0},
  };
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(TryStrToFloat(QString::fromUtf8(c.text), v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_THROW(StrToFloat(QStringLiteral("x")), EConvertError);
}

// Plain notation holds from 0.0001 up to below 1e15; outside that the exponent form takes over, so
// 1e14 is written out and 1e15 becomes "1E15".
TEST(FloatToStr, GeneralFormWithFifteenDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},           {1234.5, "1234,5"},       {-7, "-7"},          {0.1, "0,1"},
      {1.0 / 3, "0,333333333333333"},               {123456789012345678.0, "1,23456789012346E17"},
      {1e14, "100000000000000"},  {1e15, "1E15"},     {0.0001, "0,0001"},  {0.00001, "1E-5"},
      {2.5e-7, "2,5E-7"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), QString::fromUtf8(c.text)) << c.value;
}

// Pictures use a comma for grouping and a point for decimals, and the output swaps them. Halves
// round away from zero as the decimal reads: 2.675 gives "2,68" although its binary value lies
// slightly below. A section after the semicolon formats negatives without adding a minus.
TEST(FormatFloat, NumericPictures) {
  struct Case {
    const char* picture;
    double value;
    const char* text;
  } cases[] = {
      {"##,###,##0.00", 1234.5, "1.234,50"},
      {"##,###,##0.00", 0, "0,00"},
      {"##,###,##0.00", -7, "-7,00"},
      {"##,###,##0.00", 123456789, "123.456.789,00"},
      {"##,###,##0.00", 0.005, "0,01"},
      {"##,###,##0.00", 2.675, "2,68"},
      {"##,###,##0.00", 999.999, "1.000,00"},
      {"0.000", 1.5, "1,500"},
      {"#.##", 0.5, ",5"},
      {"#,##0", 1234567, "1.234.567"},
      {"0", 2.5, "3"},
      {"000", 7, "007"},
      {"R$ #,##0.00", 10, "R$ 10,00"},
      {"0.00;(0.00)", -3, "(3,00)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.picture), c.value), QString::fromUtf8(c.text)) << c.picture << " " << c.value;
}

TEST(FormatString, OnlyAStringArgumentFits) {
  EXPECT_EQ(FormatString(QStringLiteral("%s"), QStringLiteral("abc")), QStringLiteral("abc"));
  EXPECT_EQ(FormatString(QStringLiteral("<%s>"), QStringLiteral("x")), QStringLiteral("<x>"));
  EXPECT_EQ(FormatString(QStringLiteral("%5s"), QStringLiteral("ab")), QStringLiteral("   ab"));
  EXPECT_EQ(FormatString(QStringLiteral("100%%"), QStringLiteral("x")), QStringLiteral("100%"));
  EXPECT_THROW(FormatString(QStringLiteral("%d"), QStringLiteral("x")), EConvertError);
}

// Trimming removes control characters as well as spaces, and upper-casing changes only a to z, so
// í stays small.
TEST(Texts, TrimQuoteAndUpperCase) {
  EXPECT_EQ(Trim(QString::fromUtf8(" \t\r\nabc \x01")), QStringLiteral("abc"));
  EXPECT_EQ(TrimLeft(QStringLiteral("  a ")), QStringLiteral("a "));
  EXPECT_EQ(TrimRight(QStringLiteral("  a ")), QStringLiteral("  a"));
  EXPECT_EQ(Trim(QString::fromUtf8("\xC2\xA0x")), QString::fromUtf8("\xC2\xA0x"));  // no-break space stays
  EXPECT_EQ(QuotedStr(QStringLiteral("D'Ávila")), QStringLiteral("'D''Ávila'"));
  EXPECT_EQ(QuotedStr(QString()), QStringLiteral("''"));
  EXPECT_EQ(UpperCaseAscii(QStringLiteral("falha de vínculo")), QStringLiteral("FALHA DE VíNCULO"));
}

// The round trip includes the five byte values that Windows-1252 leaves unassigned.
TEST(Win1252, RoundTripsEveryByteAndRefusesWhatItCannotHold) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  EXPECT_EQ(ToWin1252(FromWin1252(all)), all);
  EXPECT_EQ(FromWin1252(QByteArray("\x80\xC7\xE3o")), QStringLiteral("€Ção"));
  try {
    ToWin1252(QStringLiteral("ok \u4E2D"));
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("U+4E2D"))) << e.what();
  }
  EXPECT_EQ(FirstNonWin1252(QStringLiteral("abc")), -1);
  // The result is an index in UTF-16 units; the emoji takes two, and the first is at 2.
  EXPECT_EQ(FirstNonWin1252(QStringLiteral("ab\U0001F600")), 2);
}
