/*
 * Compares the text writer with the C and C++ libraries: numbers with printf's %g and
 * std::to_string, times with gmtime_r. A writer fills a caller's char array, and the text is read
 * back through data(). The random inputs come from fixed seeds, so a failing value turns up again
 * in the next run.
 */
#include "app/CrashTextWriter.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <limits>
#include <random>
#include <string>

using velmora::Lirado::CrashTextWriter;

namespace
{
std::string printfText (const char* format, double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), format, value);
    return text;
}

std::string writeSignificant (double value)
{
    char buffer[64];
    CrashTextWriter writer (buffer, sizeof (buffer));
    writer.significantDigits6 (value);
    return writer.data();
}

// The same time through the C library: gmtime_r of the shifted time, then the offset.
std::string referenceIsoTime (std::int64_t ms, int offsetSeconds)
{
    const std::int64_t localMs = ms + std::int64_t (offsetSeconds) * 1000;
    std::int64_t seconds = localMs / 1000;
    std::int64_t millis = localMs % 1000;

    // Division truncates towards zero, so times before 1970 need a borrow: -1 ms splits into 0 s
    // and -1 ms, and becomes -1 s and 999 ms, that is 23:59:59.999 on the last day of 1969.
    if (millis < 0)
    {
        millis += 1000;
        --seconds;
    }

    const auto secondsAsTime = static_cast<std::time_t> (seconds);
    std::tm parts {};
    gmtime_r (&secondsAsTime, &parts);
    char text[64];
    std::snprintf (text, sizeof (text), "%04d-%02d-%02dT%02d:%02d:%02d.%03d", parts.tm_year + 1900, parts.tm_mon + 1,
                   parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int> (millis));
    std::string result = text;

    if (offsetSeconds == 0)
        return result + "Z";

    // The sign is written apart from the digits, or it would be lost for offsets under an hour:
    // -1800 s gives 30 minutes and "-00:30".
    const int minutes = std::abs (offsetSeconds) / 60;
    std::snprintf (text, sizeof (text), "%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return result + text;
}
} // namespace

TEST (CrashTextWriterTest, SixSignificantDigitsMatchPrintfG)
{
    const double table[] = { 0.0, 1.0, 100.0, 12.5, 99.9999, 99.99995, 99.99994, 0.5, 0.05, 0.000123456,
                             3.14159265, 123456.7, 45.000001, 7.25e-3, 99999.95, 0.1 };

    for (double value : table)
        EXPECT_EQ (writeSignificant (value), printfText ("%g", value)) << value;

    std::mt19937 random (12);
    // Keeps the values between 0.0001 and about 794328, where %g with six digits does not switch
    // to exponent notation.
    std::uniform_real_distribution<double> exponent (-4.0, 5.9);

    for (int i = 0; i < 2000; ++i)
    {
        const double value = std::pow (10.0, exponent (random));
        ASSERT_EQ (writeSignificant (value), printfText ("%g", value)) << value;
        ASSERT_EQ (writeSignificant (-value), printfText ("%g", -value)) << -value;
    }

    // Here the writer departs from printf: values that are not finite come out as "0", which still
    // reads as a number.
    EXPECT_EQ (writeSignificant (std::numeric_limits<double>::quiet_NaN()), "0");
    EXPECT_EQ (writeSignificant (std::numeric_limits<double>::infinity()), "0");
}

TEST (CrashTextWriterTest, IsoLocalTimeMatchesTheCLibrary)
{
    // Includes half hours, three quarters of an hour and a negative offset of less than an hour.
    const int offsets[] = { 0, 3600, -5 * 3600, 5 * 3600 + 1800, -(9 * 3600 + 1800), 45 * 60, -30 * 60, 14 * 3600 };
    // Sits on calendar edges: 2000 has a leap day and 2100 has none, so one hour added to the 2100
    // entry must lead to 1 March. Time 0 with a negative offset falls into 1969.
    const std::int64_t fixedTimes[] = { 0, 951782400123 /* 2000-02-29 */, 4107542399999 /* 2100-02-28 23:59:59.999 */,
                                        1798761599500, -1, 1700000000000 };

    std::mt19937_64 random (7);
    std::uniform_int_distribution<std::int64_t> anyTime (0, 4102444800000); // 1970 ... 2100

    for (int offset : offsets)
    {
        for (auto ms : fixedTimes)
        {
            char buffer[64];
            CrashTextWriter writer (buffer, sizeof (buffer));
            writer.isoLocalTime (ms, offset);
            EXPECT_EQ (std::string (writer.data()), referenceIsoTime (ms, offset)) << ms << " " << offset;
        }

        for (int i = 0; i < 300; ++i)
        {
            const auto ms = anyTime (random);
            char buffer[64];
            CrashTextWriter writer (buffer, sizeof (buffer));
            writer.isoLocalTime (ms, offset);
            ASSERT_EQ (std::string (writer.data()), referenceIsoTime (ms, offset)) << ms << " " << offset;
        }
    }
}

TEST (CrashTextWriterTest, IntegersAndOverflow)
{
    char buffer[128];
    CrashTextWriter writer (buffer, sizeof (buffer));
    // Takes the extremes: the largest unsigned value, and the smallest signed one, whose magnitude
    // does not fit its own type.
    writer.unsignedDecimal (0).character (' ').unsignedDecimal (std::numeric_limits<std::uint64_t>::max()).character (' ')
          .signedDecimal (std::numeric_limits<std::int64_t>::min()).character (' ').hexadecimal (0xdeadbeef, 8);

    const std::string expected = "0 " + std::to_string (std::numeric_limits<std::uint64_t>::max()) + " "
                                 + std::to_string (std::numeric_limits<std::int64_t>::min()) + " 0xdeadbeef";
    EXPECT_EQ (std::string (writer.data()), expected);
    EXPECT_FALSE (writer.hasOverflowed());

    // Six bytes hold five characters and the terminator. After "abc" only the leading digits 12 of
    // 12345 fit; the text stays terminated and size() leaves the terminator out.
    char small[6];
    CrashTextWriter tooSmall (small, sizeof (small));
    tooSmall.text ("abc").unsignedDecimal (12345);
    EXPECT_TRUE (tooSmall.hasOverflowed());
    EXPECT_EQ (std::string (tooSmall.data()), "abc12");
    EXPECT_EQ (tooSmall.size(), 5u);
}
