/*
 * Draws the chords as bands in a time window that follows the play position. Impl exists only
 * while a song is open; it keeps one label per model chord, sorted by time, and receives the
 * engine's position reports. Each report goes through updatePosition, which takes the window from
 * getTimeRange and has layOutLabels store a target rectangle in the labels; paint later fills
 * those rectangles, and the labels draw the symbols on top. Setting lastPosition to farFuture is
 * the shared signal that the next update must repaint everything.
 */
#include "features/chordlane/ScrollingChords.h"

#include "appearance/AppearanceFunctions.h"
#include "features/mainview/BeatMarks.h"
#include "model/ChordText.h"

#include <algorithm>
#include <limits>

namespace velmora::Lirado::Features::MainView
{
namespace
{
namespace Colours
{
constexpr int firstBand = 0x300000d;
constexpr int secondBand = 0x300000a;
constexpr int passedOverlay = 0x3000005;
constexpr int hovered = 0x3000000;
} // namespace Colours

// No position is later than this, so as lastPosition it makes the forward-step test in
// updatePosition fail.
const juce::RelativeTime farFuture (std::numeric_limits<double>::max());

bool isExtraLarge (Model::Model& model)
{
    return model.getSettings().chordBarMode.get() == Model::Settings::ChordBarMode::scrollingXL;
}
} // namespace

//==============================================================================
SimpleChordLabel::SimpleChordLabel (Model::File& fileToUse, Model::Chord& chordToShow)
    : chord (chordToShow), file (fileToUse)
{
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
    // Runs after the constructor's caller has returned to the message loop, so a layout done in
    // the meantime already supplies the font and the band width.
    requestTextUpdate (true);
}

SimpleChordLabel::~SimpleChordLabel() = default;

MusicTheory::Chord SimpleChordLabel::getTransposedChord() const
{
    return file.transposeChord (chord.chord.get());
}

void SimpleChordLabel::setFont (const juce::Font& newFont, bool force)
{
    // An unforced call with an unchanged font stops here, which spares measuring the text at every
    // position report. It also stops when the label is exactly as wide as its band.
    if (! force && (newFont == font || getWidth() == target.getWidth()))
        return;

    font = newFont;
    textWidth = getChordTextWidth (getTransposedChord(), font, shortChordText) + 1;
}

void SimpleChordLabel::requestTextUpdate (bool force)
{
    // Band edges are rounded to whole pixels, so a sliding band can change its width by one. Such
    // a change is ignored: from 80, a width of 81 keeps 80, while 82 is taken over.
    if (std::abs (target.getWidth() - fittedWidth) > 1)
        fittedWidth = target.getWidth();

    // The label may be deleted before the message is handled, for example when its chord is
    // removed; the safe pointer is then null.
    juce::Component::SafePointer<SimpleChordLabel> self (this);
    juce::MessageManager::callAsync ([self, force]
                                     {
                                         auto* label = self.getComponent();

                                         if (label == nullptr)
                                             return;

                                         // The chord or its transposition may have changed under
                                         // the same font, so the stored width is measured anew
                                         // before the text is chosen.
                                         if (force)
                                             label->setFont (label->font, true);

                                         label->text = getChordTextFittingWidth (label->getTransposedChord(), label->font,
                                                                                 shortChordText, label->fittedWidth, rootChordText);
                                         label->repaint();
                                     });
}

void SimpleChordLabel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.setFont (font);
    // Uses the measured text width, not the label's narrower bounds, and no ellipsis: a symbol
    // that does not fit is cut at the label's edge.
    g.drawText (text, juce::Rectangle<int> (0, 0, juce::jmax (0, textWidth), getHeight()), juce::Justification::centredLeft, false);
}

void SimpleChordLabel::resized()
{
    requestTextUpdate (false);
}

