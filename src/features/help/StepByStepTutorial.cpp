/*
 * Runs a script that explains the application and shows its steps on an overlay above the window.
 * Impl starts the script, which calls the natives of TutorialObject on its own thread; these hop
 * to the message thread through onOverlay() to change the message, highlights, popup or next
 * button. Natives that wait hand a releaser to a button, timer, import or file listener and then
 * block. scriptFinished() restores the project swap, then hides the overlay or leaves an error on
 * it. Teardown has to cut the script off before the members it uses are destroyed.
 */
#include "features/help/StepByStepTutorial.h"

#include "appearance/TextButtons.h"
#include "features/FeatureHost.h"
#include "features/help/CloseTutorialButton.h"
#include "features/help/TooltipPopup.h"
#include "features/help/TutorialProjectSwap.h"
#include "features/help/TutorialScript.h"
#include "kit/PianoRollDrawing.h"
#include "kit/TooltipIdAndMode.h"
#include "model/Model.h"
#include "overlays/FullWindowOverlay.h"
#include "scripting/ScriptCommandIds.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptingContext.h"
#include "scripting/ScriptingEngine.h"

namespace velmora::Lirado::Features::HelpOverlays
{
namespace
{
constexpr int dimmingColourId = 0x300004a;
constexpr int frameColourId = 0x3000050;
constexpr int messageColourId = 0x300001d;
constexpr float messageFontHeight = 25.0f;
constexpr int frameThickness = 3;
constexpr int frameGrowth = 2;
constexpr int nextButtonWidth = 100, nextButtonHeight = 50;
constexpr int closeButtonWidth = 90;
/** The shared 32-px layout height less 5. */
constexpr int closeButtonHeight = 27;
constexpr int closeButtonInset = 2;

/** The scripting engine's view of the application: the feature host's pool, model and commands. */
class HostScriptingContext final : public Scripting::ScriptingContext
{
public:
    explicit HostScriptingContext (FeatureHost& hostToUse) : host (hostToUse) {}

    juce::ThreadPool& getThreadPool() override { return host.getThreadPool(); }
    Model::Model& getModel() override { return host.getModel(); }
    juce::ApplicationCommandManager& getCommandManager() override { return host.getCommandManager(); }

private:
    FeatureHost& host;
};

/** Releases a wait once the document has finished opening or has been closed again. */
class FileOpenEvent final : private Model::File::Listener
{
public:
    // Listens from construction to destruction. An opening that ended earlier would be missed, so
    // the caller tests the file's state and creates this object in one message-thread step.
    FileOpenEvent (Model::File& fileToWatch, std::function<void()> onEnded) : file (fileToWatch), callback (std::move (onEnded))
    {
        file.addListener (this);
    }

    ~FileOpenEvent() { file.removeListener (this); }

private:
    void fileOpened() override { callback(); }
    void fileClosed() override { callback(); }

