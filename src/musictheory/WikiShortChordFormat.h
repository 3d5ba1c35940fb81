#pragma once

#include "musictheory/WikiLongChordFormat.h"

namespace velmora::MusicTheory
{
/** The short chord-symbol format: the long one without a plain "maj" (major triad "", major sixth "6"; the
    major ninth keeps "maj9"). Stateless; [any thread]; allocates nothing. */
class WikiShortChordFormat : public WikiLongChordFormat
{
public:
    /** The one static instance. */
    static const WikiShortChordFormat& getInstance() noexcept;

    /** The long groups, with the first group removed when they are exactly [maj] or [maj] [6]. */
    TokenGroups classify (const ChordType& type) const override;
};
} // namespace velmora::MusicTheory