//==============================================================================
class ScrollingChords::Impl : public Model::Chords::Listener,
                              public Model::EngineState::Listener,
                              public velmora::ModelPropertyListener
{
public:
    Impl (ScrollingChords& ownerToUse, velmora::ApplicationContext& applicationToUse)
        : owner (ownerToUse), application (applicationToUse), model (application.getModel()),
          barNumbers (application, BeatMarks::Options { true, true, true })
    {
        auto& file = model.getFile();

        for (auto* chord : file.analysis.chords)
            labels.push_back (std::make_unique<SimpleChordLabel> (file, *chord));

        // Layout walks the labels from last to first and paint takes the front one as the song's
        // first chord, so the list has to be in time order after each change.
        sortLabels();

        owner.addAndMakeVisible (barNumbers, -1);
        owner.setMouseCursor (Appearance::getIconMouseCursor());
        barNumbers.setBounds (owner.getLocalBounds().withHeight (barNumbersHeight));

        file.analysis.chords.addListener (this);
        listenTo (file.viewState.zoomBounds);
        listenTo (file.engineState.transpose);
        listenTo (file.analysis.key);

        // The owner's impl pointer is still unset while this constructor runs, so the layout
        // started here must not go through it; getTimeRange and getPixelRange read just the model
        // and the width.
        setActive (owner.isShowing());
    }

    ~Impl() override
    {
        // Stops the position reports before the labels and the bar numbers are taken off the
        // owner.
        setActive (false);
        owner.removeChildComponent (&barNumbers);

        for (auto& label : labels)
            owner.removeChildComponent (label.get());

        model.getFile().analysis.chords.removeListener (this);
    }

    // May be called repeatedly with the same value, as each change in the parent hierarchy does;
    // the active flag keeps the listener from being added or removed twice. A repeated true still
    // lays the labels out again.
    void setActive (bool shouldBeActive)
    {
        auto& engineState = model.getFile().engineState;

        if (shouldBeActive)
        {
            if (! active)
                engineState.addListener (this);

            active = true;
            updatePosition (engineState.loopBounds.get().getStart());
        }
        else
        {
            if (active)
                engineState.removeListener (this);

            active = false;
        }
    }

    void sortLabels()
    {
        // Stable, so chords with equal timestamps keep their relative order and their bands do not
        // swap.
        std::stable_sort (labels.begin(), labels.end(), [] (const auto& a, const auto& b)
                          { return a->getChord().timestamp.get() < b->getChord().timestamp.get(); });
    }

    SimpleChordLabel* findLabel (const Model::Chord& chord) const
    {
        // Compares addresses, not contents: two equal chords at different times have separate
        // labels.
        for (const auto& label : labels)
            if (&label->getChord() == &chord)
                return label.get();

        return nullptr;
    }

    void updatePosition (juce::RelativeTime position)
    {
        // A step is a forward jump of more than half a second outside scrubbing, such as 10.0 to
        // 10.6 s; it repaints only the bands that have just become passed. Going from 10.0 to
        // 10.04 s is no step and repaints the whole view. The comparison comes first, so farFuture
        // is never subtracted.
        auto step = ! model.getFile().engineState.isScrubbing() && position > lastPosition
                 && (position - lastPosition).inSeconds() > 0.5;
        const auto window = owner.getTimeRange();

        // When the window itself moved, every band moved with it: only a full repaint is right.
        if (! lastWindowStart.has_value() || *lastWindowStart != window.getStart())
            step = false;

        lastWindowStart = window.getStart();

        layOutLabels (window, position, step);
        barNumbers.setTimeRange (window, step);

        if (! step)
            owner.repaint();

        lastPosition = position;
    }

    void layOutLabels (juce::Range<juce::RelativeTime> window, juce::RelativeTime position, bool step)
    {
        // Leaves the earlier targets and labels as they are when the position lies outside the
        // window.
        if (window.isEmpty() || labels.empty() || ! window.contains (position))
            return;

        // Must agree with getPreferredHeight, which adds the 20 px strip: 48 gives 68 and 32 gives
        // 52. The font follows at 28.8 or 43.2 px.
        const auto bandHeight = isExtraLarge (model) ? 48 : 32;
        const auto font = juce::Font (0.9f * static_cast<float> (bandHeight), juce::Font::plain);
        const auto left = 0;
        // Going from the last chord to the first, rightLimit is the left edge of the band to the
        // right and next is the start time of the following chord. With a width of 1000 and chords
        // at x -200, 200 and 600, the bands become 600 to 1000, 200 to 600 and 0 to 200; an
        // earlier chord then finds rightLimit at -200 and is taken out.
        auto rightLimit = owner.getWidth();
        auto next = window.getEnd();

        for (auto it = labels.rbegin(); it != labels.rend(); ++it)
        {
            auto& label = **it;
            const auto time = label.getChord().timestamp.get();
            const auto x = owner.getRoundedXAtTime (time);

            if (time < window.getEnd() && rightLimit > left)
            {
                const auto l = juce::jmax (x, left);
                const juce::Rectangle<int> target (l, barNumbersHeight, rightLimit - l, bandHeight);
                label.setTarget (target);

                // Kept from before the update, so that a step can tell a band that has just become
                // passed from one that was already faded.
                const auto wasPassed = label.isPassed();
                label.setPassed (position > next);

                // A band that starts left of the window shows its symbol at the window's edge,
                // whether its chord sounds or is over: no band in view is left without a name.
                label.setFont (font, false);
                // Comes after setFont, which updates the text width used here and compares the
                // label's old width. A band of 100 px with a text width of 41 gives a label 39 px
                // wide, inset by 2. A changed size calls resized, which fits the text again.
                label.setBounds (l + 2, barNumbersHeight, juce::jmax (0, juce::jmin (target.getWidth(), label.getTextWidth()) - 2),
                                 bandHeight);

                if (label.getRight() <= left)
                    owner.removeChildComponent (&label);
                else if (label.getParentComponent() != &owner)
                    owner.addAndMakeVisible (label, -1);
                else if (step && ! wasPassed && label.isPassed())
                    owner.repaint (target);

                // Set only for bands in view: chords after the window leave the limit at the right
                // edge for the last visible one.
                rightLimit = x;
            }
            else
            {
                // A width of zero makes paint skip the band, which would otherwise be drawn at its
                // last place.
                label.setTargetWidth (0);

                if (label.getParentComponent() == &owner && label.isVisible())
                    owner.repaint (label.getBounds());

                owner.removeChildComponent (&label);
            }

            // Also updated for chords beyond the window, so the last visible band is passed only
            // at its real successor's start. The song's last chord has the window's end as limit
            // and stays unpassed while the position is inside.
            next = time;
        }
    }

    void removeLabel (const Model::Chord& chord)
    {
        // Destroying a label also takes it off the owner, as a component leaves its parent when
        // deleted.
        labels.erase (std::remove_if (labels.begin(), labels.end(), [&chord] (const auto& l) { return &l->getChord() == &chord; }),
                      labels.end());
    }

    void chordPropertyChanged (Model::Chord& chord, velmora::ModelPropertySpec& property) override
    {
        // A moved chord needs just the new order here; its band follows at the next layout.
        if (property == chord.timestamp)
            sortLabels();
        else if (property == chord.chord)
            if (auto* label = findLabel (chord))
                label->requestTextUpdate (true);
    }

    void chordAdded (Model::Chord& chord) override
    {
        labels.push_back (std::make_unique<SimpleChordLabel> (model.getFile(), chord));
        sortLabels();
    }

    void chordRemoved (Model::Chord& chord) override { removeLabel (chord); }

    void chordListReplaced() override
    {
        // Every chord object is new; an old label could match a new object at a reused address.
        labels.clear();
        // With the list empty, the general update below builds a label for each chord.
        chordListChanged();
    }

    void chordListChanged() override
    {
        // Undo, redo and loading replace chord objects without telling which.
        const auto& chords = model.getFile().analysis.chords;
        // Labels whose chord is still in the list survive with their font and band; the loop after
        // this adds the ones that are absent.
        labels.erase (std::remove_if (labels.begin(), labels.end(), [&chords] (const auto& l) { return chords.indexOf (&l->getChord()) < 0; }),
                      labels.end());

        for (auto* chord : chords)
            if (findLabel (*chord) == nullptr)
                labels.push_back (std::make_unique<SimpleChordLabel> (model.getFile(), *chord));

        sortLabels();

        for (auto& label : labels)
            label->requestTextUpdate (true);

        // The bands may have changed anywhere, so the next update must not settle for a partial
        // repaint.
        lastPosition = farFuture;
    }

    void playbackStateChanged (bool) override { lastPosition = farFuture; }

    void playPositionChanged (const juce::RelativeTime& position) override { updatePosition (position); }

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& file = model.getFile();

        if (property == file.viewState.zoomBounds)
        {
            lastPosition = farFuture;
        }
        else if (property == file.engineState.transpose || property == file.analysis.key)
        {
            for (auto& label : labels)
                label->requestTextUpdate (true);
        }
    }

    ScrollingChords& owner;
    velmora::ApplicationContext& application;
    Model::Model& model;
    std::vector<std::unique_ptr<SimpleChordLabel>> labels;
    BeatMarks barNumbers;
    juce::RelativeTime lastPosition = farFuture;
    std::optional<juce::RelativeTime> lastWindowStart;
    bool active = false;
};

