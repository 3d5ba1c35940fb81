#pragma once

#include "musictheory/Scale.h"

namespace velmora::MusicTheory
{
/** A seven-note scale whose numerals have the degrees I..VII in order: the seven church modes.
    Value; [any thread]; copying allocates. */
class Mode : public Scale
{
public:
    /** Checks as `Scale` does, then throws InvalidArgumentException () unless the numerals have the degrees
        I, II, III, IV, V, VI, VII in this order. */
    Mode (std::string name, std::vector<Numeral> numerals);

    /** The seven church modes. */
    static const Mode ionian, dorian, phrygian, lydian, mixolydian, aeolian, locrian;
};
} // namespace velmora::MusicTheory
