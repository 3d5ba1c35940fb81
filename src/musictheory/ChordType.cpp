/*
 * Validates, compares and looks up chord types by their intervals. The constructor taking
 * intervals passes them through checkIntervals before storing anything; the one taking only a name
 * has nothing to check. Comparison and lookup rest on contains, so names play no part in either.
 * getAll supplies the ordered list that find scans and getChordTypesWhere filters, and
 * getChordTypes combines the category predicates into one such filter.
 */
#include "musictheory/ChordType.h"

#include "musictheory/Exceptions.h"

#include <algorithm>
#include <utility>

namespace velmora::MusicTheory
{
namespace
{
    void checkIntervals (const std::vector<Interval>& intervals)
    {
        // Checked first, so an empty or single-interval list gets this message whatever it holds.
        if (intervals.size() < 2)
            throw InvalidArgumentException ("intervals", "intervals.size() < 2");

        // The intervals that occur more than once, found by sorting once: counting each interval's
        // instances over the whole list would take a time growing with the square of its length.
        const auto keyOf = [] (const Interval& interval) { return std::pair { interval.getNumSemitones(), interval.getNumber().getValue() }; };
        std::vector<std::pair<int, int>> keys;
        keys.reserve (intervals.size());

        for (const auto& interval : intervals)
            keys.push_back (keyOf (interval));

        // Sorting puts equal keys side by side, so comparing neighbours is enough to find the
        // repeats.
        std::sort (keys.begin(), keys.end());
        std::vector<std::pair<int, int>> repeated;

        // A key is recorded once however often it occurs: for a, b, b, b the second b is stored
        // and the third is skipped. The result stays sorted, which the binary search below needs.
        for (std::size_t i = 1; i < keys.size(); ++i)
            if (keys[i] == keys[i - 1] && (repeated.empty() || repeated.back() != keys[i]))
                repeated.push_back (keys[i]);

        for (std::size_t i = 0; i < intervals.size(); ++i)
        {
            const auto& interval = intervals[i];

            // Has to come before the order check, which would also reject a repeat but with the
            // other message. It already fires at the first of the equal intervals.
            if (std::binary_search (repeated.begin(), repeated.end(), keyOf (interval)))
                throw InvalidArgumentException ("intervals", "'intervals' contains multiple instances of the same interval");

            if (interval < Interval::unison)
                throw InvalidArgumentException ("intervals", "'intervals' contains one or more intervals smaller than Interval::unison");

            // Equal semitones fail too, so an augmented fourth and a diminished fifth, both 6
            // semitones, can't stand in one type although they aren't duplicates.
            if (i > 0 && interval.getNumSemitones() <= intervals[i - 1].getNumSemitones())
                throw InvalidArgumentException ("intervals", "'intervals' should be sorted in ascending order");
        }
    }

    bool hasExactNumbers (const ChordType& type, std::initializer_list<Interval::Number> numbers) noexcept
    {
        // The callers list distinct numbers, so an equal count plus the presence of each number
        // leaves no room for an additional interval.
        if (type.getNumIntervals() != static_cast<int> (numbers.size()))
            return false;
        return std::all_of (numbers.begin(), numbers.end(), [&type] (const auto& number) { return type.containsNumber (number); });
    }

    // Decided by the count alone; which two intervals they are doesn't matter.
    bool isPowerChord (const ChordType& type) noexcept { return type.getNumIntervals() == 2; }