//==============================================================================
ScrollingChords::ScrollingChords (velmora::ApplicationContext& applicationToUse, const ChordLaneActions& actionsToUse)
    : application (applicationToUse), model (application.getModel()), actions (actionsToUse)
{
    // JUCE then sets no clip to the component's bounds before painting, so paint has to limit what
    // it fills.
    setPaintingIsUnclipped (true);
    model.getFile().addListener (this);

    // A view made while a song is open shows it at once.
    if (model.getFile().isReady())
        impl = std::make_unique<Impl> (*this, application);
}

ScrollingChords::~ScrollingChords()
{
    model.getFile().removeListener (this);
    // Impl's destructor calls back into this component to remove the children, so it runs here
    // while the component is still whole.
    impl.reset();
}

int ScrollingChords::getPreferredHeight() const
{
    if (impl == nullptr)
        return 0;

    return isExtraLarge (model) ? 68 : 52;
}

juce::Range<int> ScrollingChords::getPixelRange() const
{
    return { 0, juce::jmax (0, getWidth()) };
}

juce::Range<juce::RelativeTime> ScrollingChords::getTimeRange() const
{
    auto& file = model.getFile();
    const auto position = file.engineState.getPlayPosition().inSeconds();
    const auto zoom = file.viewState.zoomBounds.get();
    const auto zoomStart = zoom.getStart().inSeconds();
    const auto span = (zoom.getEnd() - zoom.getStart()).inSeconds();

    // Written as a negation so that a span that is not a number also gives the empty range; this
    // also keeps the division below from a zero span.
    if (! (span > 0.0))
        return { zoom.getStart(), zoom.getStart() };

    const auto length = juce::jmin (span, maxWindowSeconds);
    // Keeps the position at the same fraction of the window as of the loop view. With a loop view
    // of 30 to 70 s and the position at 40 s, a quarter of the way in, the window is 37.5 to 47.5
    // s. A span of up to 10 s is shown whole and does not slide.
    const auto start = position - (position - zoomStart) * length / span;
    return { juce::RelativeTime (start), juce::RelativeTime (start + length) };
}

