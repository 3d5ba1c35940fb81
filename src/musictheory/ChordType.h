#pragma once

#include "musictheory/Interval.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora::MusicTheory
{
/** A chord type: a name with the intervals above the root, strictly ascending by semitones. Types compare by
    their intervals, never by their names. The system knows the 18 constants below (the no-chord type "N" has
    no intervals). Plain value; [any thread]; copying allocates. */
class ChordType
{
public:
    /** A list of references to chord-type constants. */
    using List = std::vector<std::reference_wrapper<const ChordType>>;

    /** A type named `name` with `intervals`, which are checked in this order: at least two intervals
        ("intervals.size() < 2"); then for each interval in turn: no duplicate ("'intervals' contains multiple
        instances of the same interval"), none below the unison ("'intervals' contains one or more intervals
        smaller than Interval::unison"), semitones above the previous one's ("'intervals' should be sorted in
        ascending order"). Each failure throws InvalidArgumentException ("intervals") with that detail. */
    ChordType (std::string name, std::vector<Interval> intervals);

    /** A type without intervals and without checks (the no-chord type "N"). */
    explicit ChordType (std::string name);

    /** The type's name, such as "maj" or "min7". */
    const std::string& getName() const noexcept { return name; }

    /** The intervals above the root, the unison included. */
    const std::vector<Interval>& getIntervals() const noexcept { return intervals; }

    /** The number of intervals (the root's unison counts). */
    int getNumIntervals() const noexcept { return static_cast<int> (intervals.size()); }

    /** The interval at `index`; throws OutOfRangeException ("iIndex") outside 0..count-1. */
    Interval getInterval (int index) const;

    /** Whether some interval equals `interval` (number and semitones). */
    bool contains (const Interval& interval) const noexcept;

    /** Whether some interval has the number `number`. */
    bool containsNumber (const Interval::Number& number) const noexcept;

    /** Same number of intervals and each interval of the one found among the other's; names are ignored. */
    bool operator== (const ChordType& other) const noexcept;

    /** The 18 constants in the order none, fifth, major ... minorNinth. */
    static const List& getAll();

    /** The first type of `getAll` with as many intervals as given, each given one a member of it; the empty
        list finds "N". nullptr when there is none. */
    static const ChordType* find (const std::vector<Interval>& intervals);

    /** The types of `getAll`, in order, that belong to at least one category selected in `categoryFlags`:
        1 major or minor, 2 two intervals ("5"), 4 triad, 8 suspended, 16 sixth chord, 32 seventh chord,
        64 ninth chord. 124 selects every type but "N" and "5", 127 every type but "N". */
    static List getChordTypes (unsigned int categoryFlags);

    /** The types of `getAll`, in order, for which `predicate` holds. */
    static List getChordTypesWhere (const std::function<bool (const ChordType&)>& predicate);

    /** Every type (a predicate for `getChordTypesWhere`, as are the four below). */
    static bool anyType (const ChordType& type) noexcept;
    /** Equal to `major` or `minor` (category 1). */
    static bool isMajorOrMinor (const ChordType& type) noexcept;
    /** A triad or a seventh chord (categories 4 and 32). */
    static bool isTriadOrSeventh (const ChordType& type) noexcept;
    /** A triad, sixth or seventh chord (categories 4, 16 and 32). */
    static bool isTriadSixthOrSeventh (const ChordType& type) noexcept;
    /** A triad, seventh or ninth chord (categories 4, 32 and 64). */
    static bool isTriadSeventhOrNinth (const ChordType& type) noexcept;

    /** Exactly three intervals with the numbers unison, third and fifth. */
    static bool isTriad (const ChordType& type) noexcept;
    /** Exactly four intervals with the numbers unison, third, fifth and sixth. */
    static bool isSixthChord (const ChordType& type) noexcept;
    /** Exactly four intervals with the numbers unison, third, fifth and seventh. */
    static bool isSeventhChord (const ChordType& type) noexcept;
    /** Four intervals with unison, third, fifth and ninth, or five with unison, third, fifth, seventh, ninth. */
    static bool isNinthChord (const ChordType& type) noexcept;

    /** The 18 chord types of the system, in the order of `getAll`. */
    static const ChordType none, fifth, major, minor, diminished, augmented, sus2, sus4, majorSeventh, minorSeventh,
        seventh, diminishedSeventh, halfDiminishedSeventh, majorSixth, minorSixth, ninth, majorNinth, minorNinth;

private:
    std::string name;
    std::vector<Interval> intervals;
};
} // namespace velmora::MusicTheory
