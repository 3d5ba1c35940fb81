/*
 * Shows the whole song as a strip of sections, waveform, grid marks, bookmark stars, loop marks
 * and a play cursor, and hands mouse input on to a loop helper. Model changes take one of two
 * paths: update() fits the pools of child components to the model's counts and then runs layout(),
 * while changes of zoom or play position just move the marks. layout() empties the strip and adds
 * the children again, so the order of its calls decides the stacking. A resize runs layout()
 * alone, with the pools as the last update() left them.
 */
#include "features/mainview/WaveformOverview.h"

#include "appearance/IconButton.h"
#include "appearance/Icons.h"
#include "controllers/LoopRangeMouseHelper.h"
#include "controllers/ViewStateController.h"
#include "features/mainview/PlayCursorLayer.h"
#include "kit/ColoredBox.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

#include <map>

namespace velmora::Lirado::Features::MainView
{
namespace
{
namespace Colours
{
constexpr int bandBackground = 0x3000017;
constexpr int gridMark = 0x3000013;
constexpr int expandedWaveform = 0x3000006;
constexpr int collapsedWaveform = 0x3000007;
constexpr int marks = 0x300001a;
constexpr int rangeFrame = 0x300000f;
constexpr int sectionA = 0x300000a;
constexpr int sectionB = 0x300000d;
constexpr int sectionText = 0x300001d;
constexpr int bookmarkSquare = 0x300003f;
} // namespace Colours

constexpr int previewFadeMs = 200;
// LoopMarks insets its shades by this width as well. placeRangeMarks insets the shadow by the same
// 3 px with literal numbers, so a change here has to be made there too.
constexpr int marksFrameWidth = 3;

// The expanded strip ends at y 2 + 32 = 34, where the band begins. The collapsed one ends at 2 +
// 48 = 50, which is also the bottom of the collapsed waveform drawn over it.
int getSectionStripHeight (bool expanded)
{
    return expanded ? 32 : 48;
}

/** Adds `child` to `parent` just below `above` when that is a child, else on top; a child already
    there keeps its place. */
void addBelow (juce::Component& parent, juce::Component& child, juce::Component& above)
{
    // getIndexOfChildComponent answers -1 for a component that is not a child, and
    // addChildComponent takes -1 to mean on top. Otherwise the child gets the index of `above`,
    // which moves up by one.
    if (child.getParentComponent() != &parent)
        parent.addChildComponent (child, parent.getIndexOfChildComponent (&above));

    child.setVisible (true);
}

// The second flag covers the children as well, so a click passes through the whole component to
// whatever lies beneath it, usually the strip.
void takeNoClicks (juce::Component& component)
{
    component.setInterceptsMouseClicks (false, false);
}

/** Fills its bounds and frames them 3 px wide, with a soft shade along the inside of the frame. */
class LoopMarks : public juce::Component
{
public:
    LoopMarks()
    {
        for (auto* shade : { &bottom, &right, &top, &left })
        {
            takeNoClicks (*shade);
            addAndMakeVisible (*shade);
        }

        takeNoClicks (*this);
        setBufferedToImage (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (findColour (WaveformOverview::marksFillColourId));
        g.fillRect (getLocalBounds());
        g.setColour (findColour (WaveformOverview::marksFrameColourId));
        g.drawRect (getLocalBounds(), marksFrameWidth);
    }

    void resized() override
    {
        const auto local = getLocalBounds();
        // A short loop can make the marks narrower than their two frame sides. At 5 px wide the
        // inner width would be 5 - 6 = -1 and is held at 0; the shades then shrink to nothing,
        // since their 2 px thickness is capped by the inner size.
        const juce::Rectangle<int> inner (local.getX() + marksFrameWidth, local.getY() + marksFrameWidth,
                                          juce::jmax (0, local.getWidth() - 2 * marksFrameWidth),
                                          juce::jmax (0, local.getHeight() - 2 * marksFrameWidth));
        const auto vertical = juce::jmin (2, inner.getHeight());
        const auto horizontal = juce::jmin (2, inner.getWidth());

        bottom.setBounds (inner.getX(), inner.getBottom() - vertical, inner.getWidth(), vertical);
        right.setBounds (inner.getRight() - horizontal, inner.getY(), horizontal, inner.getHeight());
        top.setBounds (inner.getX(), inner.getY(), inner.getWidth(), vertical);
        left.setBounds (inner.getX(), inner.getY(), horizontal, inner.getHeight());
    }

private:
    static inline const juce::Colour edgeShade = juce::Colours::black.withAlpha (0.1f);
    static inline const juce::Colour clear = juce::Colours::transparentBlack;

    velmora::ColourGradientBox bottom { edgeShade, clear, 1, 1 };
    velmora::ColourGradientBox right { clear, edgeShade, 0, 1 };
    velmora::ColourGradientBox top { clear, edgeShade, 1, 1 };
    velmora::ColourGradientBox left { edgeShade, clear, 0, 1 };
};

/** A section's name, shortened by its trailing number when the box is too narrow for it, and hidden
    when even that does not fit: neighbouring names never run into each other or shrink to dots. */
class SectionLabel : public juce::Label
{
public:
    SectionLabel()
    {
        setJustificationType (juce::Justification::centred);
        setFont (juce::Font (22.0f, juce::Font::plain));
        setBorderSize (juce::BorderSize<int> (3));
        takeNoClicks (*this);
    }

