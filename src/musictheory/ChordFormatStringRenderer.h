#pragma once

#include "musictheory/ChordFormat.h"

#include <array>
#include <string>

namespace velmora::MusicTheory
{
/** Renders token groups as text through a table of 14 token texts (indexed by `ChordFormat::Token`), all
    empty after construction. The caller writes the root name in front. [any thread] for rendering;
    changing the texts is not synchronised. Rendering allocates the result. */
class ChordFormatStringRenderer
{
public:
    /** The texts, indexed by token. */
    using Texts = std::array<std::string, ChordFormat::numTokens>;

    /** The text of `token` (0..13); throws OutOfRangeException ("token") otherwise. */
    const std::string& getText (int token) const;

    /** Sets the text of `token` (0..13); throws OutOfRangeException ("token") otherwise. */
    void setText (int token, std::string text);

    /** All 14 texts. */
    const Texts& getTexts() const noexcept { return texts; }

    /** Replaces all 14 texts. */
    void setTexts (const Texts& newTexts) { texts = newTexts; }

    /** The texts of the group's tokens concatenated in order. */
    virtual std::string renderGroup (const ChordFormat::TokenGroups::Group& group) const;

    /** `renderGroup` of each group in order, concatenated without separators. */
    virtual std::string render (const ChordFormat::TokenGroups& groups) const;

private:
    Texts texts;
};
} // namespace velmora::MusicTheory
