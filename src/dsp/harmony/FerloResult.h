#pragma once

#include "dsp/harmony/FerloGlobals.h"

#include <memory>
#include <vector>

/** One decoded chord: where it starts, which chord, and how well it fits. */
struct FerloResultEntry
{
    float startTime = -1.f;     ///< seconds from the start of the song
    FerloGlobals::Chord chord;  ///< the chord (the no-chord for an invalid entry)
    float score = -1.f;         ///< geometric mean of the chord's observation scores over its frames
    bool isValid = false;       ///< false only for the placeholder of an index out of range
};

/** The decoded chord sequence of the chord recogniser: entries in time order, each with its list of
    alternative chords (best first). Create with CreateInstance, destroy with DestroyInstance.
    Not thread-safe; the accessors allocate (they hand out new copies). */
class FerloResultIf
{
public:
    /** A new empty result in `out`; true. False with `out` null when memory runs out. Initialises the
        vector-operation table. [any thread] */
    static bool CreateInstance (FerloResultIf*& out);

    /** Deletes `result` (if any, with all entries) and sets it to null. [any thread] */
    static void DestroyInstance (FerloResultIf*& result);

    virtual ~FerloResultIf() = default;

    /** The number of entries. */
    virtual int GetNumEntries() = 0;

    /** A new copy of entry `index`; for an index outside 0 .. count - 1 an invalid entry (start time -1,
        the no-chord, score -1, isValid false). Allocates. */
    virtual std::unique_ptr<FerloResultEntry> GetEntry (int index) = 0;

    /** New copies of the alternatives of entry `index`, best first; empty outside 0 .. count - 1.
        Allocates. */
    virtual std::vector<std::unique_ptr<FerloResultEntry>> GetAlternatives (int index) = 0;
};

/** The result object behind FerloResultIf: two parallel lists, entries and their alternatives. */
class FerloResult final : public FerloResultIf
{
public:
    FerloResult() = default;

    int GetNumEntries() override;
    std::unique_ptr<FerloResultEntry> GetEntry (int index) override;
    std::vector<std::unique_ptr<FerloResultEntry>> GetAlternatives (int index) override;

    /** Appends an entry with its alternatives. Allocates. */
    void append (const FerloResultEntry& entry, std::vector<FerloResultEntry> alternatives);

private:
    std::vector<FerloResultEntry> entries;
    std::vector<std::vector<FerloResultEntry>> alternativesOfEntries;
};
