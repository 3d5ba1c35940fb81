/*
 * Checks a list of sections kept in a juce::ValueTree node: adding, snapping to a grid, editing,
 * removing and undoing. The tests compare the order of labels and times in the list, the calls a
 * SectionLogger received and, in places, what the node itself holds. The calls tell additions and
 * removals made through the list from those reversed by undo, which arrive as plain list changes.
 */
#include "AnalysisTestSupport.h"

#include "model/AnalysisIdentifiers.h"
#include "model/Sections.h"

#include <gtest/gtest.h>

namespace
{
using namespace analysis_test;
using velmora::Lirado::Model::Section;
using velmora::Lirado::Model::Sections;
namespace IDs = velmora::Lirado::Model::AnalysisIDs;

// Registers itself for its own lifetime, so the list has to outlive it.
struct SectionLogger : Sections::Listener
{
    explicit SectionLogger (Sections& listToWatch) : sections (listToWatch) { sections.addListener (this); }
    ~SectionLogger() { sections.removeListener (this); }

    void sectionPropertyChanged (Section& section, velmora::ModelPropertySpec& property) override
    {
        EXPECT_TRUE (property == section.timestamp || property == section.label || property == section.partIndex
                     || property == section.wasModified)
            << "the property spec names the section's own node";
        log.addProperty (property, section.timestamp.get().inSeconds());
    }

    void sectionAdded (Section& section) override
    {
        log.add ("added", section.timestamp.get().inSeconds());
        // Read inside the call, which shows that the label is already set when listeners hear of a
        // new section.
        addedLabels.push_back (section.label.get().toStdString());
    }

    void sectionRemoved (Section& section) override
    {
        EXPECT_GE (sections.indexOf (&section), 0) << "sectionRemoved comes before the section leaves the list";
        log.add ("removed", section.timestamp.get().inSeconds());
    }

    void sectionListChanged() override { log.addListChange(); }

    Sections& sections;
    CallLog log;
    std::vector<std::string> addedLabels;
};

struct SectionsFixture : ::testing::Test
{
    std::vector<double> times() const
    {
        std::vector<double> result;

        for (auto* section : sections)
            result.push_back (section->timestamp.get().inSeconds());

        return result;
    }

    std::string labels() const
    {
        std::string result;

        for (auto* section : sections)
            result += section->label.get().toStdString() + " ";

        return result;
    }

    juce::ValueTree partsNode { IDs::PARTS };
    juce::UndoManager undo;
    Sections sections { partsNode, &undo };
};

using SectionsTest = SectionsFixture;

TEST_F (SectionsTest, AddSectionAtAnExistingTimeGoesAfterItAndReturnsTheListsObject)
{
    sections.addSection (juce::RelativeTime (0.0), 0, "A");
    sections.addSection (juce::RelativeTime (10.0), 1, "B");
    SectionLogger listener (sections);

    undo.beginNewTransaction();
    // The returned pointer is looked up in the list below, so it has to be the object the list
    // holds and not a copy; it comes third, at index 2.
    auto* added = sections.addSection (juce::RelativeTime (10.0), 0, "A2");

    ASSERT_NE (added, nullptr);
    EXPECT_EQ (sections.indexOf (added), 2) << "after the section at the same time";
    EXPECT_EQ (labels(), "A B A2 ");
    EXPECT_EQ (added->partIndex.get(), 0);
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "added 10" }));
    EXPECT_EQ (listener.addedLabels, (std::vector<std::string> { "A2" }));
    EXPECT_FALSE (added->wasModified.get());
    EXPECT_FALSE (partsNode.getChild (2).hasProperty (IDs::wasModified)) << "a new section leaves wasModified unset";

    undo.undo();
    EXPECT_EQ (labels(), "A B ");
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "added 10", "list" }));
}