std::vector<SimpleChordLabel*> ScrollingChords::getLabels() const
{
    std::vector<SimpleChordLabel*> result;

    if (impl != nullptr)
        for (auto& label : impl->labels)
            result.push_back (label.get());

    return result;
}

BeatMarks* ScrollingChords::getBarNumbers() const
{
    return impl != nullptr ? &impl->barNumbers : nullptr;
}

void ScrollingChords::updatePosition (juce::RelativeTime position)
{
    if (impl != nullptr)
        impl->updatePosition (position);
}

void ScrollingChords::fileClosing()
{
    impl.reset();
    repaint();
}

void ScrollingChords::fileOpened()
{
    // Destroys the old Impl first; the assignment alone would build the new one while the old one
    // still had its labels and listeners in place.
    impl.reset();
    impl = std::make_unique<Impl> (*this, application);
}

void ScrollingChords::mouseDown (const juce::MouseEvent& event)
{
    barNumbersPress.reset();

    if (event.y < barNumbersHeight)
        barNumbersPress = std::make_pair (event.x, getTimeAtPixel (event.x));
}

void ScrollingChords::mouseUp (const juce::MouseEvent& event)
{
    // Takes the press and clears it in one go, so it cannot serve a later release.
    const auto press = std::exchange (barNumbersPress, std::nullopt);

    // A shorter drag goes on below as a click. Distance is measured in pixels, so the sliding
    // window does not turn a still pointer into a drag.
    if (press.has_value() && std::abs (event.x - press->first) >= minLoopWidth)
    {
        // The window slides while the song plays: the press keeps the time it was made at, the
        // release takes the time under it now, both within the window's pixels.
        const auto end = getTimeAtPixel (juce::jlimit (0, juce::jmax (0, getWidth()), event.x));
        // Ordering the two times lets the drag run in either direction.
        actions.callSetTemporaryLoop ({ juce::jmin (press->second, end), juce::jmax (press->second, end) });
        return;
    }

    // Uses the place of the release, so a drag that began on the bands also acts on the chord
    // where it ends.
    const auto time = getTimeAtPixel (event.x);
    auto* chord = model.getFile().analysis.chords.getChordBefore (time);

    if (chord == nullptr)
        actions.callSetPosition (time);
    else if (chord == actions.callGetEditedModelChord())
        actions.callStopEditing();
    else
        actions.callEditChord (*chord);
}

