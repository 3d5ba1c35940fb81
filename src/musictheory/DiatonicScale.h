#pragma once

#include "musictheory/Mode.h"

#include <functional>
#include <vector>

namespace velmora::MusicTheory
{
/** A seven-note scale that a key can be built on (major, natural, harmonic and melodic minor); same rule
    as `Mode`. Value; [any thread]; copying allocates. */
class DiatonicScale : public Mode
{
public:
    /** Checks as `Mode` does. */
    DiatonicScale (std::string name, std::vector<Numeral> numerals);

    /** The four constants in the order major, minor, harmonicMinor, melodicMinor. */
    static const std::vector<std::reference_wrapper<const DiatonicScale>>& getAll();

    /** "maj", "min" (natural minor), "harmmin" and "melomin". */
    static const DiatonicScale major, minor, harmonicMinor, melodicMinor;
};
} // namespace velmora::MusicTheory