TEST_F (SectionsTest, SnapToGridNeverMovesTheFirstSection)
{
    struct Case
    {
        const char* name;
        velmora::Lirado::Model::Grid grid;
        std::vector<double> expected;
    };

    // The first section lies off the grid; 2.5 is half-way (the earlier point wins); 3.9 and 4.2
    // both land on 4 and are both kept, in their order.
    const std::vector<double> start { 0.3, 2.5, 3.9, 4.2 };

    // Fewer than three points change nothing, so 3.9 stays put even with 4 on the grid. With 0, 2
    // and 3 the starts 3.9 and 4.2 lie past the end and go to 3. The first section keeps 0.3 in
    // the larger grids too, although both have a point at 0.
    for (const auto& c : { Case { "no points", makeGrid ({}), start },
                           Case { "one point", makeGrid ({ 1.0 }), start },
                           Case { "two points", makeGrid ({ 0.0, 4.0 }), start },
                           Case { "three points", makeGrid ({ 0.0, 2.0, 3.0 }), { 0.3, 2.0, 3.0, 3.0 } },
                           Case { "five points", makeGrid ({ 0.0, 1.0, 2.0, 3.0, 4.0 }), { 0.3, 2.0, 4.0, 4.0 } } })
    {
        SCOPED_TRACE (c.name);
        partsNode.removeAllChildren (nullptr);

        for (size_t i = 0; i < start.size(); ++i)
            sections.addSection (juce::RelativeTime (start[i]), 0, juce::String ("S") + juce::String (static_cast<int> (i)));

        // Clears the steps of the setup, so that an unmoved list can be recognised by canUndo()
        // being false.
        undo.clearUndoHistory();
        // A deep copy, as a plain copy would share the node and change along with it.
        const auto before = partsNode.createCopy();
        SectionLogger listener (sections);

        undo.beginNewTransaction();
        sections.snapToGrid (c.grid);

        EXPECT_EQ (times(), c.expected);
        // The list objects and the node are read separately, since they must agree.
        EXPECT_EQ (storedTimes (partsNode), c.expected);
        EXPECT_EQ (labels(), "S0 S1 S2 S3 ") << "sections that meet on one point are all kept, in order";

        // Counts the starts that differ: none for the grids below three points, three for the
        // others, where 2.5, 3.9 and 4.2 move. Sections that keep their time must not be told.
        int moved = 0;

        for (size_t i = 0; i < start.size(); ++i)
            moved += start[i] != c.expected[i] ? 1 : 0;

        EXPECT_EQ (listener.log.count ("property timestamp"), moved);

        if (moved == 0)
        {
            EXPECT_FALSE (undo.canUndo());
        }
        else
        {
            // A single undo has to restore the moves together, so snapping must stay within one
            // transaction.
            undo.undo();
            EXPECT_TRUE (partsNode.isEquivalentTo (before));
        }
    }
}

TEST_F (SectionsTest, EditsAreToldOnceAndUndoAndRedoAreToldToo)
{
    sections.addSection (juce::RelativeTime (0.0), 0, "A");
    sections.addSection (juce::RelativeTime (8.0), 1, "B");
    SectionLogger listener (sections);

    undo.beginNewTransaction();
    sections[1]->label = "Chorus";
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "property label 8" }));

    undo.beginNewTransaction();
    sections.remove (sections[0]);
    EXPECT_EQ (labels(), "Chorus ");

    // Drops the calls of the edits above. What follows is the removal undone, the label undone and
    // the label redone, in that order.
    listener.log.calls.clear();
    undo.undo();
    EXPECT_EQ (labels(), "A Chorus ");
    undo.undo();
    EXPECT_EQ (labels(), "A B ");
    undo.redo();
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "list", "property label 8", "property label 8" }));

    // The list's own flag is a property of the "PARTS" node, not a section change.
    sections.wasModified = true;
    EXPECT_TRUE (partsNode.hasProperty (IDs::wasModified));
    EXPECT_EQ (listener.log.calls.size(), 3u);
}

TEST_F (SectionsTest, MissingPropertiesReadTheirDefaultsAndStayUnwritten)
{
    juce::ValueTree node (IDs::PARTS);
    juce::ValueTree bare (IDs::PART);
    node.appendChild (bare, nullptr);
    // Built over a node that already holds a child, so the list must take it in on construction,
    // without an undo manager.
    Sections stored (node, nullptr);

    ASSERT_EQ (stored.size(), 1);
    EXPECT_EQ (stored[0]->partIndex.get(), 0);
    EXPECT_EQ (stored[0]->label.get(), juce::String());
    EXPECT_FALSE (stored[0]->wasModified.get());
    EXPECT_FALSE (stored.wasModified.get());
    // By now the stored node, which bare shares, has gained the timestamp it lacked.
    EXPECT_EQ (propertyNames (bare), (std::vector<std::string> { "timestamp" })) << "only the timestamp is always written";
    EXPECT_EQ (propertyNames (node), (std::vector<std::string> {}));
}
} // namespace
