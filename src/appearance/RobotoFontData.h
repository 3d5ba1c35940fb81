#pragma once

#include <cstddef>

namespace velmora::Lirado::Appearance::RobotoFontData
{
/** One TrueType font file compiled into the program. */
struct FontFile
{
    /** The file's bytes (constant, never freed). */
    const unsigned char* data;
    /** Size of the file in bytes. */
    std::size_t sizeInBytes;
};

/** Roboto Thin, Light, Regular, Medium and Bold as TrueType files. [any thread] */
FontFile thin() noexcept;
FontFile light() noexcept;
FontFile regular() noexcept;
FontFile medium() noexcept;
FontFile bold() noexcept;
} // namespace velmora::Lirado::Appearance::RobotoFontData
