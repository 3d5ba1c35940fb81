/*
 * Places five Roboto font files in the program's read-only data and hands each out as a start
 * pointer and a byte count. The assembler sets a begin and an end label around each file's bytes,
 * and the accessors pass both to one helper that subtracts them. Nothing is copied or allocated,
 * so callers must neither free nor write to the bytes.
 */
#include "app/Appearance/RobotoFontData.h"

// The font files are assembled in from the installed font package (LIRADO_ROBOTO_DIR, set by the
// build), so no copy of them is kept in the source tree.
#define LIRADO_EMBED_FONT(symbol, file)                                                  \
    asm (".section .rodata\n"                                                            \
         ".balign 16\n"                                                                  \
         ".global " #symbol "_begin\n" #symbol "_begin:\n"                               \
         ".incbin \"" LIRADO_ROBOTO_DIR "/" file "\"\n"                                  \
         ".global " #symbol "_end\n" #symbol "_end:\n"                                   \
         ".byte 0\n"                                                                     \
         ".previous\n");                                                                 \
    extern "C" const unsigned char symbol##_begin[];                                     \
    extern "C" const unsigned char symbol##_end[];

// Each symbol becomes two global labels, so it must be unique in the whole program; a font file
// that cannot be found stops the build at .incbin.
LIRADO_EMBED_FONT (lirado_roboto_thin, "Roboto-Thin.ttf")
LIRADO_EMBED_FONT (lirado_roboto_light, "Roboto-Light.ttf")
LIRADO_EMBED_FONT (lirado_roboto_regular, "Roboto-Regular.ttf")
LIRADO_EMBED_FONT (lirado_roboto_medium, "Roboto-Medium.ttf")
LIRADO_EMBED_FONT (lirado_roboto_bold, "Roboto-Bold.ttf")

namespace velmora::Lirado::Appearance::RobotoFontData
{
namespace
{
FontFile makeFile (const unsigned char* begin, const unsigned char* end) noexcept
{
    // The end label stands before the closing zero byte: a 1000-byte file gives 1000, not 1001.
    return { begin, static_cast<std::size_t> (end - begin) };
}
} // namespace

// Both labels must belong to the same font, begin first, or the unsigned size is wrong.
FontFile thin() noexcept { return makeFile (lirado_roboto_thin_begin, lirado_roboto_thin_end); }
FontFile light() noexcept { return makeFile (lirado_roboto_light_begin, lirado_roboto_light_end); }
FontFile regular() noexcept { return makeFile (lirado_roboto_regular_begin, lirado_roboto_regular_end); }
FontFile medium() noexcept { return makeFile (lirado_roboto_medium_begin, lirado_roboto_medium_end); }
FontFile bold() noexcept { return makeFile (lirado_roboto_bold_begin, lirado_roboto_bold_end); }
} // namespace velmora::Lirado::Appearance::RobotoFontData
