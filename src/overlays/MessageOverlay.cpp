#include "overlays/MessageOverlay.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/Icons.h"

#include <algorithm>
#include <cmath>

namespace velmora::Lirado
{
namespace
{
/** The icon text of a kind; null for kinds without an icon. */
const char* getIconText (int kind)
{
    // Both icons are the same in every theme: the light set always holds them.
    if (kind == MessageOverlay::warningKind)
        return Appearance::LightIcons.WarnYel;

    if (kind == MessageOverlay::errorKind)
        return Appearance::LightIcons.WarnRed;

    return nullptr;
}

// The layout's heights in units: the fixed items of the block, and the block as it stands for a
// message that fits.
constexpr int iconRowHeight = 69;
constexpr int fixedItemsHeight = iconRowHeight + 30 + 28 + 25 + 70 + 44;
constexpr int standardBlockHeight = 463;

/** `text` in `font` broken into lines of at most `width` (at spaces, and within a word longer than a
    line), each centred, the first line's top at 0. */
juce::GlyphArrangement arrangeLines (const juce::Font& font, const juce::String& text, float width)
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, text, 0.0f, font.getAscent(), juce::jmax (1.0f, width), juce::Justification::horizontallyCentred);
    return glyphs;
}

/** The height the lines of `glyphs` take. */
int getLinesHeight (const juce::GlyphArrangement& glyphs)
{
    if (glyphs.getNumGlyphs() == 0)
        return 0;

    return static_cast<int> (std::ceil (glyphs.getBoundingBox (0, -1, true).getBottom()));
}
} // namespace

/** The message label's text, font and colour drawn whole at the width it is given: the content of
    the scrolling view of a message too long for the label, which would cut it at both ends. */
class MessageOverlay::LongText : public juce::Component
{
public:
    explicit LongText (const juce::Label& labelToShow) : label (labelToShow) {}

    /** The height the whole text needs at `width`, the label's border included. */
    int getHeightFor (int width) const
    {
        const auto border = label.getBorderSize();
        return getLinesHeight (arrangeLines (label.getFont(), label.getText(), static_cast<float> (width - border.getLeftAndRight())))
               + border.getTopAndBottom();
    }

    void resized() override
    {
        // The view draws the text itself, so it carries the text for those who read it out.
        setTitle (label.getText());
        const auto border = label.getBorderSize();
        lines = arrangeLines (label.getFont(), label.getText(), static_cast<float> (getWidth() - border.getLeftAndRight()));
        lines.moveRangeOfGlyphs (0, -1, static_cast<float> (border.getLeft()), static_cast<float> (border.getTop()));
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (label.findColour (juce::Label::textColourId));
        lines.draw (g);
    }

private:
    const juce::Label& label;
    juce::GlyphArrangement lines;
};

/** Paints an icon drawing, with its drop shadow, fitted into its bounds: centred and keeping the
    proportions of the drawing's own size. */
class MessageOverlay::IconView : public juce::Component
{
public:
    /** Null for a null or unreadable icon text. */
    static std::unique_ptr<IconView> create (const char* svgText)
    {
        const auto xml = svgText != nullptr ? juce::parseXML (juce::String::fromUTF8 (svgText)) : nullptr;
        auto drawing = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;

        if (drawing == nullptr)
            return {};

        Appearance::addDropShadow (*drawing, juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 4, { 0, 2 }));
        // The size the drawing declares, margins included; its painted bounds are smaller.
        juce::Rectangle<float> area (0.0f, 0.0f, (float) xml->getDoubleAttribute ("width"), (float) xml->getDoubleAttribute ("height"));

        if (area.isEmpty())
            area = drawing->getDrawableBounds();

        return std::unique_ptr<IconView> (new IconView (std::move (drawing), area));
    }

    /** The drawing's own width in units. */
    float getDrawingWidth() const noexcept { return ownArea.getWidth(); }

    void paint (juce::Graphics& g) override
    {
        g.addTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (ownArea, getLocalBounds().toFloat()));
        drawing->draw (g, 1.0f);
    }

private:
    IconView (std::unique_ptr<juce::Drawable> drawingToShow, juce::Rectangle<float> ownAreaOfDrawing)
        : drawing (std::move (drawingToShow)),
          ownArea (ownAreaOfDrawing)
    {
        setInterceptsMouseClicks (false, false);
    }

    std::unique_ptr<juce::Drawable> drawing;
    juce::Rectangle<float> ownArea;
};

