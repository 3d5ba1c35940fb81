#pragma once

#include "dsp/vector/ScopedPtr.h"

#include <cstdint>

/** A finished beat grid: tempo, bar data and beat times. Lent to the bar and chord libraries.
    Not thread-safe. */
class CMettraResultIf
{
public:
    /** Allocates an empty result; true, or false with `out` null without memory. */
    static bool CreateInstance (CMettraResultIf*& out);
    /** Deletes the result and its array and nulls `p`; false for null. */
    static bool DestroyInstance (CMettraResultIf*& p);

    /** Tempo 0, first downbeat index 0, beats per bar 0, array released. Returns true. */
    virtual bool Reset() = 0;
    /** Number of beats in the array, 0 without array. */
    virtual int GetNumBeats() const = 0;
    /** Field 0 time (s), 1 tempo (BPM), 2 confidence of beat `index`; 0 outside the array. */
    virtual float GetBeatValue (int index, int field) const = 0;
    /** Tempo in BPM, 0 when unset. */
    virtual float GetTempo() const = 0;
    /** Beats per bar, 0 when not measured. */
    virtual int GetBeatsPerBar() const = 0;
    /** Index of the first beat that starts a bar. */
    virtual int GetFirstDownbeatIndex() const = 0;
    /** Stores a tempo above 0; false and unchanged otherwise. */
    virtual bool SetTempo (float bpm) = 0;
    /** False and unchanged when negative. */
    virtual bool SetBeatsPerBar (int beatsPerBar) = 0;
    /** False and unchanged when negative. */
    virtual bool SetFirstDownbeatIndex (int index) = 0;
    /** Replaces the array by `count` zeroed entries; false when count <= 0 or memory fails. Allocates. */
    virtual bool SetNumBeats (int count) = 0;
    /** Stores beat `index`; false without array or index outside it. */
    virtual bool SetBeat (int index, float timeSeconds, float tempoBpm, float confidence) = 0;
    virtual ~CMettraResultIf() = default;
};

/** The result object behind CMettraResultIf. */
class CMettraResult : public CMettraResultIf
{
public:
    /** Beat array: count entries of [time s, tempo BPM, confidence], in vector-library memory. */
    class BeatArray
    {
    public:
        /** Allocates `count` zeroed entries; throws std::bad_alloc. */
        explicit BeatArray (int count);
        ~BeatArray();
        BeatArray (const BeatArray&) = delete;
        BeatArray& operator= (const BeatArray&) = delete;
        static void* operator new (std::size_t bytes);
        static void operator delete (void* block) noexcept;

        std::int32_t count = 0;
        float (*entries)[3] = nullptr;
    };

    static void* operator new (std::size_t bytes);
    static void operator delete (void* block) noexcept;

    bool Reset() override;
    int GetNumBeats() const override;
    float GetBeatValue (int index, int field) const override;
    float GetTempo() const override;
    int GetBeatsPerBar() const override;
    int GetFirstDownbeatIndex() const override;
    bool SetTempo (float bpm) override;
    bool SetBeatsPerBar (int beatsPerBar) override;
    bool SetFirstDownbeatIndex (int index) override;
    bool SetNumBeats (int count) override;
    bool SetBeat (int index, float timeSeconds, float tempoBpm, float confidence) override;

private:
    float tempo = 0.0f;
    std::int32_t firstDownbeatIndex = 0;
    std::int32_t beatsPerBar = 0;
    CScopedPtr<BeatArray> beats;
};