    Model::File& file;
    std::function<void()> callback;
};

/** The widest line of `text` in `font`, in pixels. */
int getWidestLine (const juce::String& text, const juce::Font& font)
{
    // Empty text gives 0.
    juce::StringArray lines;
    lines.addLines (text);
    int widest = 0;

    for (const auto& line : lines)
        widest = juce::jmax (widest, font.getStringWidth (line));

    return widest;
}
} // namespace

//==============================================================================
class StepByStepTutorial::Impl : private velmora::ApplicationContext::Listener,
                                 private Scripting::ScriptingEngine::Listener
{
public:
    class TutorialObject;

    Impl (StepByStepTutorial& ownerToUse, FeatureHost& hostToUse, StepByStepTutorialServices servicesToUse);
    ~Impl() override;

    void setMessage (const juce::String& text)
    {
        messageLabel.setText (text, juce::dontSendNotification);
        // The label is as wide as its text, so a new text needs a new layout.
        layout();
    }

    void resetHighlights()
    {
        // The popup is placed next to the first highlight, so it goes away together with the
        // highlights.
        popup.setVisible (false);
        highlights.clear();
        owner.repaint();
    }

    void highlightMatching (const std::function<bool (juce::Component&)>& matches)
    {
        // Adds to what earlier calls found; the list is emptied by resetHighlights(), so one step
        // can highlight several kinds of component.
        collectMatching (host.getMainWindowComponent(), matches);
        owner.repaint();
    }

    void showTooltip (const juce::String& title, const juce::String& description)
    {
        auto* first = getFirstHighlight();

        // Without a live highlight there is nothing to place the popup beside, and it stays as it
        // was.
        if (first == nullptr)
            return;

        popup.setVisible (true);
        popup.setText (title, description);
        popup.showNextTo (owner, *first);
    }

    juce::Component* getFirstHighlight() const
    {
        for (const auto& highlight : highlights)
            if (auto* c = highlight.getComponent())
                return c;

        return nullptr;
    }

    std::vector<juce::Rectangle<int>> getHighlightAreas() const
    {
        // Worked out anew on each call and not stored, so paint() and hitTest() use the
        // components' present positions, converted to the overlay's coordinates.
        std::vector<juce::Rectangle<int>> areas;

        for (const auto& highlight : highlights)
            if (auto* c = highlight.getComponent())
                areas.push_back (owner.getLocalArea (c, c->getLocalBounds()));

        return areas;
    }

    void paint (juce::Graphics& g)
    {
        const auto areas = getHighlightAreas();
        juce::Path dimmed;
        dimmed.addRectangle (owner.getLocalBounds().toFloat());

        // Opposite winding: under the non-zero rule every highlight is a hole in the dimming.
        for (const auto& area : areas)
            velmora::addClosedRectanglePath (dimmed, area.toFloat());

        g.setColour (owner.findColour (dimmingColourId));
        g.fillPath (dimmed);

        g.setColour (owner.findColour (frameColourId));

        for (const auto& area : areas)
        {
            // A highlight of 100 x 20 at (50, 50) gets a frame of 104 x 24 at (48, 48). The 3 px
            // line is drawn inwards from there, so it covers 2 px around the component and 1 px of
            // its edge.
            const juce::Rectangle<int> frame (area.getX() - frameGrowth, area.getY() - frameGrowth,
                                              juce::jmax (0, area.getWidth() + 2 * frameGrowth),
                                              juce::jmax (0, area.getHeight() + 2 * frameGrowth));
            // The cut keeps the frame whole at the window's edge: for a highlight at x = 0 the
            // left side moves from -2 to 0 and is still drawn 3 px thick.
            g.drawRect (frame.getIntersection (owner.getLocalBounds()), frameThickness);
        }
    }

    bool hitTest (int x, int y) const
    {
        // Declines points inside a highlight, so that the explained component can take the click,
        // and claims the rest. JUCE asks a parent before its children, so a child of the overlay
        // lying over a highlight gets no click there either.
        for (const auto& area : getHighlightAreas())
            if (area.contains (x, y))
                return false;

        return true;
    }

    void layout()
    {
        const auto bounds = owner.getLocalBounds();
        const auto font = messageLabel.getFont();

        // Equal spacers share the height that is left. With the 25 px font the message takes 250
        // px, so in a 600 px overlay each of two spacers gets 175; with the next button shown,
        // three spacers get (600 - 250 - 50) / 3 = 100.
        juce::FlexBox column;
        column.flexDirection = juce::FlexBox::Direction::column;
        column.alignItems = juce::FlexBox::AlignItems::center;
        column.items.add (juce::FlexItem().withFlex (1.0f));
        // The label may not squeeze its text, as its minimum scale is 1, so the widest line gets 3
        // px to spare.
        column.items.add (juce::FlexItem (messageLabel)
                              .withWidth ((float) (getWidestLine (messageLabel.getText(), font) + 3))
                              .withHeight (10.0f * font.getHeight()));
        column.items.add (juce::FlexItem().withFlex (1.0f));

        if (nextButton.isVisible())
        {
            column.items.add (juce::FlexItem (nextButton).withWidth ((float) nextButtonWidth).withHeight ((float) nextButtonHeight));
            column.items.add (juce::FlexItem().withFlex (1.0f));
        }

        column.performLayout (bounds);

        const auto inner = bounds.reduced (closeButtonInset);
        // Centred at the top: in an 800 px overlay x = 2 + (796 - 90) / 2 = 355 and y = 2.
        closeButton.setBounds (inner.getX() + (inner.getWidth() - closeButtonWidth) / 2, inner.getY(), closeButtonWidth, closeButtonHeight);

        // A new window size may have moved the highlighted component, so a visible popup is placed
        // again.
        if (popup.isVisible())
            if (auto* first = getFirstHighlight())
                popup.showNextTo (owner, *first);
    }

    /** Shows the button with `text`; a click calls `onClick`. */
    void showNextButton (const juce::String& text, std::function<void()> onClick)
    {
        nextButton.onClick = std::move (onClick);
        nextButton.setButtonText (text);
        nextButton.setVisible (true);
        layout();
    }

    void hideNextButton()
    {
        nextButton.onClick = nullptr;
        nextButton.setVisible (false);
        layout();
    }

    /** Ends the run as failed: the script stops, and its end shows the error. */
    void failRun()
    {
        // scriptFinished() reads this flag besides the result, so the run counts as failed
        // whatever result the stop brings. It is set before stop() in case the end is reported
        // from within that call.
        runFailed = true;
        scriptingEngine.stop();
    }

    /** Hides the overlay through its container; later calls do nothing. */
    void hideOverlay (bool async)
    {
        owner.getHideToken().hide (async, ! async);
    }

    StepByStepTutorial& owner;
    FeatureHost& host;
    // Members are built in this order and destroyed in reverse: services comes before swap, which
    // takes its demoProjectFile, and scriptingContext before scriptingEngine, which is built on
    // it.
    StepByStepTutorialServices services;
    TutorialProjectSwap swap;
    HostScriptingContext scriptingContext;
    Scripting::ScriptingEngine scriptingEngine;
    juce::Label messageLabel;
    juce::DropShadowEffect messageShadow;
    Appearance::OverlayButton nextButton;
    juce::DropShadower nextButtonShadow;
    CloseTutorialButton closeButton;
    TooltipPopup popup;
    // The interface may delete a highlighted component while the script runs. Its SafePointer then
    // reads null, and the methods that walk this list skip it.
    std::vector<juce::Component::SafePointer<juce::Component>> highlights;
    // Kept so that the destructor can detach the object, which is reference-counted and may
    // outlive this Impl.
    juce::ReferenceCountedObjectPtr<TutorialObject> tutorialObject;
    bool runFailed = false;

private:
    // Walks depth first and tests a parent before its children, so the first highlight is the
    // outermost match on its branch. A match does not end the descent, but an invisible component
    // is left out with everything below it.
    void collectMatching (juce::Component& c, const std::function<bool (juce::Component&)>& matches)
    {
        // The tutorial's own container covers the window: it is not part of what is explained.
        if (! c.isVisible() || &c == &owner || &c == owner.getParentComponent())
            return;

        if (matches (c))
            highlights.emplace_back (&c);

        for (auto* child : c.getChildren())
            collectMatching (*child, matches);
    }

    void scriptFinished (const juce::Result& result) override
    {
        // Comes first for every outcome, so the restoring has been asked for before the overlay
        // hides or the error appears.
        swap.restore();

        if (! result.failed() && ! runFailed)
        {
            // Deferred because this runs inside a callback of scriptingEngine, a member that is
            // destroyed along with the overlay.
            hideOverlay (true);
            return;
        }

        // The error stays until the user closes it; the run is over, so closing only hides.
        resetHighlights();
        setMessage (TRANS ("errorCouldNotExecuteTutorial"));
        closeButton.onClick = [this] { hideOverlay (true); };
        showNextButton (TRANS ("labelClose"), [this] { hideOverlay (true); });
    }

    void applicationQuitRequested() override
    {
        // Has to precede hideOverlay(), since that call runs the destructor and its
        // swap.restore(). No member may be touched after the hiding.
        swap.forgetPreviousProject();
        // Deletes the overlay, and this with it: its destructor stops the script and restores.
        hideOverlay (false);
    }
};

//==============================================================================
/** The host object "Tutorial": the script's calls on the overlay. Every native runs on the script's
    thread and does its interface work on the message thread; the overlay is reached only there,
    and only while the run has not been stopped. */
class StepByStepTutorial::Impl::TutorialObject final : public Scripting::ScriptingEngine::ScriptObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TutorialObject>;
    using Args = juce::var::NativeFunctionArgs;