juce::Colour MessageOverlay::getErrorBackdropColour() noexcept
{
    return juce::Colour (77, 23, 36).withAlpha (static_cast<juce::uint8> (backdropAlpha * 255.996f));
}

MessageOverlay::MessageOverlay (velmora::ApplicationContext& application, Options optionsToUse)
    : FullWindowOverlay (application, backdropAlpha),
      options (std::move (optionsToUse)),
      callback (std::make_shared<velmora::Function<void (velmora::OverlayPlacer::HideToken, int)>> (std::move (options.callback)))
{
    if (options.kind == errorKind)
        setBackdropColour (getErrorBackdropColour());

    icon = IconView::create (getIconText (options.kind));

    styleLabel (titleLabel, 30.0f, juce::Justification::centred);
    styleLabel (messageLabel, 18.0f, juce::Justification::centred);
    titleLabel.setText (options.title.toUpperCase(), juce::dontSendNotification);
    messageLabel.setText (options.message, juce::dontSendNotification);

    cancel.setButtonText ((options.cancelText.isNotEmpty() ? options.cancelText : TRANS ("labelCancel")).toUpperCase());
    ok.setButtonText ((options.okText.isNotEmpty() ? options.okText : TRANS ("labelOk")).toUpperCase());
    other.setButtonText (options.otherText.toUpperCase());

    if (icon != nullptr)
        addAndMakeVisible (*icon);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);

    longText = std::make_unique<LongText> (messageLabel);
    longMessageView.setViewedComponent (longText.get(), false);
    longMessageView.setScrollBarsShown (true, false);
    // The box keeps the keyboard: it scrolls the view itself, and Return and Escape stay its own.
    longMessageView.setWantsKeyboardFocus (false);
    longMessageView.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                                      messageLabel.findColour (juce::Label::textColourId).withMultipliedAlpha (0.5f));
    addChildComponent (longMessageView);

    if ((options.buttons & cancelButton) != 0)
        addAndMakeVisible (cancel);

    if ((options.buttons & okButton) != 0)
        addAndMakeVisible (ok);

    if ((options.buttons & otherButton) != 0)
        addAndMakeVisible (other);

    // Keys go to the box, never to a button: Return answers Ok whichever button was clicked last.
    cancel.setWantsKeyboardFocus (false);
    ok.setWantsKeyboardFocus (false);
    other.setWantsKeyboardFocus (false);
    cancel.onClick = [this] { answer (cancelButton); };
    ok.onClick = [this] { answer (okButton); };
    other.onClick = [this] { answer (otherButton); };
}

std::vector<MessageOverlay*> MessageOverlay::standingBoxes;

MessageOverlay::~MessageOverlay()
{
    // Deleted without hiding (its container went at shutdown): what waited goes with it.
    standingBoxes.erase (std::remove (standingBoxes.begin(), standingBoxes.end(), this), standingBoxes.end());
}

MessageOverlay* MessageOverlay::findStandingBox (velmora::ApplicationContext& application)
{
    for (auto* box : standingBoxes)
        if (&box->getApplication() == &application)
            return box;

    return nullptr;
}

bool MessageOverlay::canJoin (const Options& earlier, int earlierMessages, const Options& later)
{
    return earlier.buttons == okButton && later.buttons == okButton && earlier.kind == later.kind && earlier.title == later.title
           && earlier.okText == later.okText && earlier.tag.isEmpty() && later.tag.isEmpty() && earlierMessages < maxJoinedMessages;
}

velmora::Function<void (velmora::OverlayPlacer::HideToken, int)> MessageOverlay::chain (velmora::Function<void (velmora::OverlayPlacer::HideToken, int)> first,
                                                                                     velmora::Function<void (velmora::OverlayPlacer::HideToken, int)> second)
{
    auto shared = std::make_shared<std::pair<velmora::Function<void (velmora::OverlayPlacer::HideToken, int)>,
                                             velmora::Function<void (velmora::OverlayPlacer::HideToken, int)>>> (std::move (first), std::move (second));

    return [shared] (velmora::OverlayPlacer::HideToken token, int button)
    {
        // Each caller hears the answer; a second hide of the same box does nothing.
        if (shared->first)
            shared->first (token, button);

        if (shared->second)
            shared->second (token, button);
    };
}

