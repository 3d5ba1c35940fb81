#pragma once

/** A key as the key detector reports it: the tonic's chroma index (0..11, C = 0, C#/Db = 1 ... B = 11)
    and whether it is minor. Plain value. [any thread] */
class CandidateKey
{
public:
    CandidateKey (int chromaIndexToUse, int isMinorToUse) noexcept : chromaIndex (chromaIndexToUse), minorFlag (isMinorToUse) {}
    virtual ~CandidateKey() = default;

    /** The tonic's chroma index, 0..11 with C = 0. */
    [[nodiscard]] int getChromaIndex() const noexcept { return chromaIndex; }

    /** 1 for a minor key, 0 for a major key. */
    [[nodiscard]] int isMinor() const noexcept { return minorFlag; }

private:
    int chromaIndex;
    int minorFlag;
};
