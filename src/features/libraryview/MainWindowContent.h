#pragma once

#include "features/libraryview/LibraryViewServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado::Features::LibraryView
{
class BottomBar;
class GroupedItemList;
class SearchField;

/** The library view's main-window content: the search field at the top, the scrolling song list and
    the bottom bar with the play button. Searches the library whenever the view is shown and whenever
    the user asks; leaving the view stops the search and empties the list. Nothing is shown before
    `initialise`. [message thread] */
class MainWindowContent : public juce::Component
{
public:
    MainWindowContent();
    ~MainWindowContent() override;

    /** Builds the content for `services` (must outlive it), replacing an earlier build. Called by
        the library-view feature right after it creates the content. */
    void initialise (LibraryViewServices& services);

    void resized() override;

    /** Parts, null before `initialise`. */
    SearchField* getSearchField() const noexcept;
    GroupedItemList* getList() const noexcept;
    BottomBar* getBottomBar() const noexcept;
    juce::Viewport* getViewport() const noexcept;
    /** True while a search holds its token. */
    bool isSearchRunning() const noexcept;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado::Features::LibraryView