void MessageOverlay::show (velmora::ApplicationContext& application, Options options)
{
    // The backdrops are translucent: a second box over the first would show both texts at once.
    auto* standing = findStandingBox (application);

    if (standing == nullptr)
    {
        showInTurn (application, std::move (options), {}, {}, 1);
        return;
    }

    // The same kind of notice again (two songs not saved): one box says both.
    if (standing->waiting.empty() && canJoin (standing->options, standing->messageCount, options))
    {
        standing->options.message << "\n\n" << options.message;
        standing->setMessage (standing->options.message);
        *standing->callback = chain (std::move (*standing->callback), std::move (options.callback));
        ++standing->messageCount;
        return;
    }

    if (! standing->waiting.empty() && canJoin (standing->waiting.back(), standing->waitingMessageCounts.back(), options))
    {
        auto& last = standing->waiting.back();
        last.message << "\n\n" << options.message;
        last.callback = chain (std::move (last.callback), std::move (options.callback));
        ++standing->waitingMessageCounts.back();
        return;
    }

    standing->waiting.push_back (std::move (options));
    standing->waitingMessageCounts.push_back (1);
}

bool MessageOverlay::withdraw (velmora::ApplicationContext& application, const juce::String& tag)
{
    auto* standing = findStandingBox (application);

    if (tag.isEmpty() || standing == nullptr)
        return false;

    if (standing->options.tag == tag)
    {
        standing->hide (true);
        return true;
    }

    auto& waiting = standing->waiting;

    for (size_t i = 0; i < waiting.size(); ++i)
    {
        if (waiting[i].tag == tag)
        {
            waiting.erase (waiting.begin() + (std::ptrdiff_t) i);
            standing->waitingMessageCounts.erase (standing->waitingMessageCounts.begin() + (std::ptrdiff_t) i);
            return true;
        }
    }

    return false;
}

int MessageOverlay::getNumWaiting (velmora::ApplicationContext& application)
{
    const auto* standing = findStandingBox (application);
    return standing != nullptr ? static_cast<int> (standing->waiting.size()) : 0;
}

void MessageOverlay::showInTurn (velmora::ApplicationContext& application, Options options, std::deque<Options> waitingBehind,
                                 std::deque<int> waitingCounts, int messages)
{
    auto box = std::make_unique<MessageOverlay> (application, std::move (options));
    auto* shown = box.get();
    shown->waiting = std::move (waitingBehind);
    shown->waitingMessageCounts = std::move (waitingCounts);
    shown->messageCount = messages;
    standingBoxes.push_back (shown);
    showFullWindow (application, std::move (box), [shown] { shown->showNextWaiting(); });
}

void MessageOverlay::showNextWaiting()
{
    // Called as hiding starts, while this box still exists.
    standingBoxes.erase (std::remove (standingBoxes.begin(), standingBoxes.end(), this), standingBoxes.end());

    if (shuttingDown || waiting.empty())
        return;

    auto next = std::move (waiting.front());
    waiting.pop_front();
    const auto messages = waitingMessageCounts.front();
    waitingMessageCounts.pop_front();
    showInTurn (getApplication(), std::move (next), std::move (waiting), std::move (waitingMessageCounts), messages);
}

void MessageOverlay::applicationShuttingDown()
{
    shuttingDown = true;
    waiting.clear();
    waitingMessageCounts.clear();
    FullWindowOverlay::applicationShuttingDown();
}

void MessageOverlay::setMessage (const juce::String& message)
{
    messageLabel.setText (message, juce::dontSendNotification);
    // A message grown by another may no longer fit its area.
    resized();
}

juce::Component* MessageOverlay::getIcon() const noexcept
{
    return icon.get();
}

juce::Button* MessageOverlay::getButton (int button) noexcept
{
    if (button == cancelButton && cancel.getParentComponent() == this)
        return &cancel;

    if (button == okButton && ok.getParentComponent() == this)
        return &ok;

    if (button == otherButton && other.getParentComponent() == this)
        return &other;

    return nullptr;
}

void MessageOverlay::answer (int button)
{
    // The callback may delete this box: only locals are used once it runs.
    const auto keptCallback = callback;

    if (*keptCallback)
        (*keptCallback) (getHideToken(), button);
}

bool MessageOverlay::keyPressed (const juce::KeyPress& key)
{
    if (isUnmodifiedKey (key, juce::KeyPress::returnKey))
    {
        answer (okButton);
        return true;
    }

    if (isUnmodifiedKey (key, juce::KeyPress::escapeKey))
    {
        answer (cancelButton);
        return true;
    }

    if (longMessageView.isVisible()
        && (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::pageUpKey)
            || key.isKeyCode (juce::KeyPress::pageDownKey) || key.isKeyCode (juce::KeyPress::homeKey) || key.isKeyCode (juce::KeyPress::endKey)))
    {
        longMessageView.keyPressed (key);
        return true;
    }

    // The box waits for its answer: a key it does not use must not reach a command of the window
    // behind it (an undo there would change what the question is about).
    return true;
}

