#pragma once

#include "musictheory/DiatonicScale.h"

#include <string>
#include <utility>

namespace velmora::MusicTheory
{
/** The kind of a key: a name with the diatonic scale it uses. The system uses `major` ("maj") and `minor`
    ("min"). Value; [any thread]; copying allocates. */
class KeyType
{
public:
    /** The key type `name` on `scale`. */
    KeyType (std::string name, DiatonicScale scale) : typeName (std::move (name)), typeScale (std::move (scale)) {}

    /** The name, "maj" or "min" for the constants. */
    const std::string& getName() const noexcept { return typeName; }

    /** The scale of the key type. */
    const DiatonicScale& getScale() const noexcept { return typeScale; }

    /** Equal name (byte for byte) and equal scale. */
    bool operator== (const KeyType& other) const noexcept { return typeName == other.typeName && typeScale == other.typeScale; }

    /** ("maj", `DiatonicScale::major`) and ("min", `DiatonicScale::minor`). */
    static const KeyType major, minor;

private:
    std::string typeName;
    DiatonicScale typeScale;
};
} // namespace velmora::MusicTheory
