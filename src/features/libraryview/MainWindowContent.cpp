/*
 * Connects the search field, the scrolling song list and the bottom bar of the library view to the
 * library search. A search starts when the user searches or when the model switches to the library
 * view, and its pages flow through a callback into the list, which groups them. Leaving the view,
 * shutting down or starting another search stops the running one first. The search number, changed
 * at each start and stop, decides whether an arriving page still counts.
 */
#include "features/libraryview/MainWindowContent.h"

#include "features/libraryview/BottomBar.h"
#include "features/libraryview/GroupedItemList.h"
#include "features/libraryview/SearchField.h"
#include "kit/CancellationTokenSource.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

namespace velmora::Lirado::Features::LibraryView
{
class MainWindowContent::Impl : private velmora::ModelPropertyListener, private velmora::ApplicationContext::Listener
{
public:
    Impl (MainWindowContent& ownerToUse, LibraryViewServices& servicesToUse)
        : owner (ownerToUse), services (servicesToUse), list (services), bottomBar (services.getCommandManager())
    {
        owner.addAndMakeVisible (searchField);
        owner.addAndMakeVisible (viewport);
        owner.addAndMakeVisible (bottomBar);
        // The list is a member of this object, so `false` keeps the viewport from deleting it.
        viewport.setViewedComponent (&list, false);
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);

        listenTo (getViewState().mainWindowContent);
        layOut();
        services.addListener (this);

        searchField.onSearch = [this]
        {
            // An empty item clears the selection, which may be a song the new results don't
            // contain.
            getViewState().setSelectedLibraryItem (LibraryItem {});
            startSearch();
        };
    }

    ~Impl() override
    {
        // Unregistering comes first, so that no shutdown call reaches a half-destroyed object.
        services.removeListener (this);
        cancelSearch();
    }

    void layOut()
    {
        // Slices are cut off in order and the list gets the rest: of 600 pixels in height, 64 go
        // to the bar and 20 + 28 + 20 to the search row with its gaps, leaving 468.
        auto area = owner.getLocalBounds();
        bottomBar.setBounds (area.removeFromBottom (64));
        area.removeFromTop (20);
        auto searchRow = area.removeFromTop (28);
        area.removeFromTop (20);
        searchField.setBounds (searchRow.withSizeKeepingCentre (300, searchRow.getHeight()));
        viewport.setBounds (area);

        // Room for the scroll bar is set aside even while it is hidden, so its appearance doesn't
        // change the width and with it the cards per row. Position and height are kept, as they
        // belong to scrolling and to the list.
        const int listWidth = juce::jmax (0, viewport.getMaximumVisibleWidth() - viewport.getScrollBarThickness());
        list.setBounds (list.getX(), list.getY(), listWidth, list.getHeight());
    }

    void startSearch()
    {
        cancelSearch();
        list.clear();
        list.setGroupingMode (searchField.getText().isNotEmpty() ? GroupedItemList::bySearchMatch : GroupedItemList::byRecency);

        // Pages already posted by a stopped search still arrive: each carries the number of its
        // search and is dropped unless that search is the current one. The songs come in the
        // grouping's order, so the first page fills the first screen.
        const auto number = ++*searchNumber;
        const auto order = searchField.getText().isNotEmpty() ? LibraryItemSummary::Order::byTitle
                                                              : LibraryItemSummary::Order::byLastOpenedFirst;
        // The callback checks the weak pointer before it touches `this`, so a page arriving after
        // destruction is dropped. `cancelSearch` also raises the number: from 0, the first search
        // gets 2 and the next one 4, so a late page carrying 2 is ignored.
        services.searchLibrary (searchField.getText(), order, searchTokens.getToken(),
                                [this, number, current = std::weak_ptr<int> (searchNumber)] (std::vector<LibraryItemSummary> page)
                                {
                                    if (auto alive = current.lock(); alive != nullptr && *alive == number)
                                        list.addItems (std::move (page));
                                });
    }

    void cancelSearch()
    {
        ++*searchNumber;
        searchTokens.cancel();
        // Blocks until the stopped search has given its token back; only then is the source reset
        // for the next search.
        searchTokens.waitUntilTokensReleased();
        searchTokens.reset();
    }

    Model::ViewState& getViewState() { return services.getModel().getFile().viewState; }

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& content = getViewState().mainWindowContent;
        if (property != content)
            return;

        if (content.get() == Model::ViewState::MainWindowContent::libraryView)
            startSearch();
        else
        {
            cancelSearch();
            list.clear();
        }
    }

    void applicationShuttingDown() override
    {
        // The search stops before the list is emptied, so no page can refill it; waiting for the
        // cover cache comes last, after the cards have withdrawn their requests.
        cancelSearch();
        list.clear();
        list.getCoverCache().withdrawAllAndWait();
    }

    MainWindowContent& owner;
    LibraryViewServices& services;
    SearchField searchField;
    juce::Viewport viewport;
    GroupedItemList list;
    BottomBar bottomBar;
    velmora::CancellationTokenSource searchTokens;
    std::shared_ptr<int> searchNumber = std::make_shared<int> (0);
};

MainWindowContent::MainWindowContent() = default;

MainWindowContent::~MainWindowContent() = default;

void MainWindowContent::initialise (LibraryViewServices& services)
{
    // The old object must be gone before the new one is built, since both add their components to
    // the same owner.
    impl.reset();
    impl = std::make_unique<Impl> (*this, services);
}

void MainWindowContent::resized()
{
    // A resize before `initialise` has nothing to arrange; the constructor of `Impl` does the
    // first layout itself.
    if (impl != nullptr)
        impl->layOut();
}

SearchField* MainWindowContent::getSearchField() const noexcept { return impl != nullptr ? &impl->searchField : nullptr; }
GroupedItemList* MainWindowContent::getList() const noexcept { return impl != nullptr ? &impl->list : nullptr; }
BottomBar* MainWindowContent::getBottomBar() const noexcept { return impl != nullptr ? &impl->bottomBar : nullptr; }
juce::Viewport* MainWindowContent::getViewport() const noexcept { return impl != nullptr ? &impl->viewport : nullptr; }
bool MainWindowContent::isSearchRunning() const noexcept { return impl != nullptr && impl->searchTokens.getNumTokensOut() > 0; }
} // namespace velmora::Lirado::Features::LibraryView
