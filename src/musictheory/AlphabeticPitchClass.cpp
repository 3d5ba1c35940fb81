/*
 * Answers name and semitone queries for a letter from one table, and steps between letters by
 * wrapping the staff position.
 */
#include "musictheory/AlphabeticPitchClass.h"

#include "musictheory/Wrapping.h"

#include <array>

namespace velmora::MusicTheory
{
namespace
{
    struct LetterInfo
    {
        const char* name;
        int naturalSemitone;
    };

    // Indexed by staff position + 1.
    constexpr std::array<LetterInfo, 8> letterTable { { { "none", -1 },
                                                        { "C", 0 },
                                                        { "D", 2 },
                                                        { "E", 4 },
                                                        { "F", 5 },
                                                        { "G", 7 },
                                                        { "A", 9 },
                                                        { "B", 11 } } };

    const LetterInfo& getInfo (int staffPosition)
    {
        if (staffPosition < -1 || staffPosition > 6)
            throw InternalErrorException();
        // The none row comes first, which shifts the letters by one: G, position 4, reads row 5.
        return letterTable[static_cast<std::size_t> (staffPosition + 1)];
    }
} // namespace

std::string AlphabeticPitchClass::getName() const { return getInfo (position).name; }

int AlphabeticPitchClass::getNaturalSemitone() const { return getInfo (position).naturalSemitone; }

AlphabeticPitchClass AlphabeticPitchClass::operator+ (int steps) const
{
    // None sits at -1, outside the cycle of letters; without this check none + 1 would come out as
    // C.
    if (position == -1)
        throw InvalidOperationException ("Operation is not defined on AlphabeticPitchClass::none.");
    // A + 4 is 5 + 4 = 9, which wraps to 2, E.
    return AlphabeticPitchClass (wrapInto (position + steps, 0, 6));
}

const std::vector<std::reference_wrapper<const AlphabeticPitchClass>>& AlphabeticPitchClass::getAll()
{
    // Holds references to the constants, not copies; built once, on the first call.
    static const std::vector<std::reference_wrapper<const AlphabeticPitchClass>> all { none, C, D, E, F, G, A, B };
    return all;
}
} // namespace velmora::MusicTheory
