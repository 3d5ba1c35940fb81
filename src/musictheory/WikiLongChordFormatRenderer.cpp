/*
 * Hands the fourteen token texts to the inherited renderer once, while the shared instance is
 * being built.
 */
#include "musictheory/WikiLongChordFormatRenderer.h"

namespace velmora::MusicTheory
{
WikiLongChordFormatRenderer::WikiLongChordFormatRenderer()
{
    // Position alone identifies each text.
    setTexts ({ "maj", "min", "aug", "dim", "hdim", "sus", "2", "3", "4", "5", "6", "7", "maj7", "9" });
}

const WikiLongChordFormatRenderer& WikiLongChordFormatRenderer::getInstance()
{
    static const WikiLongChordFormatRenderer instance;
    return instance;
}
} // namespace velmora::MusicTheory