    // The interval beside unison and fifth may have any number except a third.
    bool isSuspended (const ChordType& type) noexcept
    {
        return type.getNumIntervals() == 3 && type.containsNumber (Interval::Number::unison)
               && type.containsNumber (Interval::Number::fifth) && ! type.containsNumber (Interval::Number::third);
    }
} // namespace

ChordType::ChordType (std::string typeName, std::vector<Interval> typeIntervals)
{
    // Must run before the moves, since it reads the list; when it throws, no object comes into
    // being.
    checkIntervals (typeIntervals);
    name = std::move (typeName);
    intervals = std::move (typeIntervals);
}

ChordType::ChordType (std::string typeName) : name (std::move (typeName)) {}

Interval ChordType::getInterval (int index) const
{
    if (index < 0 || index >= getNumIntervals())
        throw OutOfRangeException ("iIndex");
    return intervals[static_cast<std::size_t> (index)];
}

bool ChordType::contains (const Interval& interval) const noexcept
{
    return std::find (intervals.begin(), intervals.end(), interval) != intervals.end();
}

bool ChordType::containsNumber (const Interval::Number& number) const noexcept
{
    return std::any_of (intervals.begin(), intervals.end(), [&number] (const Interval& i) { return i.getNumber() == number; });
}

bool ChordType::operator== (const ChordType& other) const noexcept
{
    // With equal counts, and no repeats within a checked type, searching in one direction is
    // enough to show that both hold the same intervals.
    if (intervals.size() != other.intervals.size())
        return false;
    return std::all_of (intervals.begin(), intervals.end(), [&other] (const Interval& i) { return other.contains (i); });
}

const ChordType::List& ChordType::getAll()
{
    // The order matters to callers: find returns the first match, and the filtered lists keep this
    // sequence.
    static const List all { none,         fifth,        major,        minor,
                            diminished,   augmented,    sus2,         sus4,
                            majorSeventh, minorSeventh, seventh,      diminishedSeventh,
                            halfDiminishedSeventh,      majorSixth,   minorSixth,
                            ninth,        majorNinth,   minorNinth };
    return all;
}

const ChordType* ChordType::find (const std::vector<Interval>& wanted)
{
    for (const ChordType& type : getAll())
    {
        if (type.getNumIntervals() != static_cast<int> (wanted.size()))
            continue;
        // An empty list gets here only for a type without intervals, and all_of over nothing is
        // true, so it finds `none`.
        if (std::all_of (wanted.begin(), wanted.end(), [&type] (const Interval& i) { return type.contains (i); }))
            return &type;
    }
    return nullptr;
}

ChordType::List ChordType::getChordTypes (unsigned int categoryFlags)
{
    return getChordTypesWhere ([categoryFlags] (const ChordType& type)
    {
        // Flags add up: 36 is 4 + 32 and selects triads and seventh chords. A type matching
        // several selected categories is still listed once, because the filter asks once per type.
        return ((categoryFlags & 1u) != 0 && isMajorOrMinor (type))
               || ((categoryFlags & 2u) != 0 && isPowerChord (type))
               || ((categoryFlags & 4u) != 0 && isTriad (type))
               || ((categoryFlags & 8u) != 0 && isSuspended (type))
               || ((categoryFlags & 16u) != 0 && isSixthChord (type))
               || ((categoryFlags & 32u) != 0 && isSeventhChord (type))
               || ((categoryFlags & 64u) != 0 && isNinthChord (type));
    });
}

// The list refers to the constants that getAll lists, so no chord type is copied.
ChordType::List ChordType::getChordTypesWhere (const std::function<bool (const ChordType&)>& predicate)
{
    List result;
    for (const ChordType& type : getAll())
        if (predicate (type))
            result.push_back (type);
    return result;
}

bool ChordType::anyType (const ChordType&) noexcept { return true; }

bool ChordType::isMajorOrMinor (const ChordType& type) noexcept { return type == major || type == minor; }

bool ChordType::isTriadOrSeventh (const ChordType& type) noexcept { return isTriad (type) || isSeventhChord (type); }

bool ChordType::isTriadSixthOrSeventh (const ChordType& type) noexcept
{
    return isTriad (type) || isSixthChord (type) || isSeventhChord (type);
}

bool ChordType::isTriadSeventhOrNinth (const ChordType& type) noexcept
{
    return isTriad (type) || isSeventhChord (type) || isNinthChord (type);
}

// Only interval numbers count, so the quality of the third or fifth makes no difference.
bool ChordType::isTriad (const ChordType& type) noexcept
{
    return hasExactNumbers (type, { Interval::Number::unison, Interval::Number::third, Interval::Number::fifth });
}

bool ChordType::isSixthChord (const ChordType& type) noexcept
{
    return hasExactNumbers (type, { Interval::Number::unison, Interval::Number::third, Interval::Number::fifth, Interval::Number::sixth });
}

bool ChordType::isSeventhChord (const ChordType& type) noexcept
{
    return hasExactNumbers (type, { Interval::Number::unison, Interval::Number::third, Interval::Number::fifth, Interval::Number::seventh });
}

// The four-interval form has no seventh, which keeps it apart from isSeventhChord; with a seventh,
// the ninth makes five intervals.
bool ChordType::isNinthChord (const ChordType& type) noexcept
{
    return hasExactNumbers (type, { Interval::Number::unison, Interval::Number::third, Interval::Number::fifth, Interval::Number::ninth })
           || hasExactNumbers (type, { Interval::Number::unison, Interval::Number::third, Interval::Number::fifth,
                                       Interval::Number::seventh, Interval::Number::ninth });
}
} // namespace velmora::MusicTheory
