#pragma once

#include <cstdint>

class FerloFrontEnd;

/** The chord recogniser's stored state: big-endian 32-bit words (floats bit for bit):
    magic 0x00726D76, format version 10402, pitch dimension P, bass dimension B, frame count N, tuning
    frequency; then N records {time, P pitch values, B bass values}; then the P pitch-axis and the B
    bass-axis frequencies. Size 24 + 4 (N (1 + P + B) + P + B) bytes. Readers do not compare the version. */
namespace FerloDataChunk
{
/** Magic word and format version written. */
inline constexpr std::uint32_t magic = 0x726D76u;
inline constexpr std::int32_t formatVersion = 10402;

/** Size in bytes of the chunk of `frontEnd`'s series. [caller's thread] */
std::int64_t getSize (const FerloFrontEnd& frontEnd) noexcept;

/** Writes the chunk (getSize bytes) to `destination`. Does not allocate. */
void write (const FerloFrontEnd& frontEnd, void* destination) noexcept;

/** Writes the chunk as write does, letting go of the memory of each series' frames once they are written
    (CTimeSeries::DiscardFramesBefore): afterwards the series keep their frame count and times, their
    values are unspecified. Does not allocate. */
void take (FerloFrontEnd& frontEnd, void* destination) noexcept;

/** Reads a chunk of `sizeInBytes` bytes into `frontEnd`: false, nothing changed and nothing allocated, when
    it is shorter than 24 bytes, the magic differs, N, P or B is negative or P or B is 0, the size does not
    equal the header's size (computed without overflow), or an axis value is not finite and above 0.
    Otherwise replaces both series, offers the tuning to the front end (ignored out of range) and returns
    true. Throws std::bad_alloc (nothing changed). Allocates. */
bool read (FerloFrontEnd& frontEnd, const void* data, unsigned sizeInBytes);
} // namespace FerloDataChunk