    explicit TutorialObject (Impl& implToUse) : impl (&implToUse)
    {
        // The numbers match how many arguments each native reads, such as 2 for showTooltip. The
        // natives do not check the count themselves, so number and body have to change together.
        setNative ("initializeDemoProject", 0, &TutorialObject::initializeDemoProject);
        setNative ("sleep", 1, &TutorialObject::sleep);
        setNative ("showMessage", 1, &TutorialObject::showMessage);
        setNative ("showTooltip", 2, &TutorialObject::showTooltip);
        setNative ("waitForButton", 1, &TutorialObject::waitForButton);
        setNative ("resetHighlights", 0, &TutorialObject::resetHighlights);
        setNative ("highlightCommandButton", 1, &TutorialObject::highlightCommandButton);
        setNative ("highlightComponentWithTooltipId", 1, &TutorialObject::highlightComponentWithTooltipId);
    }

    /** Cuts the object off the overlay, which is going away. [message thread] */
    void detach() { impl = nullptr; }

    // Lets go of natives blocked in a Wait, so that a cancelled script is not left hanging in one.
    void cancelWaits() override { releaseWaits(); }

private:
    /** Runs `step` with the overlay on the message thread; false when it did not run. */
    bool onOverlay (const std::function<void (Impl&)>& step)
    {
        // The lambda holds ran and step by reference, so it relies on callOnMessageThread() not
        // returning while the lambda can still run. ran stays false when the call was dropped or
        // detach() has cleared impl; a waiting native must then return without blocking, as
        // nothing was set up to release it. impl is tested inside the lambda because detach()
        // changes it on the message thread.
        bool ran = false;
        callOnMessageThread ([&] {
            if (impl != nullptr)
            {
                ran = true;
                step (*impl);
            }
        });
        return ran;
    }

