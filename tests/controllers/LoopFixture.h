#pragma once

// The song the loop tests work on: 60 s of 4/4 with a beat every 0.5 s (eighth notes, bars of 4 s),
// sections A at 0 s, B at 20 s and A at 40 s, with the engine-state, view-state and section
// controllers over a recording engine.
#include "BeatSong.h"
#include "ControllerTestSupport.h"
#include "MessagePump.h"

#include "controllers/EngineStateController.h"
#include "controllers/SectionController.h"
#include "controllers/ViewStateController.h"

#include <gtest/gtest.h>

namespace controllers_test
{
using RT = juce::RelativeTime;
using TimeRange = juce::Range<RT>;
using StepSize = velmora::Lirado::Model::ViewState::ZoomStepSize;

inline TimeRange range (double startSeconds, double endSeconds)
{
    return { RT (startSeconds), RT (endSeconds) };
}

/** A time range in seconds, for readable failures. */
struct Seconds
{
    double start = 0.0, end = 0.0;

    Seconds (double s, double e) : start (s), end (e) {}
    Seconds (TimeRange r) : start (r.getStart().inSeconds()), end (r.getEnd().inSeconds()) {}

    bool operator== (const Seconds& other) const
    {
        return std::abs (start - other.start) < 1.0e-9 && std::abs (end - other.end) < 1.0e-9;
    }

    friend std::ostream& operator<< (std::ostream& os, const Seconds& s) { return os << s.start << " .. " << s.end; }
};

class LoopFixture : public ::testing::Test
{
protected:
    explicit LoopFixture (bool openSong = true)
    {
        if (openSong)
        {
            openBeatSong (host.model, host.undo);
            file.setLoadState (velmora::Lirado::Model::File::State::opening);
            sections.addSection (RT (0.0), 0, "A");
            sections.addSection (RT (20.0), 1, "B");
            sections.addSection (RT (40.0), 0, "A");
            file.updateGrids();
            file.setLoadState (velmora::Lirado::Model::File::State::opened);
        }

        host.controllers.add (new velmora::Lirado::EngineStateController (host));
        host.controllers.add (viewStateController = new velmora::Lirado::ViewStateController (host));
        host.controllers.add (sectionController = new velmora::Lirado::SectionController (host));
        host.undo.clearUndoHistory();
    }

    ~LoopFixture() override
    {
        host.controllers.clear();
        lirado::test::pumpMessagesFor (5);
    }

    /** Sets the loop and step size as a previous, finished gesture. */
    void setLoop (double start, double end, StepSize stepSize)
    {
        viewState.zoomBounds = range (start, end);
        viewState.zoomStepSize = stepSize;
        host.undo.clearUndoHistory();
    }

    Seconds loop() const { return viewState.zoomBounds.get(); }

    FakeHost host;
    velmora::Lirado::Model::File& file = host.model.getFile();
    velmora::Lirado::Model::ViewState& viewState = file.viewState;
    velmora::Lirado::Model::EngineState& engineState = file.engineState;
    velmora::Lirado::Model::Sections& sections = file.analysis.sections;
    velmora::Lirado::ViewStateController* viewStateController = nullptr;
    velmora::Lirado::SectionController* sectionController = nullptr;
};
} // namespace controllers_test
