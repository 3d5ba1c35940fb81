#pragma once

#include "controllers/ControllerBase.h"
#include "controllers/ControllerListenerList.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

namespace velmora::Lirado
{
/** The song's sections as the loop sees them: turns the loop into a new section, loops a section or
    a run of sections, tells whether the loop is exactly one section, and marks the sections as
    changed by the user, so that a later re-analysis of the beat grid keeps them. Each user operation
    is one undo step. [message thread] */
class SectionController : public ControllerBase,
                          private Model::Sections::Listener,
                          private velmora::ModelPropertyListener
{
public:
    /** Told when the loop changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The loop (`zoomBounds`) changed. */
        virtual void loopChanged() {}
    };

    /** Listens to the sections and to the loop. */
    explicit SectionController (ControllerHost& host);
    ~SectionController() override;

    /** Registers `listener` (ignored when null or already registered). */
    void addListener (Listener* listener);
    /** Unregisters `listener`. */
    void removeListener (Listener* listener);

    /** Makes the loop a new section: sections starting inside it go, a section running on past its
        end restarts there, and the new one gets the translated "labelNewSection" (numbered when the
        name is taken). An empty loop changes nothing. */
    void addSectionForLoop();

    /** The section the loop is (one interval of the section grid, each edge within 9 ms, starting
        exactly at the loop's start); null when none. */
    Model::Section* findSectionForLoop();
    /** findSectionForLoop is not null. */
    bool isLoopASection();
    /** The section indices [first, last) that together make up the loop; 0 .. 0 when the loop does
        not match section boundaries. */
    juce::Range<int> getSectionRangeForLoop();

    /** Loops the section-grid points rows.start .. rows.end (clamped into the grid); nothing for an
        empty time range. */
    void loopSection (juce::Range<int> rows);
    /** Loops the section-grid interval that starts at the point nearest to the section's start. */
    void loopSectionAt (Model::Section& section);

    /** True when `loop` and `points` differ by less than 10 ms at each end (whole milliseconds). */
    static bool nearlyMatches (juce::Range<juce::RelativeTime> loop, juce::Range<juce::RelativeTime> points);

private:
    void sectionPropertyChanged (Model::Section& section, velmora::ModelPropertySpec& property) override;
    void sectionRemoved (Model::Section& section) override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

    Model::Sections& sections() { return model.getFile().analysis.sections; }
    const Model::Grid& getSectionGrid();

    ControllerListenerList<Listener> listeners;
};
} // namespace velmora::Lirado