    void initializeDemoProject (const Args&)
    {
        // Shared with the import's callback, which may arrive after a cancelled wait has let this
        // native return; the callback then still writes to a live item.
        auto imported = std::make_shared<LibraryItem>();

        {
            Wait importWait (*this);
            const auto release = importWait.getReleaser();

            if (! onOverlay ([&] (Impl& overlay) {
                    overlay.swap.begin ([imported, release] (LibraryItem item) {
                        *imported = std::move (item);
                        release();
                    });
                }))
                return;

            importWait.block();

            // A cancelled wait ends without a delivered item, so nothing may be opened.
            if (importWait.isCancelled())
                return;
        }

        // The item is only read here once the import has delivered it on the message thread.
        bool opening = false;

        {
            Wait openWait (*this);

            if (! onOverlay ([&] (Impl& overlay) {
                    // An item with an empty id, or one that openDemo() turns down, leaves opening
                    // false. No wait follows, and the last step below finds no open demo and fails
                    // the run.
                    if (imported->id.isEmpty() || ! overlay.swap.openDemo (*imported))
                        return;

                    // An open that failed at once has left the document without the item's id.
                    auto& file = overlay.host.getModel().getFile();
                    // Waiting makes sense only while the file carries the item's id and is not
                    // ready yet. For a file that is ready already, the event to wait for would
                    // have passed.
                    opening = file.libraryId.get() == imported->id && ! file.isReady();

                    // The listener is created in the same message-thread step as the test above,
                    // so the opening cannot finish unnoticed between the two. If hold() returns
                    // false, block() is skipped.
                    if (opening)
                        opening = openWait.hold (std::make_unique<FileOpenEvent> (file, openWait.getReleaser()));
                }))
                return;

            if (opening)
                openWait.block();
        }

        // The wait ends alike for a file that opened and one that was closed again, so the outcome
        // is asked for here and not deduced from the release.
        onOverlay ([] (Impl& overlay) {
            if (! overlay.swap.isDemoOpen())
            {
                overlay.failRun();
                return;
            }

            overlay.swap.finishDemoSetup();
        });
    }

    void sleep (const Args& args)
    {
        const auto milliseconds = static_cast<int> (args.arguments[0]);

        // Zero and negative times return at once, without a hop to the message thread.
        if (milliseconds <= 0)
            return;

        Wait wait (*this);
        const auto release = wait.getReleaser();

        // The timer is not tied to the wait: a cancelled sleep returns early while the timer still
        // fires later and calls its own copy of release.
        if (onOverlay ([&] (Impl&) { juce::Timer::callAfterDelay (milliseconds, release); }))
            wait.block();
    }

