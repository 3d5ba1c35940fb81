#pragma once

#include "musictheory/Scale.h"

namespace velmora::MusicTheory
{
/** The twelve-note scale "chromatic": I IIb II IIIb III IV IVSharp V VIb VI VIIb VII (the raised fourth, not
    the flattened fifth). Value; [any thread]; copying allocates. */
class ChromaticScale : public Scale
{
public:
    /** The chromatic scale. */
    ChromaticScale();

    /** The chromatic scale. */
    static const ChromaticScale chromatic;
};
} // namespace velmora::MusicTheory
