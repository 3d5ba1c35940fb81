#pragma once

#include "musictheory/Frequency.h"
#include "musictheory/Pitch.h"

namespace velmora::MusicTheory
{
/** The pitch of MIDI note `noteNumber` (0..127), black keys spelled as flats: 0 is C-1, 60 C4, 61 Db4,
    69 A4. Numbers outside 0..127 are clamped into it. [any thread; allocates nothing] */
Pitch midiNoteNumberToPitch (int noteNumber);

/** The equal-tempered pitch nearest to `frequency` where A4 sounds at `tuningFrequency` (halves round to
    the even neighbour), black keys spelled as flats. Anything at or below C0, and a frequency that is
    not finite, gives C0; a tuning that is not a positive finite frequency counts as 440 Hz.
    [any thread; allocates nothing] */
Pitch frequencyToPitch (Frequency frequency, Frequency tuningFrequency);
} // namespace velmora::MusicTheory