void ScrollingChords::parentHierarchyChanged()
{
    if (impl != nullptr)
        impl->setActive (isShowing());
}

void ScrollingChords::paint (juce::Graphics& g)
{
    if (impl == nullptr || impl->labels.empty() || getTimeRange().isEmpty())
        return;

    const auto clip = g.getClipBounds();
    const auto& labels = impl->labels;

    // Up to the song's first chord (its band's target is stale once the chord left the window).
    const auto firstX = juce::jlimit (0, getWidth(), getRoundedXAtTime (labels.front()->getChord().timestamp.get()));
    const auto before = juce::Rectangle<int> (0, 0, firstX, getHeight()).getIntersection (clip);

    if (before.getWidth() > 0 && before.getHeight() > 0)
    {
        g.setColour (findColour (Colours::secondBand).overlaidWith (juce::Colours::white.withAlpha (0.5f)));
        g.fillRect (before);
    }

    const auto mouse = getMouseXYRelative();
    const auto mouseOver = isMouseOver (true);
    auto shade = 0;

    for (const auto& label : labels)
    {
        const auto target = label->getTarget();
        const auto r = target.getIntersection (clip);
        // The shade advances before bands out of view are skipped, so it depends on the chord's
        // place in the song: even indices take firstBand, odd ones secondBand. Advancing it for
        // visible bands alone would make the colours flip as chords scroll out.
        const auto flag = shade;
        shade = 1 - shade;

        if (r.getWidth() <= 0 || r.getHeight() <= 0)
            continue;

        auto colour = findColour (flag == 1 ? Colours::secondBand : Colours::firstBand);

        if (label->isPassed())
            colour = colour.withMultipliedSaturation (0.2f).overlaidWith (findColour (Colours::passedOverlay).withAlpha (0.2f));

        // The hovered area starts at y 0, so pointing at the bar numbers above a band highlights
        // it too. This replaces the faded colour of a passed band.
        if (mouseOver && mouse.x >= target.getX() && mouse.x < target.getRight() && mouse.y >= 0 && mouse.y < target.getBottom())
            colour = findColour (Colours::hovered);

        g.setColour (colour);
        g.fillRect (r);
    }
}

void ScrollingChords::resized()
{
    if (impl != nullptr)
        impl->barNumbers.setBounds (getLocalBounds().withHeight (barNumbersHeight));
}
} // namespace velmora::Lirado::Features::MainView
