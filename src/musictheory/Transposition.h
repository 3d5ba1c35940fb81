#pragma once

#include "musictheory/Interval.h"
#include "musictheory/Key.h"

namespace velmora::MusicTheory
{
/** The interval from C up to the tonic of the major key on the chroma `semitones` mod 12 (negative values
    brought into 0..11), spelled as that key spells its tonic with sharps preferred: 1 gives the minor second
    (C to Db), 6 the augmented fourth (C to F#). Used to transpose notes and chord roots by a number of
    semitones. [any thread] */
Interval getTranspositionInterval (int semitones);

/** `key` moved by `semitones`, keeping its key type. The new tonic is spelled as in the key of the same type
    at -5..+6 fifths whose tonic sounds the same (so D major + 4 gives F# major, not Gb major), else as
    transposed. A key whose tonic is `PitchClass::none` comes back unchanged. [any thread] */
Key transposeKey (const Key& key, int semitones);
} // namespace velmora::MusicTheory
