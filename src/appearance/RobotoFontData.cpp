#include "appearance/RobotoFontData.h"

#include "kit/EmbeddedFile.h"

// The font files are assembled in from the installed font package (LIRADO_ROBOTO_DIR, set by the
// build), so no copy of them is kept in the source tree.
LIRADO_EMBED_FILE (lirado_roboto_thin, LIRADO_ROBOTO_DIR "/Roboto-Thin.ttf")
LIRADO_EMBED_FILE (lirado_roboto_light, LIRADO_ROBOTO_DIR "/Roboto-Light.ttf")
LIRADO_EMBED_FILE (lirado_roboto_regular, LIRADO_ROBOTO_DIR "/Roboto-Regular.ttf")
LIRADO_EMBED_FILE (lirado_roboto_medium, LIRADO_ROBOTO_DIR "/Roboto-Medium.ttf")
LIRADO_EMBED_FILE (lirado_roboto_bold, LIRADO_ROBOTO_DIR "/Roboto-Bold.ttf")

namespace velmora::Lirado::Appearance::RobotoFontData
{
namespace
{
FontFile makeFile (const unsigned char* begin, const unsigned char* end) noexcept
{
    return { begin, static_cast<std::size_t> (end - begin) };
}
} // namespace

FontFile thin() noexcept { return makeFile (lirado_roboto_thin_begin, lirado_roboto_thin_end); }
FontFile light() noexcept { return makeFile (lirado_roboto_light_begin, lirado_roboto_light_end); }
FontFile regular() noexcept { return makeFile (lirado_roboto_regular_begin, lirado_roboto_regular_end); }
FontFile medium() noexcept { return makeFile (lirado_roboto_medium_begin, lirado_roboto_medium_end); }
FontFile bold() noexcept { return makeFile (lirado_roboto_bold_begin, lirado_roboto_bold_end); }
} // namespace velmora::Lirado::Appearance::RobotoFontData
