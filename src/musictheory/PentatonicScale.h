#pragma once

#include "musictheory/Scale.h"

namespace velmora::MusicTheory
{
/** A five-note scale on the degrees I, II, III, V and VI. Value; [any thread]; copying allocates. */
class PentatonicScale : public Scale
{
public:
    /** Checks as `Scale` does, then throws InvalidArgumentException () unless the numerals have the degrees
        I, II, III, V, VI in this order. */
    PentatonicScale (std::string name, std::vector<Numeral> numerals);

    /** "pentMaj" (I II III V VI) and "pentMin" (I II IIIb V VIb). */
    static const PentatonicScale major, minor;
};
} // namespace velmora::MusicTheory