    void showMessage (const Args& args)
    {
        const auto text = args.arguments[0].toString();
        onOverlay ([&] (Impl& overlay) { overlay.setMessage (text); });
    }

    void showTooltip (const Args& args)
    {
        const auto title = args.arguments[0].toString();
        const auto description = args.arguments[1].toString();
        onOverlay ([&] (Impl& overlay) { overlay.showTooltip (title, description); });
    }

    void waitForButton (const Args& args)
    {
        const auto text = args.arguments[0].toString();
        Wait wait (*this);
        const auto release = wait.getReleaser();

        // The click handler is the releaser itself, so a click does no more than wake the script's
        // thread.
        if (! onOverlay ([&] (Impl& overlay) { overlay.showNextButton (text, release); }))
            return;

        wait.block();
        // Hidden from here and not from the click, because hideNextButton() clears onClick and
        // would destroy that function while it is running. A cancelled wait comes this way too,
        // and the step is skipped if the overlay has been detached.
        onOverlay ([] (Impl& overlay) { overlay.hideNextButton(); });
    }

    void resetHighlights (const Args&)
    {
        onOverlay ([] (Impl& overlay) { overlay.resetHighlights(); });
    }

    void highlightCommandButton (const Args& args)
    {
        const auto name = args.arguments[0].toString();
        onOverlay ([&] (Impl& overlay) { overlay.owner.highlightCommandButton (name); });
    }

    void highlightComponentWithTooltipId (const Args& args)
    {
        const auto tooltipId = args.arguments[0].toString();
        onOverlay ([&] (Impl& overlay) { overlay.owner.highlightComponentWithTooltipId (tooltipId); });
    }

    /** Only touched on the message thread. */
    Impl* impl;
};

//==============================================================================
StepByStepTutorial::Impl::Impl (StepByStepTutorial& ownerToUse, FeatureHost& hostToUse, StepByStepTutorialServices servicesToUse)
    : owner (ownerToUse),
      host (hostToUse),
      services (std::move (servicesToUse)),
      swap (hostToUse, services.demoProjectFile),
      scriptingContext (hostToUse),
      scriptingEngine (scriptingContext),
      nextButtonShadow (juce::DropShadow (juce::Colours::black.withAlpha (0.3f), 8, { 0, 5 }))
{
    messageLabel.setName ("TutorialMessage");
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, owner.findColour (messageColourId));
    messageLabel.setFont (juce::Font (messageFontHeight, juce::Font::plain));
    messageLabel.setBorderSize ({});
    messageLabel.setMinimumHorizontalScale (1.0f);
    messageShadow.setShadowProperties (juce::DropShadow (juce::Colours::black, 5, { 0, 1 }));
    messageLabel.setComponentEffect (&messageShadow);

    nextButton.setName ("TutorialNextButton");
    nextButtonShadow.setOwner (&nextButton);

    // Only stops the script and leaves the hiding to scriptFinished(), which restores the swap
    // first.
    closeButton.onClick = [this] { scriptingEngine.stop(); };

    owner.addAndMakeVisible (messageLabel);
    owner.addAndMakeVisible (closeButton);
    // The next button and the popup are added without being shown; layout() takes their visibility
    // as the sign that they are in use.
    owner.addChildComponent (nextButton);
    owner.addChildComponent (popup);

    host.addListener (this);

    tutorialObject = new TutorialObject (*this);
    scriptingEngine.registerObject ("Tutorial", tutorialObject.get());
    scriptingEngine.addListener (this);
    // Comes last, since the script may call a native straight away. Its step has to wait for the
    // message thread, which is busy with this constructor, so it finds the overlay complete.
    // Without a script in the services, getTutorialScript() supplies one.
    scriptingEngine.execute (services.script.isNotEmpty() ? services.script : getTutorialScript());
}

StepByStepTutorial::Impl::~Impl()
{
    // The order matters. With the listeners removed first, stop() cannot call scriptFinished() on
    // an object being torn down. detach() precedes stop(), so natives still under way find no
    // overlay and skip their steps.
    host.removeListener (this);
    scriptingEngine.removeListener (this);
    tutorialObject->detach();
    scriptingEngine.stop();
    // With the engine's listener gone, scriptFinished() no longer does this for a run cut short
    // here. After a run that ended by itself this is a second call.
    swap.restore();
}

