#pragma once

namespace velmora::Lirado::Appearance
{
/** One set of icons: a pointer to a constant, zero-terminated SVG document per icon name, or null
    where the set has no artwork for that name. Names that begin with a digit carry a leading
    underscore (`_1Star` is the icon "1Star"). */
struct IconSet
{
#define LIRADO_ICON(member, name, widthInPixels, heightInPixels) const char* member = nullptr;
#include "appearance/IconList.inc"
#undef LIRADO_ICON
};

/** The icons drawn for the light theme: every name has a text. [any thread, constant] */
extern const IconSet LightIcons;

/** The icons drawn for the dark theme; null for FixedXIcon, LIcon, RIcon, RMenu, RMenuAct, WarnRed and
    WarnYel. [any thread, constant] */
extern const IconSet DarkIcons;

/** The active icon set: null until `selectIconSet` has run. Views copy a pointer when they build a
    widget. [message thread] */
extern IconSet ThemeIcons;

/** Fills every slot of `ThemeIcons` from the light set, then, when `dark`, overwrites each slot that
    has dark artwork with the dark text. Called once at start-up after the settings are loaded.
    [message thread, does not allocate] */
void selectIconSet (bool dark);
} // namespace velmora::Lirado::Appearance
