#pragma once

#include "musictheory/ChordType.h"

#include <array>

namespace velmora::MusicTheory
{
/** Turns a chord type into token groups (which parts a chord symbol needs, such as "min" then "7"); a
    `ChordFormatStringRenderer` turns the groups into text. Stateless; [any thread]; allocates nothing. */
class ChordFormat
{
public:
    /** The symbol parts, indexing the 14 texts of a renderer. `three` is never produced by the formats. */
    enum Token : int
    {
        maj = 0,
        min = 1,
        aug = 2,
        dim = 3,
        hdim = 4,
        sus = 5,
        two = 6,
        three = 7,
        four = 8,
        five = 9,
        six = 10,
        seven = 11,
        majSeven = 12,
        nine = 13
    };

    /** The number of tokens (and of texts of a renderer). */
    static constexpr int numTokens = 14;

    /** Up to two groups of up to two tokens each. Adding beyond the capacity is ignored. Plain value. */
    struct TokenGroups
    {
        /** Up to two tokens rendered together, such as [sus, 2]. */
        struct Group
        {
            /** Tokens in use, 0..2. */
            int numTokens = 0;
            /** The token slots; unused slots hold 0. */
            std::array<int, 2> tokens {};

            /** Appends `token`; ignored when the group holds two. */
            void addToken (int token) noexcept;

            /** Same count and slots. */
            bool operator== (const Group&) const noexcept = default;
        };

        /** Groups in use, 0..2. */
        int numGroups = 0;
        /** The group slots; unused slots are empty groups. */
        std::array<Group, 2> groups {};

        /** Appends a group of `tokens` (at most the first two are kept); ignored when two groups exist. */
        void addGroup (std::initializer_list<int> tokens) noexcept;

        /** Removes the group at `index`, shifting the later one down; an index outside 0..numGroups-1 is ignored. */
        void removeGroup (int index) noexcept;

        /** Same groups in the same order. */
        bool operator== (const TokenGroups&) const noexcept = default;
    };

    /** The token groups that name `type`. */
    virtual TokenGroups classify (const ChordType& type) const = 0;

protected:
    ChordFormat() = default;
    ~ChordFormat() = default;
};
} // namespace velmora::MusicTheory
