#pragma once

#include "controllers/ControllerHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora
{
class LabelAlignedToBaseline;
}

namespace velmora::Lirado::Features::MainView
{
class BookmarksList;
class SectionsList;

/** The project sidebar's default page: the song's key, time signature and tempo, the "Show Chords"
    switch (bound to the view state's "areChordsVisible") and two tabs over the bookmarks list or
    the sections list. It only shows and forwards; every opening starts on the bookmarks tab.
    [message thread] */
class ProjectSidebarPage : public juce::Component
{
public:
    /** A page on `application`'s model and controllers, which must outlive it. [allocates] */
    explicit ProjectSidebarPage (ControllerHost& application);
    ~ProjectSidebarPage() override;

    /** Shows the bookmarks list (true) or the sections list (false) and marks its tab. */
    void showBookmarks (bool shouldShowBookmarks);

    /** The parts, for the sidebar and for tests. */
    velmora::LabelAlignedToBaseline& getKeyDisplay() noexcept;
    velmora::LabelAlignedToBaseline& getTempoDisplay() noexcept;
    juce::Label& getTimeSignatureLabel() noexcept;
    juce::Label& getShowChordsLabel() noexcept;
    juce::Button& getShowChordsToggle() noexcept;
    juce::Button& getBookmarksTab() noexcept;
    juce::Button& getSectionsTab() noexcept;
    BookmarksList& getBookmarksList() noexcept;
    SectionsList& getSectionsList() noexcept;
    /** The help regions: key and tempo, show chords, tabs. */
    juce::Component& getHelpRegion (int index) noexcept;

    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (ProjectSidebarPage)
};
} // namespace velmora::Lirado::Features::MainView