void MessageOverlay::resized()
{
    juce::FlexBox buttonRow;
    buttonRow.flexDirection = juce::FlexBox::Direction::row;
    const auto showsCancel = (options.buttons & cancelButton) != 0;
    const auto showsOk = (options.buttons & okButton) != 0;
    const auto showsOther = (options.buttons & otherButton) != 0;

    if (showsCancel && showsOk && showsOther)
    {
        buttonRow.items.add (juce::FlexItem (cancel).withFlex (1.0f));
        buttonRow.items.add (juce::FlexItem().withWidth (10.0f));
        buttonRow.items.add (juce::FlexItem (other).withFlex (1.0f));
        buttonRow.items.add (juce::FlexItem().withWidth (10.0f));
        buttonRow.items.add (juce::FlexItem (ok).withFlex (1.0f));
    }
    else if (showsCancel && showsOk)
    {
        buttonRow.items.add (juce::FlexItem (cancel).withFlex (1.0f));
        buttonRow.items.add (juce::FlexItem().withWidth (10.0f));
        buttonRow.items.add (juce::FlexItem (ok).withFlex (1.0f));
    }
    else
    {
        buttonRow.items.add (juce::FlexItem().withFlex (0.25f));

        if (showsCancel || showsOk)
            buttonRow.items.add (juce::FlexItem (options.buttons == okButton ? ok : cancel).withFlex (0.5f));
        else
            buttonRow.items.add (juce::FlexItem().withFlex (0.5f));

        buttonRow.items.add (juce::FlexItem().withFlex (0.25f));
    }

    // A message whose lines need more than the standard block leaves it is drawn whole in a view of
    // its own: the block grows to the box's height, and the view scrolls what still does not fit.
    const auto messageWidth = juce::jmax (static_cast<float> (getWidth()) * 0.5f, 293.0f);
    const auto neededHeight = longText->getHeightFor (juce::roundToInt (messageWidth));
    const auto isLong = neededHeight > standardBlockHeight - fixedItemsHeight;
    const auto blockHeight = isLong ? juce::jmax (standardBlockHeight, juce::jmin (getHeight(), fixedItemsHeight + neededHeight))
                                    : standardBlockHeight;
    juce::Component& messageArea = isLong ? static_cast<juce::Component&> (longMessageView) : messageLabel;

    juce::FlexBox content;
    content.flexDirection = juce::FlexBox::Direction::column;

    if (icon != nullptr)
        content.items.add (juce::FlexItem (*icon)
                               .withWidth (icon->getDrawingWidth())
                               .withHeight (static_cast<float> (iconRowHeight))
                               .withAlignSelf (juce::FlexItem::AlignSelf::center));
    else
        content.items.add (juce::FlexItem().withHeight (static_cast<float> (iconRowHeight)));

    content.items.add (juce::FlexItem().withHeight (30.0f));
    content.items.add (juce::FlexItem (titleLabel).withHeight (28.0f));
    content.items.add (juce::FlexItem().withHeight (25.0f));
    content.items.add (juce::FlexItem (messageArea)
                           .withFlex (1.0f)
                           .withWidth (messageWidth)
                           .withAlignSelf (juce::FlexItem::AlignSelf::center));
    content.items.add (juce::FlexItem().withHeight (70.0f));
    content.items.add (juce::FlexItem (buttonRow).withHeight (44.0f).withWidth (showsOther ? 680.0f : 292.0f).withAlignSelf (juce::FlexItem::AlignSelf::center));

    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::column;
    outer.items.add (juce::FlexItem().withFlex (1.0f));
    outer.items.add (juce::FlexItem (content).withHeight (static_cast<float> (blockHeight)));
    outer.items.add (juce::FlexItem().withFlex (1.0f));
    outer.performLayout (getLocalBounds());

    messageLabel.setVisible (! isLong);
    longMessageView.setVisible (isLong);

    if (isLong)
    {
        auto textWidth = longMessageView.getWidth();
        auto textHeight = longText->getHeightFor (textWidth);

        if (textHeight > longMessageView.getHeight())
        {
            textWidth -= longMessageView.getScrollBarThickness();
            textHeight = longText->getHeightFor (textWidth);
        }

        longText->setSize (textWidth, textHeight);
        // The same size may hold another text (a message joined to it).
        longText->resized();
        longText->repaint();
    }
}
} // namespace velmora::Lirado
