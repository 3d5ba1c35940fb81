/*
 * Switches the active icon table by copying pointers, so the SVG texts themselves are not
 * duplicated.
 */
#include "appearance/Icons.h"

namespace velmora::Lirado::Appearance
{
IconSet ThemeIcons;

void selectIconSet (bool dark)
{
// Filling from the light set first leaves icons without dark artwork a usable text.
#define LIRADO_ICON(member, name, widthInPixels, heightInPixels) ThemeIcons.member = LightIcons.member;
#include "appearance/IconList.inc"
#undef LIRADO_ICON

    if (! dark)
        return;

#define LIRADO_ICON(member, name, widthInPixels, heightInPixels) \
    if (DarkIcons.member != nullptr)                             \
        ThemeIcons.member = DarkIcons.member;
#include "appearance/IconList.inc"
#undef LIRADO_ICON
}
} // namespace velmora::Lirado::Appearance
