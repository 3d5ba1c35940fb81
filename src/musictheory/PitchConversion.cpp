#include "musictheory/PitchConversion.h"

#include "musictheory/Numeral.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora::MusicTheory
{
namespace
{
/** The twelve pitch classes from C, black keys as flats. */
PitchClass flatSpelledPitchClass (int chroma)
{
    static constexpr std::array<Numeral, 12> numerals { Numeral::I,  Numeral::IIb, Numeral::II,  Numeral::IIIb,
                                                        Numeral::III, Numeral::IV,  Numeral::Vb,  Numeral::V,
                                                        Numeral::VIb, Numeral::VI,  Numeral::VIIb, Numeral::VII };
    return PitchClass::C + numerals[static_cast<size_t> (chroma)].getInterval();
}

/** The pitch `semitonesAboveC0` semitones above C0 (>= 0). */
Pitch pitchAboveC0 (int semitonesAboveC0)
{
    return Pitch (flatSpelledPitchClass (semitonesAboveC0 % 12), semitonesAboveC0 / 12);
}
} // namespace

Pitch midiNoteNumberToPitch (int noteNumber)
{
    const auto note = std::clamp (noteNumber, 0, 127);
    return Pitch (flatSpelledPitchClass (note % 12), note / 12 - 1);
}

Pitch frequencyToPitch (Frequency frequency, Frequency tuningFrequency)
{
    auto tuningHz = tuningFrequency.getHz();
    if (! std::isfinite (tuningHz) || tuningHz <= 0.0)
        tuningHz = 440.0;

    // C0 lies 57 semitones below A4.
    const auto c0Hz = tuningHz * std::exp2 (-57.0 / 12.0);
    const auto hz = frequency.getHz();

    // Clamped before rounding: the distance of 0 Hz, a negative or a NaN frequency is not a number of
    // semitones, and converting it to int would be undefined.
    if (! std::isfinite (hz) || hz <= c0Hz)
        return pitchAboveC0 (0);

    const auto semitones = std::nearbyint (12.0 * std::log2 (hz / c0Hz));
    return pitchAboveC0 (std::max (0, static_cast<int> (semitones)));
}
} // namespace velmora::MusicTheory
