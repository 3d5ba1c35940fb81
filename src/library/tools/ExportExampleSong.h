#pragma once

#include "model/File.h"

namespace velmora::Lirado
{
/** Fills `document` with the short song that shows what the exports write: five bars of 4/4 at
    96 bpm (20 quarter-note beats 0.625 s apart, the last being beat 4 of bar 5, held as the beat list
    holds beats: 39 eighth-note beats 0.3125 s apart), 12.84634 s
    long, in A minor, titled "Song Title" by "Artist Name", with the sections Intro at 0 s and Verse
    at 5 s and the chords Am 0 s, F 1.25 s, Dm 2.5 s, G 4.0625 s, Am 5 s, Am 7.5 s and E7 10 s. With
    `withNotes` it also holds note 60 from 0.625 s for 0.625 s and a muted note 64 from 1.25 s. The
    loop (`zoomBounds`) covers bars 2 and 3 (2.5 s to 7.5 s). The grids are computed before it returns
    and the document is marked opened. Writes outside the undo history only where the document does.
    [message thread; allocates] */
void fillExportExampleSong (Model::File& document, bool withNotes);
} // namespace velmora::Lirado
