/*
 * Joins token texts from the table into a chord symbol: with "m" for min and "7" for seven, the
 * groups [min], [seven] give "m7". Access to a single text throws on a bad token, whereas
 * rendering skips it.
 */
#include "musictheory/ChordFormatStringRenderer.h"

#include "musictheory/Exceptions.h"

#include <utility>

namespace velmora::MusicTheory
{
namespace
{
    std::size_t checkedToken (int token)
    {
        if (token < 0 || token >= ChordFormat::numTokens)
            throw OutOfRangeException ("token");
        return static_cast<std::size_t> (token);
    }
} // namespace

const std::string& ChordFormatStringRenderer::getText (int token) const { return texts[checkedToken (token)]; }

void ChordFormatStringRenderer::setText (int token, std::string text) { texts[checkedToken (token)] = std::move (text); }

std::string ChordFormatStringRenderer::renderGroup (const ChordFormat::TokenGroups::Group& group) const
{
    std::string result;
    // numTokens is a public field and may exceed the slots, so the second bound keeps the index
    // inside the array.
    for (int i = 0; i < group.numTokens && i < 2; ++i)
    {
        const int token = group.tokens[static_cast<std::size_t> (i)];
        // Groups are plain records anyone can fill; a token outside the table renders as nothing.
        if (token >= 0 && token < ChordFormat::numTokens)
            result += texts[static_cast<std::size_t> (token)];
    }
    return result;
}

std::string ChordFormatStringRenderer::render (const ChordFormat::TokenGroups& groups) const
{
    std::string result;
    // renderGroup is virtual, so overriding it also changes what this loop produces.
    for (int i = 0; i < groups.numGroups && i < 2; ++i)
        result += renderGroup (groups.groups[static_cast<std::size_t> (i)]);
    return result;
}
} // namespace velmora::MusicTheory
