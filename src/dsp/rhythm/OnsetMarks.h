#pragma once

#include "dsp/rhythm/BeatMarks.h"

/** The onset list: a mark list with an optional view of the records above a strength threshold.
    Not thread-safe. */
class COnsetMarks : public CBeatMarks
{
public:
    COnsetMarks() = default;
    ~COnsetMarks() override;

    /** viewCount when the view is active, else the record count. */
    int GetCount() const override;
    /** Position of view entry i when the view is active; -1 outside. */
    int GetPosition (int i) const override;
    /** Builds the view of records whose strength is above `threshold` and activates it. Allocates. */
    void SetThreshold (float threshold) override;

private:
    int* viewIndices = nullptr;
    int viewCount = 0;
    bool viewActive = false;
    float threshold = 0.0f;
};
