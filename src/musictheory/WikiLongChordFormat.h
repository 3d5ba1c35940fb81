#pragma once

#include "musictheory/ChordFormat.h"

namespace velmora::MusicTheory
{
/** The long chord-symbol format: "maj", "min7", "dim7", "hdim", "maj6", "maj9" ... (every group written).
    Stateless; [any thread]; allocates nothing. */
class WikiLongChordFormat : public ChordFormat
{
public:
    /** The one static instance. */
    static const WikiLongChordFormat& getInstance() noexcept;

    /** The groups of the long format (fifth, third quality, augmented, diminished, sixth, seventh or ninth,
        suspension), at most two. */
    TokenGroups classify (const ChordType& type) const override;
};
} // namespace velmora::MusicTheory
