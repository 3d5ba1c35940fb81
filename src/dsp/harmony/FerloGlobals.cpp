/*
 * Translates between the small integer indices of the public interface and music-theory objects,
 * and wraps a music-theory chord or key behind a pointer to an implementation struct. Two fixed
 * tables define the numbering; the index functions check ranges around them or search them for the
 * reverse direction. The index constructors of Chord and Key go through those functions, so an
 * invalid index throws before an object exists. The index getters search again on every call,
 * since only the music-theory value is stored.
 */
#include "dsp/harmony/FerloGlobals.h"

#include <stdexcept>

namespace mt = velmora::MusicTheory;

namespace FerloGlobals
{
namespace
{
// Does not check its index, so callers must pass 0 to 11; anything else reads outside the table.
const mt::PitchClass& indexedPitchClass (int index) noexcept
{
    // The position in the table is the public index, so reordering entries changes the meaning of
    // every stored or passed index.
    static const mt::PitchClass table[12] { mt::PitchClass::C,      mt::PitchClass::CSharp, mt::PitchClass::D,      mt::PitchClass::DSharp,
                                            mt::PitchClass::E,      mt::PitchClass::F,      mt::PitchClass::FSharp, mt::PitchClass::G,
                                            mt::PitchClass::GSharp, mt::PitchClass::A,      mt::PitchClass::ASharp, mt::PitchClass::B };
    return table[index];
}

// The table holds pointers, so callers get a reference to the shared chord type constant itself,
// not to a copy.
const mt::ChordType& indexedChordType (int index) noexcept
{
    static const mt::ChordType* const table[12] { &mt::ChordType::none,
                                                  &mt::ChordType::major,
                                                  &mt::ChordType::minor,
                                                  &mt::ChordType::diminished,
                                                  &mt::ChordType::augmented,
                                                  &mt::ChordType::majorSeventh,
                                                  &mt::ChordType::minorSeventh,
                                                  &mt::ChordType::seventh,
                                                  &mt::ChordType::diminishedSeventh,
                                                  &mt::ChordType::halfDiminishedSeventh,
                                                  &mt::ChordType::majorSixth,
                                                  &mt::ChordType::minorSixth };
    return *table[index];
}
} // namespace

mt::PitchClass pitchClassOfIndex (int pitchClass)
{
    // -1 is let through here and must be turned into none below before the table is touched.
    if (pitchClass < -1 || pitchClass > 11)
        throw std::invalid_argument ("pitchClass");
    return pitchClass < 0 ? mt::PitchClass::none : indexedPitchClass (pitchClass);
}

int indexOfPitchClass (const mt::PitchClass& pitchClass)
{
    // None has no table entry, so it is answered before the search; otherwise it would end in the
    // throw.
    if (pitchClass == mt::PitchClass::none)
        return -1;
    // The search compares spelled pitch classes, so DSharp gives 3 while a spelling equal to no
    // entry falls through to the throw.
    for (int i = 0; i < 12; ++i)
        if (indexedPitchClass (i) == pitchClass)
            return i;
    throw std::invalid_argument ("pitchClass");
}

const mt::ChordType& chordTypeOfIndex (int chordType)
{
    if (chordType < 0 || chordType > 11)
        throw std::invalid_argument ("chordType");
    return indexedChordType (chordType);
}

int indexOfChordType (const mt::ChordType& chordType)
{
    // The no-chord type sits in the table at 0, so unlike the pitch class search this one needs no
    // special case.
    for (int i = 0; i < 12; ++i)
        if (indexedChordType (i) == chordType)
            return i;
    throw std::invalid_argument ("chordType");
}

struct Chord::Impl
{
    mt::Chord chord;
};

Chord::Chord() : impl (std::make_unique<Impl> (Impl { mt::Chord (mt::PitchClass::none, mt::ChordType::none) })) {}

Chord::Chord (int pitchClass, int chordType)
{
    // Both indices are checked before anything is built.
    const mt::PitchClass root = pitchClassOfIndex (pitchClass);
    // Evaluated after the root, so when both indices are wrong the exception names pitchClass.
    const mt::ChordType& type = chordTypeOfIndex (chordType);
    impl = std::make_unique<Impl> (Impl { mt::Chord (root, type) });
}

Chord::Chord (const mt::Chord& chord) : impl (std::make_unique<Impl> (Impl { chord })) {}

// Copies the whole Impl. Declaring the copy operations suppresses implicit moves, so std::move
// copies too and impl is never left null.
Chord::Chord (const Chord& other) : impl (std::make_unique<Impl> (*other.impl)) {}

Chord& Chord::operator= (const Chord& other)
{
    // The new Impl is complete before the old one is released, so a failed allocation leaves this
    // chord unchanged.
    if (this != &other)
        impl = std::make_unique<Impl> (*other.impl);
    return *this;
}

// Defined here because unique_ptr can delete Impl only where the struct is complete.
Chord::~Chord() = default;

int Chord::getRootIndex() const
{
    return indexOfPitchClass (impl->chord.getRoot());
}

int Chord::getTypeIndex() const
{
    return indexOfChordType (impl->chord.getType());
}

mt::PitchClass Chord::getRoot() const noexcept
{
    return impl->chord.getRoot();
}

const mt::ChordType& Chord::getType() const noexcept
{
    return impl->chord.getType();
}

// The reference points into impl and dangles once this chord is assigned to or destroyed.
const mt::Chord& Chord::getMusicTheoryChord() const noexcept
{
    return impl->chord;
}

bool Chord::operator== (const Chord& other) const noexcept
{
    return impl->chord == other.impl->chord;
}

struct Key::Impl
{
    mt::Key key;
};

Key::Key() : impl (std::make_unique<Impl> (Impl { mt::Key (mt::PitchClass::none, mt::KeyType::major) })) {}

Key::Key (int pitchClass, int keyType)
{
    const mt::PitchClass tonic = pitchClassOfIndex (pitchClass);
    // The tonic has already been checked, so a bad pitch class is reported ahead of a bad key
    // type.
    if (keyType != 0 && keyType != 1)
        throw std::invalid_argument ("keyType");
    impl = std::make_unique<Impl> (Impl { mt::Key (tonic, keyType == 0 ? mt::KeyType::major : mt::KeyType::minor) });
}

Key::Key (const Key& other) : impl (std::make_unique<Impl> (*other.impl)) {}

Key& Key::operator= (const Key& other)
{
    if (this != &other)
        impl = std::make_unique<Impl> (*other.impl);
    return *this;
}

Key::~Key() = default;

// Both constructors store none or a table entry as tonic, so a Key, unlike a Chord built from a
// music-theory chord, always has an index here.
int Key::getTonicIndex() const
{
    return indexOfPitchClass (impl->key.getTonic());
}

int Key::getTypeIndex() const
{
    if (impl->key.getType() == mt::KeyType::major)
        return 0;
    if (impl->key.getType() == mt::KeyType::minor)
        return 1;
    throw std::invalid_argument ("keyType");
}

mt::PitchClass Key::getTonic() const noexcept
{
    return impl->key.getTonic();
}

const mt::KeyType& Key::getType() const noexcept
{
    return impl->key.getType();
}

// As with the chord, the reference is valid only until this key is assigned to or destroyed.
const mt::Key& Key::getMusicTheoryKey() const noexcept
{
    return impl->key;
}
} // namespace FerloGlobals
