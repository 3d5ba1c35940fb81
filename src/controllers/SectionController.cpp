/*
 * Links the loop in the view state with the song's sections. addSectionForLoop turns the loop into
 * a section by editing the section list and then rebuilding the grids. The lookups go the other
 * way and compare the loop with the section grid, whose neighbouring points bound a section, while
 * loopSection sets the loop from a range of those points. The callbacks mark the list as modified
 * after user edits and tell listeners when the loop changes.
 */
#include "controllers/SectionController.h"

#include "controllers/ItemLookup.h"
#include "controllers/ViewStateController.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace velmora::Lirado
{
namespace
{
using RT = juce::RelativeTime;
using TimeRange = juce::Range<RT>;
} // namespace

SectionController::SectionController (ControllerHost& host)
    : ControllerBase (host)
{
    sections().addListener (this);
    listenTo (model.getFile().viewState.zoomBounds);
}

SectionController::~SectionController()
{
    // Without this the list would go on calling a destroyed controller.
    sections().removeListener (this);
}

void SectionController::addListener (Listener* listener)
{
    listeners.add (listener);
}

void SectionController::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

const Model::Grid& SectionController::getSectionGrid()
{
    return model.getFile().grids.getGrid (Model::Grid::Resolution::part, Model::Grid::TupletMode::straight, 0, 1);
}

// inMilliseconds drops the fraction, so each edge may be off by just under 10 ms in either
// direction: 9.5 ms counts as 9 and matches, 10.5 ms counts as 10 and does not.
bool SectionController::nearlyMatches (TimeRange loop, TimeRange points)
{
    const auto startDifference = (loop.getStart() - points.getStart()).inMilliseconds();
    const auto endDifference = (loop.getEnd() - points.getEnd()).inMilliseconds();
    return std::abs (startDifference) <= 9 && std::abs (endDifference) <= 9;
}

//==============================================================================
void SectionController::addSectionForLoop()
{
    auto& file = model.getFile();
    auto& list = sections();
    const auto loop = file.viewState.zoomBounds.get();

    // An empty loop would put the new section and the one after it at the same time.
    if (loop.isEmpty())
        return;

    app.beginUndoTransaction ("New section");

    // Collected first and removed later, so the list is not changed while it is being iterated.
    std::vector<Model::Section*> inLoop;

    for (auto* section : list)
    {
        const auto time = section->timestamp.get();

        if (loop.getStart() <= time && time < loop.getEnd())
            inLoop.push_back (section);
    }

    // What follows the loop must keep a section of its own. With sections at 0, 30 and 60 s, a
    // loop from 20 to 40 s moves the section at 30 to 40. A loop from 10 to 20 s leaves the one at
    // 0 in place and adds a second with its label at 20. Nothing is needed when a section already
    // starts at the loop's end, or when the loop ends within the last second of the file.
    const auto covering = findItemAt (list, loop.getEnd());

    if (covering.item != nullptr && covering.item->timestamp.get() < loop.getEnd()
        && loop.getEnd() < file.length.get() - RT (1.0))
    {
        auto* section = covering.item;
        const auto found = std::find (inLoop.begin(), inLoop.end(), section);

        if (found != inLoop.end())
        {
            // Taken out of the list of removals, or the loop below would delete the section just
            // moved.
            inLoop.erase (found);
            section->timestamp = loop.getEnd();
            section->wasModified = true;
        }
        else
        {
            const auto partIndex = section->partIndex.get() + 1;
            const auto label = section->label.get();

            if (auto* added = list.addSection (loop.getEnd(), partIndex, label))
                added->wasModified = true;
        }
    }

    for (auto* section : inLoop)
        list.remove (section);

    const auto baseName = juce::translate ("labelNewSection");
    auto name = baseName;

    const auto isTaken = [&list] (const juce::String& candidate)
    {
        for (auto* section : list)
            if (section->label.get() == candidate)
                return true;

        return false;
    };

    // Tries the plain name, then adds (2), (3) and so on. The search runs after the removals, so
    // names of removed sections are free again.
    for (int n = 2; isTaken (name); ++n)
        name = baseName + " (" + juce::String (n) + ")";

    if (auto* added = list.addSection (loop.getStart(), 0, name))
        added->wasModified = true;

    list.wasModified = true;
    // The lookups below read the section grid, which has to follow the edited list.
    file.updateGrids();
}

// The loop must span exactly one step of the section grid. Its end may be a few milliseconds off,
// but its start must equal a section's timestamp, otherwise the result is null.
Model::Section* SectionController::findSectionForLoop()
{
    const auto& grid = getSectionGrid();

    if (grid.getPoints().empty())
        return nullptr;

    const auto loop = model.getFile().viewState.zoomBounds.get();
    const auto indices = grid.getNearestIndexRange (loop);

    if (indices.getLength() != 1 || ! nearlyMatches (loop, grid.getTimeRange (indices)))
        return nullptr;

    for (auto* section : sections())
        if (section->timestamp.get() == loop.getStart())
            return section;

    return nullptr;
}

bool SectionController::isLoopASection()
{
    return findSectionForLoop() != nullptr;
}

// Unlike findSectionForLoop this accepts several sections in a row: a loop from point 2 to point 5
// gives the range 2 to 5. A loop that fits no points gives an empty range.
juce::Range<int> SectionController::getSectionRangeForLoop()
{
    const auto& grid = getSectionGrid();

    if (grid.getPoints().empty())
        return {};

    const auto loop = model.getFile().viewState.zoomBounds.get();
    const auto indices = grid.getNearestIndexRange (loop);
    return nearlyMatches (loop, grid.getTimeRange (indices)) ? indices : juce::Range<int>();
}

void SectionController::loopSection (juce::Range<int> rows)
{
    const auto& grid = getSectionGrid();
    const auto last = (int) grid.getPoints().size() - 1;

    if (last < 0)
        return;

    // Both ends are point indices, so the last point can only serve as an end. With five points,
    // rows 2 to 9 become 2 to 4. The check above matters because without points the upper limit
    // would be -1.
    const juce::Range<int> clamped (juce::jlimit (0, last, rows.getStart()), juce::jlimit (0, last, rows.getEnd()));
    const auto range = grid.getTimeRange (clamped);

    if (range.isEmpty())
        return;

    if (auto* viewState = app.getController<ViewStateController>())
    {
        // Named so that it lives to the end of the block and the undo step covers the change of
        // bounds.
        const ViewStateController::UndoStep step (*viewState, "Loop section");
        viewState->setLoopBounds (range);
    }
}

void SectionController::loopSectionAt (Model::Section& section)
{
    const auto& grid = getSectionGrid();
    const auto index = grid.getIndexOfNearestPoint (section.timestamp.get());
    // The section runs to the next point, so index 2 gives rows 2 to 3; the test keeps index + 1
    // from overflowing.
    const auto next = index < std::numeric_limits<int>::max() ? index + 1 : index;
    loopSection ({ index, next });
}

//==============================================================================
void SectionController::sectionPropertyChanged (Model::Section& section, velmora::ModelPropertySpec& property)
{
    // Only a label change sets the flag here; addSectionForLoop sets it itself for the timestamps
    // it moves.
    auto& file = model.getFile();

    // An undo or redo brings back the flag as it was; it is never written in the middle of one.
    if (file.isReady() && property == section.label && ! app.getUndoManager().isPerformingUndoRedo())
        sections().wasModified = true;
}

void SectionController::sectionRemoved (Model::Section&)
{
    if (model.getFile().isReady() && ! app.getUndoManager().isPerformingUndoRedo())
        sections().wasModified = true;
}

void SectionController::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    if (property == model.getFile().viewState.zoomBounds)
        listeners.call ([] (Listener& listener) { listener.loopChanged(); });
}
} // namespace velmora::Lirado
