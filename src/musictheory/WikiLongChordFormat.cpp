/*
 * Translates the intervals of a chord type into groups of tokens, from which a chord symbol can be
 * written. It first collects facts about the chord, then tests them in a fixed order, and that
 * order is the order of the groups.
 */
#include "musictheory/WikiLongChordFormat.h"

namespace velmora::MusicTheory
{
const WikiLongChordFormat& WikiLongChordFormat::getInstance() noexcept
{
    static const WikiLongChordFormat instance;
    return instance;
}

ChordFormat::TokenGroups WikiLongChordFormat::classify (const ChordType& type) const
{
    const bool majorThird = type.contains (Interval::majorThird);
    const bool minorThird = type.contains (Interval::minorThird);
    const bool perfectFifth = type.contains (Interval::perfectFifth);
    const bool augmentedFifth = type.contains (Interval::augmentedFifth);
    const bool diminishedFifth = type.contains (Interval::diminishedFifth);
    const bool majorSixth = type.contains (Interval::majorSixth);
    const bool anySeventh = type.containsNumber (Interval::Number::seventh);
    const bool majorSeventh = type.contains (Interval::majorSeventh);
    const bool minorSeventh = type.contains (Interval::minorSeventh);
    const bool diminishedSeventh = type.contains (Interval::diminishedSeventh);
    const bool anyNinth = type.containsNumber (Interval::Number::ninth);
    const bool diminishedTriad = minorThird && diminishedFifth;

    TokenGroups groups;

    if (perfectFifth && type.getNumIntervals() == 2)
        groups.addGroup ({ five });

    // Any seventh suppresses this group: major third, perfect fifth and minor seventh give just
    // [7], and with a major seventh just [maj7].
    if (majorThird && perfectFifth && ! anySeventh)
        groups.addGroup ({ maj });

    if (minorThird && perfectFifth)
        groups.addGroup ({ min });

    if (augmentedFifth)
        groups.addGroup ({ aug });

    // hdim already implies the minor seventh, so the test for [7] below leaves it out; a
    // diminished seventh gives [dim] [7].
    if (diminishedTriad)
        groups.addGroup ({ minorSeventh ? hdim : dim });

    if (majorSixth)
        groups.addGroup ({ six });

    // A ninth replaces the seventh group: with a minor seventh the chord gets [9], with a major
    // seventh [maj 9] as one group.
    if (anyNinth)
    {
        if (majorSeventh)
            groups.addGroup ({ maj, nine });
        else
            groups.addGroup ({ nine });
    }
    else
    {
        if ((minorSeventh && ! diminishedTriad) || (diminishedTriad && diminishedSeventh))
            groups.addGroup ({ seven });

        if (majorThird && perfectFifth && majorSeventh)
            groups.addGroup ({ majSeven });
    }

    // Only a chord without any third counts as suspended. When it holds both a major second and a
    // perfect fourth, the second wins.
    if (! type.containsNumber (Interval::Number::third))
    {
        if (type.contains (Interval::majorSecond))
            groups.addGroup ({ sus, two });
        else if (type.contains (Interval::perfectFourth))
            groups.addGroup ({ sus, four });
    }

    return groups;
}
} // namespace velmora::MusicTheory
