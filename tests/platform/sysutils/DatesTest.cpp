/*
 * Checks dates held as a count of days, with the time of day as the fraction: encoding, printing,
 * parsing and month arithmetic. Most expected values are built with EncodeDate, so the first test
 * ties that function to known numbers.
 */
#include <gtest/gtest.h>

#include "platform/sysutils/DateUtils.h"
#include "platform/sysutils/SysUtils.h"

using namespace sysutils;

TEST(Dates, EpochAndRoundTrip) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(DateToStr(EncodeDate(2024, 2, 29)), QStringLiteral("29/02/2024"));
  EXPECT_EQ(DateToStr(EncodeDate(1, 1, 1)), QStringLiteral("01/01/0001"));
  // Adding days can pass the last year that TryEncodeDate accepts, and printing then uses five
  // digits for the year.
  EXPECT_EQ(DateToStr(EncodeDate(9999, 12, 31) + 1), QStringLiteral("01/01/10000"));
  EXPECT_EQ(FormatDate(QStringLiteral("mm/yyyy"), EncodeDate(2024, 3, 5)), QStringLiteral("03/2024"));
  EXPECT_EQ(ToQDate(FromQDate(QDate(2031, 7, 14))), QDate(2031, 7, 14));
}

// 2000 is a leap year because 400 divides it; 1900 is not.
TEST(Dates, EncodeRefusesImpossibleDates) {
  TDateTime d = 0;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, d));
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, d));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, d));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, d));
  EXPECT_FALSE(TryEncodeDate(2024, 13, 1, d));
  EXPECT_THROW(EncodeDate(2024, 4, 31), EConvertError);
}

TEST(Dates, StrToDateReadsDayMonthYear) {
  EXPECT_EQ(StrToDate(QStringLiteral("25/12/2024")), EncodeDate(2024, 12, 25));
  EXPECT_EQ(StrToDate(QStringLiteral(" 5/1/2024")), EncodeDate(2024, 1, 5));
  // A missing year means the current one.
  EXPECT_EQ(StrToDate(QStringLiteral("25/12")), EncodeDate(QDate::currentDate().year(), 12, 25));
  for (const char* bad : {"31/02/2024", "  /  /    ", "25-12-2024", "abc", "25/12/2024/1", "25/1a/2024"})
    EXPECT_THROW(StrToDate(QString::fromUtf8(bad)), EConvertError) << bad;
}

// The day is cut to the target month's last: 31 March 2024 less 13 months is 28 February 2023.
TEST(Dates, IncMonthKeepsOrCutsTheDay) {
  struct Case {
    int y, m, d, months, ey, em, ed;
  } cases[] = {
      {2024, 1, 31, 1, 2024, 2, 29},  {2023, 1, 31, 1, 2023, 2, 28},   {2024, 2, 29, 12, 2025, 2, 28},
      {2024, 12, 15, 1, 2025, 1, 15}, {2024, 1, 15, -1, 2023, 12, 15}, {2024, 3, 31, -13, 2023, 2, 28},
      {2024, 5, 10, 0, 2024, 5, 10},  {2020, 11, 30, 27, 2023, 2, 28},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IncMonth(EncodeDate(c.y, c.m, c.d), c.months), EncodeDate(c.ey, c.em, c.ed))
        << c.y << "-" << c.m << "-" << c.d << " + " << c.months;
  // The time of day stays.
  EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 1, 31) + 0.75, 1), EncodeDate(2024, 2, 29) + 0.75);
  // The result would fall in January 10000, past the last year allowed.
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}
