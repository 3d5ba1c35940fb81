#pragma once

#include "appearance/TextButtons.h"
#include "kit/Function.h"
#include "overlays/FullWindowOverlay.h"

#include <deque>
#include <memory>

namespace velmora::Lirado
{
/** The application's one box for messages, questions, warnings and errors: a title, an optional
    warning or error icon, the message and one to three buttons, centred on a translucent backdrop over
    the whole main window. The box never hides itself on a button or key: it hands its own hide token
    and the answer to the caller's callback, which decides. Boxes shown through `show` stand one at a
    time: a box asked for while another stands waits until that one hides, and then shows with the
    keyboard focus (first asked, first shown), so that no box is ever drawn through another's
    backdrop. A box with only an Ok button asked for behind one of the same kind and title that has
    only an Ok button too joins it instead (up to `maxJoinedMessages` messages, a blank line apart):
    one Ok answers both callbacks. [message thread] */
class MessageOverlay : public FullWindowOverlay
{
public:
    /** The button bits of `Options::buttons`, and the answers handed to the callback. */
    enum Buttons
    {
        cancelButton = 1,
        okButton = 2,
        /** A second answer beside Ok, between Cancel and Ok; only a click gives it. */
        otherButton = 4
    };

    /** The kinds of box. */
    enum Kind
    {
        plainKind = 0,
        questionKind = 1,
        warningKind = 2,
        errorKind = 3
    };

    /** What a box shows and whom it tells. */
    struct Options
    {
        /** A `Kind`: 0 plain message, 1 question, 2 warning, 3 error. */
        int kind = plainKind;
        /** The title, already translated; shown upper-cased. */
        juce::String title;
        /** Bits of `Buttons`: 1 Cancel, 2 Ok, 3 both; 7 adds the other answer between them. */
        int buttons = okButton;
        /** Called with the box's own hide token and the answer (`cancelButton`, `okButton` or `otherButton`). */
        velmora::Function<void (velmora::OverlayPlacer::HideToken, int)> callback;
        /** The message, already translated; shown as it is, line breaks included. */
        juce::String message;
        /** The ok button's text; empty means the translation of "labelOk". Shown upper-cased. */
        juce::String okText;
        /** The cancel button's text; empty means the translation of "labelCancel". Shown upper-cased. */
        juce::String cancelText;
        /** The other button's text, shown upper-cased; used only with the `otherButton` bit. */
        juce::String otherText;
        /** Names a box that `withdraw` may take back; empty for a box only its answer closes. A named box
            never joins another. */
        juce::String tag;
    };

    /** The most messages one box says together. */
    static constexpr int maxJoinedMessages = 4;

    /** The backdrop alpha of message boxes. */
    static constexpr float backdropAlpha = 0.85f;
    /** The error backdrop: red 77, green 23, blue 36 at alpha 0.85, the same in every theme. */
    static juce::Colour getErrorBackdropColour() noexcept;

    /** Builds a box from `options` (moved in) and shows it over the whole main window, or, while a
        box shown this way stands, keeps the options until every box asked for before has hidden.
        Boxes still waiting when the application shuts down are dropped without their callbacks. The
        token the placer returns is dropped: the box is reached through the token handed to the
        callback. Allocates. */
    static void show (velmora::ApplicationContext& application, Options options);

    /** Takes back, unanswered, the box asked for with `tag` (not empty) through `show`: hides it when it
        stands (the next waiting box then shows), else drops it from the waiting ones. Its callback is not
        called; every other box stays. Returns whether there was one. */
    static bool withdraw (velmora::ApplicationContext& application, const juce::String& tag);

    /** The number of boxes waiting behind the one that stands for `application`. */
    static int getNumWaiting (velmora::ApplicationContext& application);

    /** A box for `options`, not yet shown. Allocates. */
    MessageOverlay (velmora::ApplicationContext& application, Options options);
    ~MessageOverlay() override;

    /** The options shown (the callback moved in). */
    const Options& getOptions() const noexcept { return options; }
    /** The shown button with that bit, or null. */
    juce::Button* getButton (int button) noexcept;
    /** The title label. */
    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    /** The message label. */
    const juce::Label& getMessageLabel() const noexcept { return messageLabel; }
    /** The component showing the warning or error icon, or null for kinds without one. */
    juce::Component* getIcon() const noexcept;
    /** The scrolling view that shows a message too long for the message label (hidden, with nothing
        in it, while the label holds the message). */
    const juce::Viewport& getLongMessageView() const noexcept { return longMessageView; }

    /** Lays out a 463-unit block centred vertically: the icon row (69), the title (28), the message
        (what remains, at least 293 wide and half the box's width) and the button row (44): 292 units,
        or 680 with the other button. A message whose wrapped lines need more height than its 197 units
        is shown whole instead: the block grows up to the box's height, and where the lines need more
        still, they scroll (by the wheel, the scroll bar and the arrow, page, Home and End keys). */
    void resized() override;
    /** Return answers Ok, Escape Cancel (both without Shift, Ctrl or Alt, whatever buttons are shown);
        the arrow, page, Home and End keys scroll a long message. Every key is consumed, so that none
        reaches a command behind the waiting box. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Drops the waiting boxes, then hides as every overlay does. */
    void applicationShuttingDown() override;

private:
    class IconView;
    class LongText;

    void answer (int button);
    static void showInTurn (velmora::ApplicationContext& application, Options options, std::deque<Options> waitingBehind,
                            std::deque<int> waitingCounts, int messages);
    static MessageOverlay* findStandingBox (velmora::ApplicationContext& application);
    static bool canJoin (const Options& earlier, int earlierMessages, const Options& later);
    static velmora::Function<void (velmora::OverlayPlacer::HideToken, int)> chain (velmora::Function<void (velmora::OverlayPlacer::HideToken, int)> first,
                                                                               velmora::Function<void (velmora::OverlayPlacer::HideToken, int)> second);
    void showNextWaiting();
    void setMessage (const juce::String& message);

    // The boxes shown through `show` that stand now, one per application.
    static std::vector<MessageOverlay*> standingBoxes;

    Options options;
    // Shared so that a callback that deletes the box (hiding it synchronously) finishes its call.
    std::shared_ptr<velmora::Function<void (velmora::OverlayPlacer::HideToken, int)>> callback;
    juce::Label titleLabel;
    juce::Label messageLabel;
    Appearance::OverlayButton cancel;
    Appearance::OverlayButton ok;
    Appearance::OverlayButton other;
    std::unique_ptr<IconView> icon;
    std::unique_ptr<LongText> longText;
    juce::Viewport longMessageView;
    // The boxes asked for while this one stands, in the order asked, with the number of messages
    // each says.
    std::deque<Options> waiting;
    std::deque<int> waitingMessageCounts;
    int messageCount = 1;
    bool shuttingDown = false;

    JUCE_DECLARE_NON_COPYABLE (MessageOverlay)
};
} // namespace velmora::Lirado