    void setFullText (const juce::String& text) { fullText = text; }
    const juce::String& getFullText() const noexcept { return fullText; }

    // Picks the full or the trimmed name and then measures the result again, because the trimmed
    // one may still be too wide. In a 60 px box with 3 px borders, 54 px are available: a 70 px
    // name is trimmed, and it is shown if the rest measures 54 px or less. A name made of digits
    // alone trims to nothing and is hidden.
    void chooseShownText()
    {
        const auto borders = getBorderSize();
        const auto available = getWidth() - borders.getLeft() - borders.getRight();
        const auto text = WaveformOverview::getShortenedSectionName (fullText, getFont(), available);
        setText (text, juce::dontSendNotification);
        setVisible (text.isNotEmpty() && getFont().getStringWidthFloat (text) <= static_cast<float> (available));
    }

    void resized() override
    {
        chooseShownText();
        juce::Label::resized();
    }

private:
    juce::String fullText;
};

/** A star at the bottom of the band for one cluster of bookmarks; each click recalls the next one
    of the cluster. The strip checks at the click that the bookmark is still in the list, so a
    button never uses a list item that a change of the list took away. */
class BookmarkButton : public juce::Button
{
public:
    using Recall = std::function<void (const Model::Bookmark*)>;

    BookmarkButton() : juce::Button ("Bookmark"), icon (makeOptions (false))
    {
        takeNoClicks (icon);
        addAndMakeVisible (icon);
    }

    static Appearance::IconButton::Options makeOptions (bool severalBookmarks)
    {
        Appearance::IconButton::Options options;
        options.name = "Bookmark";
        options.normalSvg = severalBookmarks ? Appearance::ThemeIcons._2Star : Appearance::ThemeIcons._1Star;
        options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
        options.justification = juce::Justification::centred;
        return options;
    }

    // Runs again for a reused button at every expanded layout. The click count is left alone, so a
    // cluster's cycle goes on from where it was after the strip has been laid out again.
    void setUp (Recall recallToUse, std::vector<const Model::Bookmark*> list)
    {
        recall = std::move (recallToUse);
        bookmarks = std::move (list);
        icon.setOptions (makeOptions (bookmarks.size() > 1));
    }

    const std::vector<const Model::Bookmark*>& getBookmarks() const noexcept { return bookmarks; }

    // In the 26 x 21 button that layOutBookmarks sets, this square starts at 26 / 2 - 8 = 5 across
    // and 21 - 16 = 5 down, and reaches the button's bottom edge.
    juce::Rectangle<int> getSquare() const { return { getWidth() / 2 - 8, getHeight() - 16, 16, 16 }; }

    // Replaces the paint of juce::Button, which would call paintButton. That one is empty but has
    // to exist, because the base class declares it pure virtual.
    void paint (juce::Graphics& g) override
    {
        g.setColour (findColour (Colours::bookmarkSquare));
        g.fillRect (getSquare());
    }

    void paintButton (juce::Graphics&, bool, bool) override {}

    void resized() override { icon.setBounds (getSquare()); }

    void clicked() override
    {
        // With three bookmarks, successive clicks give n = 0, 1, 2, 3 and so the indices 0, 1, 2,
        // 0. The empty list has to be ruled out before the remainder is taken, or it would divide
        // by zero.
        const auto n = clickCount++;

        if (! recall || bookmarks.empty())
            return;

        recall (bookmarks[static_cast<size_t> (n) % bookmarks.size()]);
    }

private:
    Recall recall;
    std::vector<const Model::Bookmark*> bookmarks;
    int clickCount = 0;
    Appearance::IconButton icon;
};

/** The whole song's waveform, drawn into its cached image. */
class OverviewWaveform : public juce::Component
{
public:
    OverviewWaveform (Model::Model& modelToUse, WaveformDrawer& drawerToUse) : model (modelToUse), drawer (drawerToUse)
    {
        takeNoClicks (*this);
        setBufferedToImage (true);
    }

