/*
 * Keeps a caller's weighted chords in insertion order and looks them up by a linear search.
 * AddChord checks an entry before it touches the list, and the index getters answer a bad index
 * with the no-chord or weight 0 instead of failing.
 */
#include "dsp/harmony/FerloDictionary.h"

#include <new>
#include <stdexcept>

int FerloDictionaryIf::CreateInstance (FerloDictionaryIf*& out)
{
    out = new (std::nothrow) FerloDictionary();
    return out != nullptr ? 0 : 1;
}

FerloDictionary::FerloDictionary (FerloDictionaryIf& source)
{
    const int count = source.GetNumChords();
    entries.reserve (static_cast<size_t> (count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        entries.emplace_back (source.GetChord (i), source.GetWeight (i));
}

int FerloDictionary::AddChord (FerloGlobals::Chord chord, float weight)
{
    // Written as a negated range test so that a NaN weight is refused as well. It comes first, so
    // code 2 wins when the chord is wrong too.
    if (! (weight >= 0.f && weight <= 1.f))
        return 2;

    int rootIndex = 0, typeIndex = 0;
    try
    {
        rootIndex = chord.getRootIndex();
        typeIndex = chord.getTypeIndex();
    }
    catch (const std::invalid_argument&)
    {
        return 3; // a chord without indices cannot become a chord state
    }
    // Both signs of the no-chord must be present or both absent: root -1 with type 0 passes, root
    // -1 with type 3 does not.
    if ((rootIndex == -1) != (typeIndex == 0))
        return 3;

    for (auto& entry : entries)
        if (entry.first == chord)
        {
            // Replacing in place keeps the entry's index and the order of the list.
            entry = { std::move (chord), weight };
            return 0;
        }
    entries.emplace_back (std::move (chord), weight);
    return 0;
}

int FerloDictionary::GetNumChords()
{
    return static_cast<int> (entries.size());
}

FerloGlobals::Chord FerloDictionary::GetChord (int index)
{
    if (index < 0 || index >= GetNumChords())
        return {};
    return entries[static_cast<size_t> (index)].first;
}

float FerloDictionary::GetWeight (int index)
{
    if (index < 0 || index >= GetNumChords())
        return 0.f;
    return entries[static_cast<size_t> (index)].second;
}

bool FerloDictionary::containsNoChord() const noexcept
{
    const FerloGlobals::Chord noChord;
    for (const auto& entry : entries)
        if (entry.first == noChord)
            return true;
    return false;
}
