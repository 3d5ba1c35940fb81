#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::Lirado
{
/** Appends text and numbers to a fixed buffer the caller owns, without allocating, locking or calling
    the C library's formatting functions, so a fatal-signal handler can compose its reports.

    The buffer always stays NUL-terminated. Text that does not fit is cut off and remembered (see
    hasOverflowed). Async-signal-safe; one writer per buffer. */
class CrashTextWriter
{
public:
    /** Writes into `buffer`, which holds `capacityInBytes` bytes including the terminating NUL. */
    CrashTextWriter (char* buffer, std::size_t capacityInBytes) noexcept;

    /** Appends a NUL-terminated text (a null pointer appends nothing). */
    CrashTextWriter& text (const char* nulTerminated) noexcept;

    /** Appends `numBytes` bytes as they are (they may contain NULs, which separate arguments). */
    CrashTextWriter& bytes (const char* data, std::size_t numBytes) noexcept;

    /** Appends one byte. */
    CrashTextWriter& character (char c) noexcept;

    /** Appends an unsigned decimal integer. */
    CrashTextWriter& unsignedDecimal (std::uint64_t value) noexcept;

    /** Appends a signed decimal integer. */
    CrashTextWriter& signedDecimal (std::int64_t value) noexcept;

    /** Appends "0x" and `numDigits` lower-case hexadecimal digits of `value` (16 for a full 64-bit word). */
    CrashTextWriter& hexadecimal (std::uint64_t value, int numDigits = 16) noexcept;

    /** Appends a number with six significant digits and no trailing zeros (as printf's "%g" does for
        numbers from 1e-4 to below 1e6; outside that range it stays in fixed notation, with at most ten
        decimal places). Not-a-number, infinities and magnitudes beyond 1e18 give "0". */
    CrashTextWriter& significantDigits6 (double value) noexcept;

    /** Appends an ISO 8601 local time with separators and milliseconds and the offset from UTC, such
        as "2026-03-01T14:05:09.042+01:00" ("Z" for offset 0).
        @param millisecondsSinceEpoch   UTC time in milliseconds since 1970-01-01
        @param utcOffsetInSeconds       local time minus UTC, in seconds */
    CrashTextWriter& isoLocalTime (std::int64_t millisecondsSinceEpoch, int utcOffsetInSeconds) noexcept;

    /** The text written so far (NUL-terminated). */
    const char* data() const noexcept { return buffer; }

    /** Number of bytes written, without the terminating NUL. */
    std::size_t size() const noexcept { return length; }

    /** True once some text did not fit. */
    bool hasOverflowed() const noexcept { return overflowed; }

private:
    CrashTextWriter& zeroPadded (std::uint64_t value, int numDigits) noexcept;

    char* buffer;
    std::size_t capacity;
    std::size_t length = 0;
    bool overflowed = false;
};
} // namespace velmora::Lirado
