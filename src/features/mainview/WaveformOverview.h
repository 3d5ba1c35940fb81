#pragma once

#include "controllers/ControllerHost.h"
#include "features/mainview/TimePositionManager.h"
#include "features/mainview/WaveformDrawer.h"
#include "model/Bookmark.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::Lirado::Features::MainView
{
class PlayCursorLayer;

/** The strip of the main view that shows the whole song: its waveform, sections, bar and beat grid,
    bookmarks, the play cursor, the loop the main time line shows and, while the step-size preview
    shows, the span one step of the zoom step size would give the loop.

    Collapsed (the view state's "isOverviewExpanded" off) it is a low strip with a one-sided waveform
    over coloured section boxes; expanded it has a section strip with names on top and, below it, a
    band with grid marks, a symmetric waveform and one star button per cluster of bookmarks (one
    click per bookmark of the cluster, in turn). Pointing, clicking and dragging select and move the
    loop on the whole-song scale with the range mouse helper; a double-click on the section strip
    loops the section under it. Its x maps 0 .. width to 0 .. the song's length.

    Every child is removed and added again at each layout; the strip, its waveform and both range
    marks paint into cached images. Help: "tooltipOverview", a region. [message thread] */
class WaveformOverview : public juce::Component,
                         public Lirado::TimePositionManager
{
public:
    /** Recalls a bookmark: its loop, selected loop, view and playback settings. */
    using BookmarkRecall = std::function<void (Model::Bookmark&)>;

    /** Distance below which bookmarks share one button, in pixels. */
    static constexpr int bookmarkClusterWidth = 15;

    /** Colour ids of the range marks' fill and frame, set by the strip. */
    enum ColourIds
    {
        marksFillColourId = 0x123456,
        marksFrameColourId = 0x123457
    };

    /** A strip over `application`'s song that draws its waveform with `drawer`, the drawer the main
        view shares (both must outlive the strip). [allocates] */
    WaveformOverview (ControllerHost& application, WaveformDrawer& drawer);
    ~WaveformOverview() override;

    /** Connects the bookmark buttons to the bookmark controller's recall. Left empty, a click writes
        a line to the log naming the call. */
    void setBookmarkRecall (BookmarkRecall recall);

    /** 0 .. max (0, width). */
    juce::Range<int> getPixelRange() const override;
    /** 0 .. the song's length. */
    juce::Range<juce::RelativeTime> getTimeRange() const override;

    /** The section strip: 2 px below the top, 32 px high when expanded, 48 px when collapsed. */
    juce::Rectangle<int> getSectionStripBounds() const;
    /** The band below the section strip, to the strip's bottom less 2 px (height not below 0). */
    juce::Rectangle<int> getBandBounds() const;

    /** Clusters of bookmark positions: each x (in list order) joins the first cluster, by ascending
        key, whose key g has g <= x < g + 15, or starts a cluster with key x. Returns the clusters
        ordered by key, each with the indices of its positions. */
    static std::vector<std::pair<int, std::vector<int>>> groupBookmarkPositions (const std::vector<int>& positions);

    /** The text a section label shows: `fullText` when it is narrower than `availableWidth` in
        `font`, else `fullText` without its trailing spaces and digits. */
    static juce::String getShortenedSectionName (const juce::String& fullText, const juce::Font& font, int availableWidth);

    // Parts, for the main view and for tests.
    /** The waveform component. */
    juce::Component& getWaveform() noexcept;
    /** The marks of the loop the main time line shows. */
    juce::Component& getRangeMarks() noexcept;
    /** The marks of one step of the zoom step size at the loop's start. */
    juce::Component& getPreviewMarks() noexcept;
    /** The shade below the section strip inside the range marks. */
    juce::Component& getRangeShadow() noexcept;
    /** The shade at the top of the band below the sections. */
    juce::Component& getSectionShadow() noexcept;
    /** The band's background. */
    juce::Component& getBandBackground() noexcept;
    /** The play cursor over the band. */
    PlayCursorLayer& getPlayCursor() noexcept;
    /** The animator that fades the preview marks. */
    juce::ComponentAnimator& getAnimator() noexcept;
    /** Every grid mark the update made (shown or not). */
    std::vector<juce::Component*> getGridMarks();
    /** Every section box the update made (one per section). */
    std::vector<juce::Component*> getSectionBoxes();
    /** Every section label the update made. */
    std::vector<juce::Label*> getSectionLabels();
    /** Every bookmark button the update made (one per bookmark; the layout shows one per cluster). */
    std::vector<juce::Button*> getBookmarkButtons();
    /** The bookmarks a button stands for (empty for a button not laid out); valid until the
        bookmark list next changes. */
    static std::vector<const Model::Bookmark*> getBookmarksOf (juce::Button& bookmarkButton);

    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (WaveformOverview)
};
} // namespace velmora::Lirado::Features::MainView
