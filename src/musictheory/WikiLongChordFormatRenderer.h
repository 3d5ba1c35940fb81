#pragma once

#include "musictheory/ChordFormatStringRenderer.h"

namespace velmora::MusicTheory
{
/** The renderer with the standard token texts: "maj", "min", "aug", "dim", "hdim", "sus", "2", "3", "4",
    "5", "6", "7", "maj7", "9". */
class WikiLongChordFormatRenderer : public ChordFormatStringRenderer
{
public:
    /** The one instance, created on first use (thread-safe). [any thread] */
    static const WikiLongChordFormatRenderer& getInstance();

private:
    WikiLongChordFormatRenderer();
};
} // namespace velmora::MusicTheory