    void paint (juce::Graphics& g) override
    {
        auto& file = model.getFile();
        const auto expanded = file.viewState.isOverviewExpanded.get();
        const auto colour = findColour (expanded ? Colours::expandedWaveform : Colours::collapsedWaveform);
        // Passing one colour for both ends makes the drawer's gradient flat. The collapsed view
        // asks for the one-sided form, which rises from the bottom edge, and the expanded view for
        // the form around the middle line.
        drawer.draw (g, getLocalBounds(), { juce::RelativeTime(), file.length.get() }, colour, colour, ! expanded);
    }

private:
    Model::Model& model;
    WaveformDrawer& drawer;
};
} // namespace

//==============================================================================
class WaveformOverview::Impl final : public juce::MouseListener,
                                     public velmora::ModelPropertyListener,
                                     public Model::File::Listener,
                                     public Model::Grids::Listener,
                                     public Model::EngineState::Listener,
                                     public Model::Sections::Listener,
                                     public Model::Bookmarks::Listener,
                                     private juce::AsyncUpdater
{
public:
    // Members are initialised in the order of their declaration, so `model` is bound before
    // `waveform` receives it. The strip's impl pointer is still null here, so nothing in this
    // constructor may ask the strip for its time range.
    Impl (WaveformOverview& stripToUse, ControllerHost& applicationToUse, WaveformDrawer& drawerToUse)
        : model (applicationToUse.getModel()), strip (stripToUse), application (applicationToUse), drawer (drawerToUse),
          playCursor (applicationToUse), waveform (model, drawerToUse), mouseHandler (applicationToUse)
    {
        for (auto* child : std::initializer_list<juce::Component*> { &bandBackground, &sectionShadow, &rangeShadow, &previewMarks,
                                                                     &rangeMarks, &playCursor })
            takeNoClicks (*child);

        // The false keeps out events of nested children: a click on a bookmark button recalls a
        // bookmark and does not also reach the loop helper.
        strip.addMouseListener (this, false);

        auto& file = model.getFile();
        file.addListener (this);
        file.grids.addListener (this);
        file.engineState.addListener (this);
        file.analysis.sections.addListener (this);
        file.bookmarks.addListener (this);
        listenTo (file.viewState.zoomBounds, file.viewState.zoomStepSize, file.viewState.isZoomBoundsPreviewShowing,
                  file.viewState.isOverviewExpanded);

        // Covers a strip that is created while a song is already open. For songs opened later,
        // fileOpened sets the range.
        if (file.isReady())
            playCursor.setTimeRange (getSongRange());
    }

    ~Impl() override
    {
        // An update still queued would run against a half-destroyed object, so it is dropped
        // before anything else is taken down.
        cancelPendingUpdate();
        strip.removeMouseListener (this);
        auto& file = model.getFile();
        file.removeListener (this);
        file.grids.removeListener (this);
        file.engineState.removeListener (this);
        file.analysis.sections.removeListener (this);
        file.bookmarks.removeListener (this);
        // The strip does not own its children, most of which are members of this object, so they
        // are detached before they are destroyed.
        strip.removeAllChildren();
    }

    Model::File& file() { return model.getFile(); }
    bool isExpanded() { return file().viewState.isOverviewExpanded.get(); }
    juce::Range<juce::RelativeTime> getSongRange() { return { juce::RelativeTime(), file().length.get() }; }

    juce::Rectangle<int> getSectionStrip()
    {
        const auto o = strip.getLocalBounds();
        return { o.getX(), o.getY() + 2, juce::jmax (0, o.getWidth()), getSectionStripHeight (isExpanded()) };
    }

    // The band leaves 2 px free at the strip's top and bottom. For a strip 100 px high the inner
    // area runs from 2 to 98; expanded, the band starts at 2 + 32 = 34 and is 64 px high, and
    // collapsed it starts at 38 and is 60 px high. A strip too low for it gets a height of 0.
    juce::Rectangle<int> getBand()
    {
        const auto o = strip.getLocalBounds();
        const juce::Rectangle<int> inner (o.getX(), o.getY() + 2, juce::jmax (0, o.getWidth()), juce::jmax (0, o.getHeight() - 4));
        const auto top = inner.getY() + (isExpanded() ? 32 : 36);
        return { o.getX(), top, juce::jmax (0, o.getWidth()), juce::jmax (0, inner.getBottom() - top) };
    }

    //==============================================================================
    void update()
    {
        // This is the full rebuild for changes in the model's lists. The pools have to be resized
        // before layout(), which indexes them by the model's items.
        strip.removeAllChildren();
        auto& f = file();

        // The eighth grid is the finer of the two that layOutGridMarks chooses from, so the pool
        // is sized for the larger case whichever time signature applies.
        resizeArray (gridMarks, f.grids.getGrid (Model::Grid::Resolution::eighth, Model::Grid::TupletMode::straight, 0, 1).getPoints().size());
        resizeArray (sectionBoxes, static_cast<size_t> (f.analysis.sections.size()));
        resizeArray (sectionLabels, static_cast<size_t> (f.analysis.sections.size()));
        resizeArray (bookmarkButtons, static_cast<size_t> (f.bookmarks.size()));

        for (auto& mark : gridMarks)
            takeNoClicks (*mark);
        for (auto& box : sectionBoxes)
            takeNoClicks (*box);

        // Both LoopMarks look up the same two colour ids when they paint. Setting the ids on each
        // component is what makes the preview translucent and the range marks different from it.
        previewMarks.setColour (marksFillColourId, juce::Colours::white.withAlpha (0.4f));
        previewMarks.setColour (marksFrameColourId, strip.findColour (Colours::marks).withAlpha (0.6f));
        rangeMarks.setColour (marksFillColourId, strip.findColour (Colours::marks));
        rangeMarks.setColour (marksFrameColourId, strip.findColour (Colours::rangeFrame));

        layout();
    }

    // Keeps the existing components and touches just the tail, creating what is missing or
    // destroying the surplus. Raw pointers to destroyed ones, such as those handed out by
    // getGridMarks, dangle after a shrink.
    template <typename T>
    static void resizeArray (std::vector<std::unique_ptr<T>>& array, size_t size)
    {
        while (array.size() < size)
            array.push_back (std::make_unique<T>());
        array.resize (size);
    }

    void layout()
    {
        // Detaching everything first is how items disappear: a pooled component that this pass
        // does not add again stays allocated but is not drawn.
        strip.removeAllChildren();
        const auto band = getBand();
        const auto expanded = isExpanded();

        if (expanded && file().analysis.beats.size() > 0)
        {
            bandBackground.setBounds (band);
            strip.addAndMakeVisible (bandBackground);
        }

        if (expanded)
            layOutGridMarks (band);

        if (expanded)
        {
            // Leaves a fifth of the band free above and below the waveform. A band 64 px high
            // gives a shift of 64 / 5 = 12 and a waveform 64 - 24 = 40 px high.
            const auto shift = band.getHeight() / 5;
            waveform.setBounds (band.getX(), band.getY() + shift, band.getWidth(), juce::jmax (0, band.getHeight() - 2 * shift));
        }
        else
        {
            const auto o = strip.getLocalBounds();
            waveform.setBounds (o.getX(), o.getY() + 14, juce::jmax (0, o.getWidth()), 36);
        }

        strip.addAndMakeVisible (waveform);

        layOutSections();
        layOutBookmarks (band);
        // The play cursor is not a child at this point, so both marks go on top of what has been
        // added so far: the preview first, the range marks over it. The cursor added afterwards
        // then lies above both.
        placePreviewMarks();
        placeRangeMarks();

        playCursor.setBounds (band);
        strip.addAndMakeVisible (playCursor);
    }

    void layOutGridMarks (juce::Rectangle<int> band)
    {
        auto& f = file();
        const auto full = strip.findColour (Colours::gridMark);
        const auto faint = full.withAlpha (0.4f);
        const auto resolution = f.analysis.timeSignature.get().getDenominator() == 4 ? Model::Grid::Resolution::quarter
                                                                                    : Model::Grid::Resolution::eighth;
        const auto& points = f.grids.getGrid (resolution, Model::Grid::TupletMode::straight, 0, 1).getPoints();
        // The spacing of beats follows from tempo and song length. At 120 bpm, 240 s and a band of
        // 960 px it is 60 / (120 * 240) * 960 = 2 px.
        const auto bpm = f.analysis.tempo.get().getBpm();
        const auto lengthInSeconds = f.length.get().inSeconds();
        // Without a tempo (or a length) nothing but the downbeats is drawn.
        const auto pixelsPerBeat = bpm > 0.0 && lengthInSeconds > 0.0 ? 60.0 / (bpm * lengthInSeconds) * band.getWidth() : 0.0;

        // The second bound keeps the loop inside the pool, which was sized at the last update()
        // and may be shorter than the grid by now.
        for (size_t i = 0; i < points.size() && i < gridMarks.size(); ++i)
        {
            const auto& point = points[i];
            const auto downbeat = point.getType() == Model::Grid::Point::Type::downbeat;

            // Thins out the marks when they would crowd. At 2 px per beat a point with type mask 1
            // is drawn, since 2 > 1.5, while one with type mask 2 is left out, since it needs more
            // than 3 px. Downbeats pass whatever the spacing.
            if (! downbeat && ! (pixelsPerBeat > 1.5 * point.getTypeMask()))
                continue;

            auto& mark = *gridMarks[i];
            mark.setColour (velmora::ColoredBox::defaultColourId, downbeat ? full : faint);
            mark.setBounds (strip.getRoundedXAtTime (point.timestamp), band.getY(), 1, band.getHeight());
            strip.addAndMakeVisible (mark);
        }
    }

    void layOutSections()
    {
        auto& sections = file().analysis.sections;

        // The boxes were counted at the last update(). A layout caused by a resize can come after
        // the list has changed and before the next update(), and would then pair boxes with the
        // wrong sections or index past the end, so the sections are left out of that pass.
        if (static_cast<size_t> (sections.size()) != sectionBoxes.size())
            return;

        const auto expanded = isExpanded();
        const auto o = strip.getLocalBounds();
        const auto h = getSectionStripHeight (expanded);
        const auto colourA = strip.findColour (Colours::sectionA);
        const auto colourB = strip.findColour (Colours::sectionB);
        const auto textColour = strip.findColour (Colours::sectionText);
        const auto count = sections.size();

        for (int i = 0; i < count; ++i)
        {
            const auto x = strip.getRoundedXAtTime (sections[i]->timestamp.get());
            // A section reaches to the start of the next one, and the last to the strip's right
            // edge. Both edges come from the same rounding, so neighbours meet without a gap or an
            // overlap. Two sections at the same time give the first a width of 0.
            const auto next = i + 1 < count ? strip.getRoundedXAtTime (sections[i + 1]->timestamp.get()) : o.getX() + juce::jmax (0, o.getWidth());
            auto& box = *sectionBoxes[static_cast<size_t> (i)];
            auto& label = *sectionLabels[static_cast<size_t> (i)];

            box.setColour (velmora::ColoredBox::defaultColourId, i % 2 == 0 ? colourA : colourB);
            box.setBounds (x, o.getY() + 2, juce::jmax (0, next - x), h);
            label.setColour (juce::Label::textColourId, textColour);
            label.setFullText (sections[i]->label.get());
            // Setting bounds calls resized only when the size changes, so a renamed section whose
            // box keeps its size depends on an explicit call for its new text.
            label.chooseShownText();
            label.setBounds (box.getBounds());
            label.chooseShownText();
            strip.addAndMakeVisible (box);
            strip.addChildComponent (label); // shown only where its name fits

            // The waveform was added before the boxes and, when collapsed, shares their area.
            // Without this step the boxes would cover it; the labels stay in front.
            if (! expanded)
                box.toBehind (&waveform);
        }

        if (expanded && count > 0)
        {
            sectionShadow.setBounds (o.getX(), o.getY() + h + 2, juce::jmax (0, o.getWidth()), 12);
            strip.addAndMakeVisible (sectionShadow);
        }
    }

    void layOutBookmarks (juce::Rectangle<int> band)
    {
        // A collapsed strip shows no bookmarks. Nothing has to be hidden here, because layout()
        // has already detached the buttons.
        if (! isExpanded())
            return;

        auto& bookmarks = file().bookmarks;
        std::vector<int> positions;
        for (auto* bookmark : bookmarks)
            positions.push_back (strip.getRoundedXAtTime (bookmark->timestamp.get()));

        // The positions are gathered in list order, so the member indices that come back can be
        // used directly on the bookmark list.
        const auto groups = groupBookmarkPositions (positions);

        // Clustering gives at most one group per bookmark, so there may be more buttons than
        // groups; the rest stay detached.
        for (size_t i = 0; i < groups.size() && i < bookmarkButtons.size(); ++i)
        {
            const auto& [key, members] = groups[i];
            std::vector<const Model::Bookmark*> list;
            for (const auto index : members)
                list.push_back (bookmarks[index]);

            auto& button = *bookmarkButtons[i];
            // The callback captures this object, which owns the button and so outlives it. The
            // list holds raw pointers into the model, which recallBookmark checks before use.
            button.setUp ([this] (const Model::Bookmark* bookmark) { recallBookmark (bookmark); }, std::move (list));
            // The star's square sits 5 px inside the button, so starting at key - 5 puts the
            // square's left edge exactly at the cluster's key. The button ends 1 px above the
            // band's bottom.
            button.setBounds (key - 5, band.getBottom() - 22, 26, 21);
            strip.addAndMakeVisible (button);
            button.toFront (false);
        }
    }

    void recallBookmark (const Model::Bookmark* bookmark)
    {
        // Only a bookmark still in the list is used; the pointer is compared, never followed first.
        auto& bookmarks = file().bookmarks;
        const auto index = bookmarks.indexOf (bookmark);

        if (index < 0)
            return;

        if (recall)
            recall (*bookmarks[index]);
        else
            juce::Logger::writeToLog ("Overview: selectBookmark is not connected");
    }

    // Previews the range that the controller's step would give the current loop. It is called on
    // its own for zoom and position changes as well as from layout(), so it has to work whether or
    // not the marks are already a child.
    void placePreviewMarks()
    {
        auto& viewState = file().viewState;

        if (! viewState.isZoomBoundsPreviewShowing.get())
        {
            // fadeOut hides the component itself at once and fades a snapshot in its place, so
            // calling this again while the marks are hidden starts no new fade.
            animator.fadeOut (&previewMarks, previewFadeMs);
            return;
        }

        // Stops a fade that is still running, so that it cannot hide the marks after they have
        // been shown again. The false leaves them where they are instead of jumping to the fade's
        // end state.
        animator.cancelAnimation (&previewMarks, false);
        const auto loop = viewState.zoomBounds.get();
        auto stepped = loop;

        // Without a registered controller `stepped` stays equal to the loop, and the preview is
        // hidden below.
        if (auto* controller = application.getController<ViewStateController>())
            stepped = controller->getStepRange (loop, viewState.zoomStepSize.get(), model.getSettings().followPlayCursorOnStepSizeChange.get());

        if (stepped == loop)
        {
            previewMarks.setVisible (false);
            return;
        }

        const auto x1 = strip.getRoundedXAtTime (stepped.getStart());
        // The extra pixel makes the marks include the column at the end time, and the minimum
        // keeps them inside the strip. In a strip 800 px wide, an end at 400 gives 401, while an
        // end at 800 gives 801 and is cut to 800.
        const auto x2 = juce::jmin (strip.getRoundedXAtTime (stepped.getEnd()) + 1, strip.getPixelRange().getEnd());
        previewMarks.setBounds (x1, 0, juce::jmax (0, x2 - x1), strip.getHeight());
        // A fade that has run to its end leaves the alpha at 0, so without this the next preview
        // would be in place but invisible.
        previewMarks.setAlpha (1.0f);
        // Keeps the preview beneath the range marks when those are shown. While they are not, as
        // before the first layout with a ready file, it goes beneath the play cursor.
        addBelow (strip, previewMarks, rangeMarks.getParentComponent() == &strip ? static_cast<juce::Component&> (rangeMarks) : playCursor);
    }

    void placeRangeMarks()
    {
        // The loop is used only for a ready file. The marks are removed rather than left standing
        // at the previous song's loop.
        if (! file().isReady())
        {
            strip.removeChildComponent (&rangeMarks);
            strip.removeChildComponent (&rangeShadow);
            return;
        }

        const auto loop = file().viewState.zoomBounds.get();
        const auto x1 = strip.getRoundedXAtTime (loop.getStart());
        const auto x2 = juce::jmin (strip.getRoundedXAtTime (loop.getEnd()) + 1, strip.getPixelRange().getEnd());
        rangeMarks.setBounds (x1, 0, juce::jmax (0, x2 - x1), strip.getHeight());
        addBelow (strip, rangeMarks, playCursor);

        if (isExpanded() && file().analysis.sections.size() > 0)
        {
            // The shadow lies directly under the section strip and within the side frames. With x1
            // = 100 and x2 = 201 it starts at 103 and is 201 - 100 - 6 = 95 px wide, ending at 198
            // where the right frame begins.
            rangeShadow.setBounds (x1 + 3, getSectionStrip().getBottom(), juce::jmax (0, x2 - x1 - 6), 4);
            addBelow (strip, rangeShadow, playCursor);
        }
        else
        {
            strip.removeChildComponent (&rangeShadow);
        }
    }

    //==============================================================================
    void fileClosed() override { update(); }

    void fileOpened() override
    {
        update();
        // The waveform is kept in a cached image, and a new song of the same strip size would not
        // refresh it, so it is invalidated explicitly.
        waveform.repaint();
        playCursor.setTimeRange (getSongRange());
    }

    void gridsChanged() override { update(); }

    void playPositionChanged (const juce::RelativeTime&) override
    {
        // The same setting is passed to getStepRange. With it off, a moving play position leaves
        // the preview untouched, which spares the work at each position change.
        if (model.getSettings().followPlayCursorOnStepSizeChange.get())
            placePreviewMarks();
    }

    void sectionPropertyChanged (Model::Section&, velmora::ModelPropertySpec&) override { update(); }
    void sectionAdded (Model::Section&) override { update(); }

    void sectionRemoved (Model::Section&) override
    {
        // Told before the section goes: the layout skips the sections until the update after it.
        update();
        // The queued update runs from the message loop, once this notification has returned, and
        // counts the sections again. Several removals in a row are merged into one update.
        triggerAsyncUpdate();
    }

    void sectionListChanged() override { update(); }

    void bookmarkAdded (Model::Bookmark&) override { update(); }
    void bookmarkRemoved (const Model::Bookmark*) override { update(); }
    void bookmarkListChanged() override { update(); }

    void handleAsyncUpdate() override { update(); }

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        // Zoom changes can come in quick succession during a drag, so they move the marks in place
        // and do not rebuild the strip. The zoom bounds affect both marks; the step size and the
        // preview flag affect the preview alone.
        auto& viewState = file().viewState;

        if (property == viewState.zoomBounds)
        {
            placePreviewMarks();
            placeRangeMarks();
        }
        else if (property == viewState.zoomStepSize || property == viewState.isZoomBoundsPreviewShowing)
        {
            placePreviewMarks();
        }
    }

