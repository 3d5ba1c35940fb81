/*
 * Formats text, integers, doubles and times by hand into the caller's buffer, using only stack
 * storage. After the constructor, every append ends in bytes(), which stores the data, advances
 * the length and detects overflow; the number methods produce digits and pass them down through
 * character(), text() or zeroPadded(). Each append returns the writer, so calls chain.
 * isoLocalTime shifts the time by the offset, then splits it into a day count for civilFromDays
 * and the milliseconds left within that day.
 */
#include "app/CrashTextWriter.h"

namespace velmora::Lirado
{
namespace
{
struct CivilDate
{
    std::int64_t year;
    unsigned month; // 1...12
    unsigned day;   // 1...31
};

// Proleptic Gregorian date of a day count since 1970-01-01 (the days-from-civil inverse, worked in
// 400-year eras so that it holds for every day without tables).
CivilDate civilFromDays (std::int64_t daysSinceEpoch) noexcept
{
    // 719468 moves the origin to 0000-03-01, the start of a 400-year era of 146097 days. Years
    // counted from March have their leap day last, so no month start depends on it.
    const std::int64_t shifted = daysSinceEpoch + 719468;
    // Subtracting 146096 makes the truncating division round down for negative counts, which keeps
    // dayOfEra within 0...146096.
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const auto dayOfEra = static_cast<std::uint64_t> (shifted - era * 146097);
    const std::uint64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::uint64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<unsigned> (dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const auto month = static_cast<unsigned> (monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February close the March-based year and belong to the next calendar year:
    // 1970-01-01 has era 4 and yearOfEra 369, so 369 + 1600 + 1 gives 1970.
    const std::int64_t year = static_cast<std::int64_t> (yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return { year, month, day };
}

// Rounds towards negative infinity, where `/` truncates towards zero: -1 ms over 86400000 gives
// day -1, leaving 86399999 ms, the last millisecond of 1969-12-31.
std::int64_t floorDivide (std::int64_t numerator, std::int64_t denominator) noexcept
{
    const std::int64_t quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1 : quotient;
}
} // namespace

CrashTextWriter::CrashTextWriter (char* bufferToUse, std::size_t capacityInBytes) noexcept
    : buffer (bufferToUse), capacity (capacityInBytes)
{
    if (capacity > 0)
        buffer[0] = 0;
    else
        overflowed = true;
}

CrashTextWriter& CrashTextWriter::bytes (const char* data, std::size_t numBytes) noexcept
{
    for (std::size_t i = 0; i < numBytes; ++i)
    {
        // One byte stays reserved for the NUL, so capacity 4 takes 3 bytes. Adding to the length,
        // rather than subtracting from the capacity, keeps capacity 0 from wrapping around.
        if (length + 1 >= capacity)
        {
            overflowed = true;
            break;
        }

        buffer[length++] = data[i];
    }

    if (capacity > 0)
        buffer[length] = 0;

    return *this;
}

CrashTextWriter& CrashTextWriter::text (const char* nulTerminated) noexcept
{
    if (nulTerminated == nullptr)
        return *this;

    std::size_t numBytes = 0;
    while (nulTerminated[numBytes] != 0)
        ++numBytes;

    return bytes (nulTerminated, numBytes);
}

CrashTextWriter& CrashTextWriter::character (char c) noexcept
{
    return bytes (&c, 1);
}

CrashTextWriter& CrashTextWriter::unsignedDecimal (std::uint64_t value) noexcept
{
    // A 64-bit value has at most 20 digits. They come out lowest first and are read back in
    // reverse; the do loop gives 0 its one digit.
    char digits[24];
    int numDigits = 0;

    do
    {
        digits[numDigits++] = static_cast<char> ('0' + value % 10);
        value /= 10;
    } while (value != 0);

    while (numDigits > 0)
        character (digits[--numDigits]);

    return *this;
}

CrashTextWriter& CrashTextWriter::signedDecimal (std::int64_t value) noexcept
{
    if (value < 0)
    {
        character ('-');
        // Through unsigned arithmetic, so the most negative value needs no special case.
        return unsignedDecimal (0 - static_cast<std::uint64_t> (value));
    }

    return unsignedDecimal (static_cast<std::uint64_t> (value));
}

CrashTextWriter& CrashTextWriter::hexadecimal (std::uint64_t value, int numDigits) noexcept
{
    text ("0x");

    // Highest digit first; higher digits of the value are dropped. `numDigits` must not exceed 16,
    // since shifting by 64 bits or more is undefined.
    for (int shift = (numDigits - 1) * 4; shift >= 0; shift -= 4)
        character ("0123456789abcdef"[(value >> shift) & 0xf]);

    return *this;
}

CrashTextWriter& CrashTextWriter::zeroPadded (std::uint64_t value, int numDigits) noexcept
{
    std::uint64_t limit = 1;
    for (int i = 1; i < numDigits; ++i)
        limit *= 10;

    // Writes one zero for each missing digit: 7 in three digits meets limits 100 and 10 and
    // becomes "007". A longer value is written in full.
    for (; limit > 1 && value < limit; limit /= 10)
        character ('0');

    return unsignedDecimal (value);
}

CrashTextWriter& CrashTextWriter::significantDigits6 (double value) noexcept
{
    // Only NaN differs from itself. The 1e18 bound keeps the later conversion to a 64-bit integer
    // in range.
    if (! (value == value) || value > 1.0e18 || value < -1.0e18)
        return character ('0');

    if (value < 0)
    {
        character ('-');
        value = -value;
    }

    if (value == 0)
        return character ('0');

    constexpr int significantDigits = 6;
    constexpr int maxDecimals = 10;
    constexpr std::uint64_t sixDigitLimit = 1000000;

    int integerDigits = 1;
    for (double bound = 10.0; value >= bound && integerDigits < 300; bound *= 10.0)
        ++integerDigits;

    int leadingZeros = 0; // of a value below 1: zeros right of the point before the first digit
    if (value < 1.0)
    {
        integerDigits = 0;
        for (double bound = 0.1; value < bound && leadingZeros < maxDecimals; bound *= 0.1)
            ++leadingZeros;
    }

    // 123.456 has three integer digits and gets 3 decimals; 0.00123 has two leading zeros and gets
    // 8. From six integer digits on there are none, so whole digits are never cut.
    int decimals = significantDigits - integerDigits + leadingZeros;
    if (decimals > maxDecimals)
        decimals = maxDecimals;

    if (decimals < 0)
        decimals = 0;

    double scale = 1.0;
    std::uint64_t integerScale = 1;
    for (int i = 0; i < decimals; ++i)
    {
        scale *= 10.0;
        integerScale *= 10;
    }

    // Whole part and fraction apart: the fraction is exact, so only its scaling rounds, and a value
    // just below a rounding boundary (99.99995 is stored as 99.999949999...) stays below it.
    const auto wholePart = static_cast<std::uint64_t> (value);
    const double fractionPart = value - static_cast<double> (wholePart);
    auto scaled = wholePart * integerScale + static_cast<std::uint64_t> (fractionPart * scale + 0.5);

    // Rounding up may add a digit (99.99995 becomes 100.0000): one decimal less keeps six digits.
    if (decimals > 0 && scaled >= sixDigitLimit)
    {
        --decimals;
        scaled /= 10;
    }

    std::uint64_t divisor = 1;
    for (int i = 0; i < decimals; ++i)
        divisor *= 10;

    const std::uint64_t integerPart = scaled / divisor;
    std::uint64_t fraction = scaled % divisor;
    unsignedDecimal (integerPart);

    if (fraction == 0)
        return *this;

    int fractionDigits = decimals;
    // Ends because the fraction is not 0 here. The digit count shrinks along with it, so zeros
    // after the point survive: 1.05 has fraction 5000 in 5 digits, then 5 in 2, written as "05".
    while (fraction % 10 == 0)
    {
        fraction /= 10;
        --fractionDigits;
    }

    character ('.');
    return zeroPadded (fraction, fractionDigits);
}

CrashTextWriter& CrashTextWriter::isoLocalTime (std::int64_t millisecondsSinceEpoch, int utcOffsetInSeconds) noexcept
{
    const std::int64_t localMs = millisecondsSinceEpoch + static_cast<std::int64_t> (utcOffsetInSeconds) * 1000;
    const std::int64_t days = floorDivide (localMs, 86400000);
    const std::int64_t msOfDay = localMs - days * 86400000;
    const CivilDate date = civilFromDays (days);

    zeroPadded (static_cast<std::uint64_t> (date.year < 0 ? 0 : date.year), 4).character ('-');
    zeroPadded (date.month, 2).character ('-');
    zeroPadded (date.day, 2).character ('T');
    zeroPadded (static_cast<std::uint64_t> (msOfDay / 3600000), 2).character (':');
    zeroPadded (static_cast<std::uint64_t> (msOfDay / 60000 % 60), 2).character (':');
    zeroPadded (static_cast<std::uint64_t> (msOfDay / 1000 % 60), 2).character ('.');
    zeroPadded (static_cast<std::uint64_t> (msOfDay % 1000), 3);

    if (utcOffsetInSeconds == 0)
        return character ('Z');

    // The magnitude is split so that the sign appears once: -12600 s is 210 minutes, written
    // "-03:30". Leftover seconds are dropped.
    const int offsetMinutes = (utcOffsetInSeconds < 0 ? -utcOffsetInSeconds : utcOffsetInSeconds) / 60;
    character (utcOffsetInSeconds < 0 ? '-' : '+');
    zeroPadded (static_cast<std::uint64_t> (offsetMinutes / 60), 2).character (':');
    return zeroPadded (static_cast<std::uint64_t> (offsetMinutes % 60), 2);
}
} // namespace velmora::Lirado