//==============================================================================
StepByStepTutorial::StepByStepTutorial (FeatureHost& host, StepByStepTutorialServices services)
{
    setName ("StepByStepTutorial");
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    impl = std::make_unique<Impl> (*this, host, std::move (services));
}

StepByStepTutorial::~StepByStepTutorial()
{
    impl.reset();
}

velmora::OverlayPlacer::HideToken StepByStepTutorial::show (FeatureHost& host, StepByStepTutorialServices services)
{
    // Has to be called before services is moved into the new overlay below. The callback is
    // optional.
    if (services.hideWindowOverlays != nullptr)
        services.hideWindowOverlays();

    return FullWindowOverlay::showFullWindow (host, std::make_unique<StepByStepTutorial> (host, std::move (services)));
}

void StepByStepTutorial::setMessage (const juce::String& text) { impl->setMessage (text); }

void StepByStepTutorial::resetHighlights() { impl->resetHighlights(); }

void StepByStepTutorial::highlightCommandButton (const juce::String& scriptCommandName)
{
    const auto commandId = Scripting::findScriptCommandId (scriptCommandName);

    // 0 stands for a name without a command. It is also what a JUCE button without a command
    // reports, so going on would highlight all such buttons.
    if (commandId == 0)
        return;

    impl->highlightMatching ([commandId] (juce::Component& c) {
        auto* button = dynamic_cast<juce::Button*> (&c);
        return button != nullptr && button->getCommandID() == commandId;
    });
}

void StepByStepTutorial::highlightComponentWithTooltipId (const juce::String& tooltipId)
{
    // An empty id would match any component for which getTooltipId() returns an empty string.
    if (tooltipId.isEmpty())
        return;

    impl->highlightMatching ([tooltipId] (juce::Component& c) { return velmora::getTooltipId (c) == tooltipId; });
}

void StepByStepTutorial::showTooltip (const juce::String& title, const juce::String& description)
{
    impl->showTooltip (title, description);
}

std::vector<juce::Component*> StepByStepTutorial::getHighlights() const
{
    std::vector<juce::Component*> result;

    for (const auto& highlight : impl->highlights)
        if (auto* c = highlight.getComponent())
            result.push_back (c);

    return result;
}

juce::Label& StepByStepTutorial::getMessageLabel() { return impl->messageLabel; }

juce::TextButton& StepByStepTutorial::getNextButton() { return impl->nextButton; }

CloseTutorialButton& StepByStepTutorial::getCloseButton() { return impl->closeButton; }

TooltipPopup& StepByStepTutorial::getPopup() { return impl->popup; }

bool StepByStepTutorial::isScriptListening() const { return impl->scriptingEngine.getNumWaitListeners() > 0; }

bool StepByStepTutorial::hitTest (int x, int y) { return impl->hitTest (x, y); }

void StepByStepTutorial::paint (juce::Graphics& g) { impl->paint (g); }

void StepByStepTutorial::resized()
{
    // A size change before the constructor's last line, or once the destructor has reset impl,
    // finds nothing to lay out.
    if (impl != nullptr)
        impl->layout();
}

bool StepByStepTutorial::keyPressed (const juce::KeyPress& key)
{
    // Returning false passes other keys on to the parent components.
    if (! FullWindowOverlay::isUnmodifiedKey (key, juce::KeyPress::escapeKey))
        return false;

    // Does not stop the script itself; that and the restoring are left to ~Impl() when the overlay
    // is deleted.
    hide (true);
    return true;
}

void StepByStepTutorial::parentHierarchyChanged()
{
    // The colour scheme in effect is known once the overlay sits in the window.
    impl->messageLabel.setColour (juce::Label::textColourId, findColour (messageColourId));

    // Posted, because only a component that is showing can take the focus and the hierarchy is
    // still changing here. This callback also comes when the overlay is taken out of its parent,
    // and it may be deleted before the message arrives, hence both tests.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<StepByStepTutorial> (this)] {
        if (safeThis != nullptr && safeThis->isShowing())
            safeThis->grabKeyboardFocus();
    });
}
} // namespace velmora::Lirado::Features::HelpOverlays