    //==============================================================================
    void mouseMove (const juce::MouseEvent& event) override { strip.setMouseCursor (mouseHandler.getCursorFor (event.x, strip)); }
    void mouseDown (const juce::MouseEvent& event) override { mouseHandler.mouseDown (event, strip); }
    void mouseDrag (const juce::MouseEvent& event) override { mouseHandler.mouseDrag (event, strip); }
    void mouseUp (const juce::MouseEvent& event) override { mouseHandler.mouseUp (event, strip); }

    void mouseDoubleClick (const juce::MouseEvent& event) override
    {
        const auto sectionStrip = getSectionStrip();

        // Double clicks count only on the section strip, so one on the band below is ignored.
        // Expanded, that means y from 2 to 33, as the bottom edge at 34 is excluded.
        if (event.x >= 0 && event.x < strip.getWidth() && event.y >= sectionStrip.getY() && event.y < sectionStrip.getBottom())
            mouseHandler.mouseDoubleClick (event, strip);
    }

    //==============================================================================
    Model::Model& model;
    WaveformOverview& strip;
    ControllerHost& application;
    WaveformDrawer& drawer;
    juce::ComponentAnimator animator;
    PlayCursorLayer playCursor;
    velmora::ColoredBox bandBackground { Colours::bandBackground };
    // These pools are sized in update(). Being in a pool does not mean being shown; that depends
    // on whether the last layout added the component to the strip.
    std::vector<std::unique_ptr<velmora::ColoredBox>> gridMarks;
    std::vector<std::unique_ptr<velmora::ColoredBox>> sectionBoxes;
    std::vector<std::unique_ptr<SectionLabel>> sectionLabels;
    std::vector<std::unique_ptr<BookmarkButton>> bookmarkButtons;
    velmora::ColourGradientBox sectionShadow { juce::Colours::transparentBlack, juce::Colours::black.withAlpha (0.3f), 1, 1 };
    velmora::ColourGradientBox rangeShadow { juce::Colours::transparentBlack, juce::Colours::black.withAlpha (0.5f), 1, 0 };
    OverviewWaveform waveform;
    LoopMarks previewMarks;
    LoopMarks rangeMarks;
    LoopRangeMouseHelper mouseHandler;
    // Empty until setBookmarkRecall is called; a click before that writes a log line instead.
    BookmarkRecall recall;
};

//==============================================================================
WaveformOverview::WaveformOverview (ControllerHost& application, WaveformDrawer& drawer)
{
    impl = std::make_unique<Impl> (*this, application, drawer);
    velmora::setTooltipIdAndMode (*this, "tooltipOverview", velmora::tooltipModeRegion);
    setBufferedToImage (true);
    // The first update has to wait until impl is assigned, because placing children by time goes
    // through getTimeRange, which reads impl.
    impl->update();
}

WaveformOverview::~WaveformOverview()
{
    // The destructor of Impl still calls the strip to remove its listener and children, so it runs
    // here, while the strip is whole.
    impl = nullptr;
}

void WaveformOverview::setBookmarkRecall (BookmarkRecall recall)
{
    // Buttons reach the callback through recallBookmark at the click, so a new one takes effect
    // without another layout.
    impl->recall = std::move (recall);
}

juce::Range<int> WaveformOverview::getPixelRange() const
{
    return { 0, juce::jmax (0, getWidth()) };
}

juce::Range<juce::RelativeTime> WaveformOverview::getTimeRange() const
{
    // Starts at 0 and ends at the song's length, so a length of 0 gives an empty range, for which
    // the mapping puts every time at the left edge.
    return { juce::RelativeTime(), impl->model.getFile().length.get() };
}

juce::Rectangle<int> WaveformOverview::getSectionStripBounds() const
{
    return impl->getSectionStrip();
}

juce::Rectangle<int> WaveformOverview::getBandBounds() const
{
    return impl->getBand();
}

// Returns pairs of a key and the indices of its members, ordered by key. The first position of a
// cluster becomes its key and does not move as members join. If bookmarkClusterWidth were 20, the
// positions 10, 25 and 40 would give key 10 with indices 0 and 1, and key 40 with index 2, since
// 40 is not below 30.
std::vector<std::pair<int, std::vector<int>>> WaveformOverview::groupBookmarkPositions (const std::vector<int>& positions)
{
    std::map<int, std::vector<int>> groups;

    for (size_t i = 0; i < positions.size(); ++i)
    {
        const auto x = positions[i];
        auto found = groups.end();

        // Keys ascend in the map, so the search can stop at the first key beyond x, and the
        // leftmost cluster that reaches x wins. A position left of a key does not join it: 25
        // followed by 10 makes two clusters.
        for (auto it = groups.begin(); it != groups.end() && it->first <= x; ++it)
        {
            if (x < it->first + bookmarkClusterWidth)
            {
                found = it;
                break;
            }
        }

        if (found == groups.end())
            found = groups.emplace (x, std::vector<int>()).first;

        found->second.push_back (static_cast<int> (i));
    }

    return { groups.begin(), groups.end() };
}

// Trims digits and spaces from the end, so "Chorus 12" becomes "Chorus" while "2nd Verse" stays as
// it is. The result is not measured again and may still be too wide, which the caller has to
// check.
juce::String WaveformOverview::getShortenedSectionName (const juce::String& fullText, const juce::Font& font, int availableWidth)
{
    if (font.getStringWidthFloat (fullText) < static_cast<float> (availableWidth))
        return fullText;

    return fullText.trimCharactersAtEnd (" 0123456789");
}

juce::Component& WaveformOverview::getWaveform() noexcept { return impl->waveform; }
juce::Component& WaveformOverview::getRangeMarks() noexcept { return impl->rangeMarks; }
juce::Component& WaveformOverview::getPreviewMarks() noexcept { return impl->previewMarks; }
juce::Component& WaveformOverview::getRangeShadow() noexcept { return impl->rangeShadow; }
juce::Component& WaveformOverview::getSectionShadow() noexcept { return impl->sectionShadow; }
juce::Component& WaveformOverview::getBandBackground() noexcept { return impl->bandBackground; }
PlayCursorLayer& WaveformOverview::getPlayCursor() noexcept { return impl->playCursor; }
juce::ComponentAnimator& WaveformOverview::getAnimator() noexcept { return impl->animator; }

// Returns the whole pool, including marks that the last layout left out. The pointers hold until
// an update() shrinks the pool or the strip goes.
std::vector<juce::Component*> WaveformOverview::getGridMarks()
{
    std::vector<juce::Component*> result;
    for (auto& mark : impl->gridMarks)
        result.push_back (mark.get());
    return result;
}

std::vector<juce::Component*> WaveformOverview::getSectionBoxes()
{
    std::vector<juce::Component*> result;
    for (auto& box : impl->sectionBoxes)
        result.push_back (box.get());
    return result;
}

std::vector<juce::Label*> WaveformOverview::getSectionLabels()
{
    std::vector<juce::Label*> result;
    for (auto& label : impl->sectionLabels)
        result.push_back (label.get());
    return result;
}

std::vector<juce::Button*> WaveformOverview::getBookmarkButtons()
{
    std::vector<juce::Button*> result;
    for (auto& button : impl->bookmarkButtons)
        result.push_back (button.get());
    return result;
}

std::vector<const Model::Bookmark*> WaveformOverview::getBookmarksOf (juce::Button& bookmarkButton)
{
    // Buttons of another class are allowed and give an empty list.
    if (auto* button = dynamic_cast<BookmarkButton*> (&bookmarkButton))
        return button->getBookmarks();

    return {};
}

void WaveformOverview::resized()
{
    // Impl is null while the strip is being constructed or destroyed. A new size changes no item
    // counts, so the layout alone is enough and the pools are kept.
    if (impl != nullptr)
        impl->layout();
}
} // namespace velmora::Lirado::Features::MainView
