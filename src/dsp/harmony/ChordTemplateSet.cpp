/*
 * Builds the list of chord states that the decoder searches, either from the built-in chord types
 * or from a dictionary. Both builders pick a template generator, fill a local list, note where the
 * no-chord lands and then replace the old list. A state's position in the list is its number
 * everywhere in the decoder.
 */
#include "dsp/harmony/ChordTemplateSet.h"

#include "dsp/harmony/FerloDictionary.h"

#include <memory>
#include <stdexcept>

namespace mt = velmora::MusicTheory;

namespace
{
std::unique_ptr<Ferlo::ChordTemplateGenerator> makeGenerator (int kind)
{
    if (kind == ChordTemplateSet::weightedGenerator)
        return std::make_unique<Ferlo::WeightedChordTemplateGenerator>();
    return std::make_unique<Ferlo::BinaryChordTemplateGenerator>();
}
} // namespace

void ChordTemplateSet::buildForMode (int mode, int kind)
{
    const auto generator = makeGenerator (kind);
    std::vector<Ferlo::Chord> built;
    int noChord = -1;

    if (mode == 0 || mode == 1)
    {
        const auto passes = [mode] (const mt::ChordType& type) {
            return mode == 0 ? mt::ChordType::isMajorOrMinor (type) : mt::ChordType::isTriadSixthOrSeventh (type);
        };
        // Types form the outer loop and roots the inner one, so a state's number is 12 times the
        // position of its type among those accepted, plus the root: with major first and minor
        // second, A minor is 12 + 9 = 21.
        for (const mt::ChordType& type : mt::ChordType::getAll())
        {
            if (! passes (type))
                continue;
            for (int root = 0; root < 12; ++root)
                built.emplace_back (FerloGlobals::pitchClassOfIndex (root), type, *generator, 1.f);
        }
        // The size before appending is the index the no-chord is about to take, 24 in mode 0.
        noChord = static_cast<int> (built.size());
        built.emplace_back (mt::PitchClass::none, mt::ChordType::none, *generator, 1.f);
    }

    // Members change only after everything is built, so an exception on the way leaves the
    // previous states and index intact.
    states = std::move (built);
    noChordIndex = noChord;
}

void ChordTemplateSet::buildFromDictionary (FerloDictionary& dictionary, int kind)
{
    const auto generator = makeGenerator (kind);
    std::vector<Ferlo::Chord> built;
    int noChord = -1;
    const FerloGlobals::Chord noChordValue;

    for (int i = 0; i < dictionary.GetNumChords(); ++i)
    {
        const FerloGlobals::Chord chord = dictionary.GetChord (i);
        int rootIndex = 0, typeIndex = 0;
        try
        {
            rootIndex = chord.getRootIndex();
            typeIndex = chord.getTypeIndex();
        }
        catch (const std::invalid_argument&)
        {
            // A skipped entry takes no state number, so later states then sit at lower positions
            // than their dictionary entries.
            continue;
        }
        // Only the first no-chord entry is recorded. A later one still becomes a state, but the
        // decoder scores it like an ordinary chord. Without such an entry the index stays -1.
        if (chord == noChordValue && noChord < 0)
            noChord = static_cast<int> (built.size());
        built.emplace_back (FerloGlobals::pitchClassOfIndex (rootIndex), FerloGlobals::chordTypeOfIndex (typeIndex), *generator,
                            dictionary.GetWeight (i));
    }

    states = std::move (built);
    noChordIndex = noChord;
}
