// The section controller on the loop song (A 0 s, B 20 s, A 40 s): new sections from the loop, each
// undone as one step, the near match of the loop with section boundaries, the section range of a
// loop, looping sections, and when a change counts as the user's.
#include "LoopFixture.h"

using namespace controllers_test;
namespace Model = velmora::Lirado::Model;

namespace
{
// Plain copy of the three values the tests compare for a section. The two operators let GoogleTest
// compare whole lists and print them when they differ.
struct SectionRow
{
    double time;
    juce::String label;
    int partIndex;

    bool operator== (const SectionRow& other) const
    {
        // Times are doubles in seconds, so they match within a nanosecond; label and part index
        // must match exactly.
        return std::abs (time - other.time) < 1.0e-9 && label == other.label && partIndex == other.partIndex;
    }

    friend std::ostream& operator<< (std::ostream& os, const SectionRow& r)
    {
        return os << "{" << r.time << ", " << r.label << ", " << r.partIndex << "}";
    }
};

class SectionControllerTest : public LoopFixture
{
protected:
    std::vector<SectionRow> rows()
    {
        std::vector<SectionRow> result;

        // Keeps the order of `sections`, so comparing two lists also checks the order.
        for (auto* section : sections)
            result.push_back ({ section->timestamp.get().inSeconds(), section->label.get(), section->partIndex.get() });

        return result;
    }

    // The state each undo must bring back. Both A rows share part index 0.
    const std::vector<SectionRow> original { { 0, "A", 0 }, { 20, "B", 1 }, { 40, "A", 0 } };
};

TEST_F (SectionControllerTest, NewSectionsFromTheLoopAreUndoneInOneStep)
{
    // In the first case the loop 10 to 15 splits A: the new section starts at 10, and what is left
    // of A gets a row of its own at 15. In the last case only half a second remains between 59.5
    // and the end at 60, and no row is expected for it.
    const struct
    {
        const char* name;
        Seconds loop;
        std::vector<SectionRow> expected;
    } cases[] = {
        { "inside one section", { 10, 15 }, { { 0, "A", 0 }, { 10, "labelNewSection", 0 }, { 15, "A", 1 }, { 20, "B", 1 }, { 40, "A", 0 } } },
        { "from A into B", { 15, 25 }, { { 0, "A", 0 }, { 15, "labelNewSection", 0 }, { 25, "B", 1 }, { 40, "A", 0 } } },
        { "whole section", { 20, 40 }, { { 0, "A", 0 }, { 20, "labelNewSection", 0 }, { 40, "A", 0 } } },
        { "two whole sections", { 0, 40 }, { { 0, "labelNewSection", 0 }, { 40, "A", 0 } } },
        { "ends in the last second", { 50, 59.5 }, { { 0, "A", 0 }, { 20, "B", 1 }, { 40, "A", 0 }, { 50, "labelNewSection", 0 } } },
    };

    for (const auto& c : cases)
    {
        setLoop (c.loop.start, c.loop.end, StepSize::bar);
        sectionController->addSectionForLoop();
        EXPECT_EQ (rows(), c.expected) << c.name;
        EXPECT_TRUE (sections.wasModified.get()) << c.name;

        // A single undo must restore everything, the modified flag included. The cases share one
        // document, so each relies on this to start from the original rows.
        host.undo.undo();
        EXPECT_EQ (rows(), original) << c.name;
        EXPECT_FALSE (sections.wasModified.get()) << c.name;
        EXPECT_FALSE (host.undo.canUndo()) << c.name;
    }
}

TEST_F (SectionControllerTest, ASecondNewSectionIsNumbered)
{
    // The later section is made first and takes the plain label. The number follows the order of
    // creation, not the position in the song.
    setLoop (20.0, 40.0, StepSize::bar);
    sectionController->addSectionForLoop();
    setLoop (0.0, 20.0, StepSize::bar);
    sectionController->addSectionForLoop();
    EXPECT_EQ (rows(), (std::vector<SectionRow> { { 0, "labelNewSection (2)", 0 }, { 20, "labelNewSection", 0 }, { 40, "A", 0 } }));
}

TEST_F (SectionControllerTest, AnEmptyLoopChangesNothing)
{
    setLoop (10.0, 10.0, StepSize::bar);
    sectionController->addSectionForLoop();
    EXPECT_EQ (rows(), original);
    EXPECT_FALSE (sections.wasModified.get());
    EXPECT_FALSE (host.undo.canUndo());
}

TEST_F (SectionControllerTest, TheLoopIsASectionWithin9Milliseconds)
{
    // `rows` is a half-open range of section indexes: { 1, 2 } is section 1 alone and { 0, 0 } is
    // none. A loop over two whole sections has a range, { 0, 2 }, but is not itself a section.
    const struct
    {
        Seconds loop;
        bool isSection;
        juce::Range<int> rows;
    } cases[] = {
        { { 0, 20 }, true, { 0, 1 } },
        { { 0, 20.009 }, true, { 0, 1 } },
        { { 0, 20.010 }, false, { 0, 0 } },
        { { 20, 40 }, true, { 1, 2 } },
        // Near at both ends, but no section starts exactly at the loop.
        { { 20.009, 40 }, false, { 1, 2 } },
        { { 20.010, 40 }, false, { 0, 0 } },
        { { 0, 40 }, false, { 0, 2 } },
        { { 24, 28 }, false, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        setLoop (c.loop.start, c.loop.end, StepSize::bar);
        EXPECT_EQ (sectionController->isLoopASection(), c.isSection) << c.loop;
        EXPECT_EQ (sectionController->getSectionRangeForLoop(), c.rows) << c.loop;
    }
}

TEST_F (SectionControllerTest, LoopingSections)
{
    // Sections 1 and 2: the loop runs from the start of B to the end of the song at 60 s.
    sectionController->loopSection ({ 1, 3 });
    EXPECT_EQ (loop(), Seconds (20, 60));

    sectionController->loopSectionAt (*sections[0]);
    EXPECT_EQ (loop(), Seconds (0, 20));

    // Rows beyond the grid are clamped; an empty time range changes nothing.
    sectionController->loopSection ({ 2, 10 });
    EXPECT_EQ (loop(), Seconds (40, 60));
    // Index 3 is already past the last section, so nothing is left after clamping and the loop
    // keeps its 40 to 60.
    sectionController->loopSection ({ 3, 7 });
    EXPECT_EQ (loop(), Seconds (40, 60));
}

TEST_F (SectionControllerTest, ARenameCountsWhenTheDocumentIsReady)
{
    file.setLoadState (Model::File::State::opening);
    sections[1]->label = "Chorus";
    EXPECT_FALSE (sections.wasModified.get());

    file.setLoadState (Model::File::State::opened);
    // Differs from the label set while opening, so this is a real change and the flag can only
    // come from it.
    sections[1]->label = "Verse";
    EXPECT_TRUE (sections.wasModified.get());
}

TEST_F (SectionControllerTest, ListenersHearOfLoopChanges)
{
    struct Counter : velmora::Lirado::SectionController::Listener
    {
        void loopChanged() override { ++count; }
        int count = 0;
    } counter;

    sectionController->addListener (&counter);
    // One assignment of the zoom bounds must give one call, not one for each end.
    viewState.zoomBounds = range (4.0, 8.0);
    EXPECT_EQ (counter.count, 1);
    sectionController->removeListener (&counter);
    // Uses new bounds again, so a listener that was still registered would raise the count to 2.
    viewState.zoomBounds = range (8.0, 12.0);
    EXPECT_EQ (counter.count, 1);
}
} // namespace
