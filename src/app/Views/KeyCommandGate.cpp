#include "app/Views/KeyCommandGate.h"

#include "app/Application.h"
#include "features/CommandIds.h"
#include "kit/OverlayPlacer.h"
#include "model/Model.h"
#include "overlays/AudioSettingsOverlays.h"
#include "overlays/FullWindowOverlay.h"
#include "overlays/MessageOverlay.h"

namespace velmora::Lirado::Views
{
namespace
{
/** True for the overlays that cover the whole window and hold its keys. */
bool coversTheWindow (const juce::Component& overlay)
{
    return dynamic_cast<const FullWindowOverlay*> (&overlay) != nullptr
           || dynamic_cast<const ChangeAudioSettingsOverlay*> (&overlay) != nullptr
           || dynamic_cast<const InitialAudioSettingsOverlay*> (&overlay) != nullptr;
}
} // namespace

KeyCommandGate::KeyCommandGate (Application& applicationToUse, juce::Component& mainWindow, juce::KeyPressMappingSet& mappingsToUse,
                                CommandUtils::CommandKeyListener& commandsToUse)
    : application (applicationToUse), window (mainWindow), mappings (mappingsToUse), commands (commandsToUse)
{
}

bool KeyCommandGate::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    const auto command = mappings.findCommandForKeyPress (commands.toMappedKeyPress (key));

    if (auto* overlay = findCoveringOverlay())
    {
        // A question or message waits for its answer, whichever window the key is pressed in: quitting
        // too waits for it.
        const auto waitsForAnswer = dynamic_cast<MessageOverlay*> (overlay) != nullptr;

        if (command == juce::StandardApplicationCommandIDs::quit && ! waitsForAnswer)
            return commands.keyPressed (key, origin);

        if (origin != nullptr && origin->getTopLevelComponent() == &window)
            handToOverlay (*overlay, key);
        else if (waitsForAnswer)
            answerFromAnotherWindow (*overlay, key);

        // Any other key of another window stays there: the overlay is answered in the main window.
        return true;
    }

    if (! isAllowedInShownView (command))
        return true;

    return commands.keyPressed (key, origin);
}

bool KeyCommandGate::keyStateChanged (bool isKeyDown, juce::Component* origin)
{
    if (findCoveringOverlay() != nullptr)
        return false;

    return commands.keyStateChanged (isKeyDown, origin);
}

juce::Component* KeyCommandGate::findCoveringOverlay() const
{
    auto* content = getContent();

    if (content == nullptr)
        return nullptr;

    const auto& children = content->getChildren();

    for (int i = children.size(); --i >= 0;)
        if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (children.getUnchecked (i)))
            if (auto* overlay = container->getOverlay(); overlay != nullptr && container->isVisible() && coversTheWindow (*overlay))
                return overlay;

    return nullptr;
}

juce::Component* KeyCommandGate::getContent() const
{
    if (auto* document = dynamic_cast<juce::ResizableWindow*> (&window))
        return document->getContentComponent();

    return nullptr;
}

/** Gives `key` to `overlay` when the keyboard focus lies outside every overlay (in the view behind
    it): the overlay takes the focus back and answers the key as it would have. A key coming from
    inside an overlay (a menu over it, its own fields) has been offered to it already. */
void KeyCommandGate::handToOverlay (juce::Component& overlay, const juce::KeyPress& key) const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    for (auto* c = focused; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<velmora::OverlayPlacer::Container*> (c) != nullptr)
            return;

    juce::Component::SafePointer<juce::Component> safeOverlay (&overlay);
    overlay.grabKeyboardFocus();

    if (safeOverlay != nullptr)
        overlay.keyPressed (key);
}

/** Return and Escape pressed in another window answer a waiting question or message as they do in
    the main window; the keyboard focus stays where it is. */
void KeyCommandGate::answerFromAnotherWindow (juce::Component& overlay, const juce::KeyPress& key) const
{
    if (FullWindowOverlay::isUnmodifiedKey (key, juce::KeyPress::returnKey) || FullWindowOverlay::isUnmodifiedKey (key, juce::KeyPress::escapeKey))
        overlay.keyPressed (key);
}

/** Whether the view in the window lets `command` act: the main view lets every command act. */
bool KeyCommandGate::isAllowedInShownView (juce::CommandID command) const
{
    using Content = Model::ViewState::MainWindowContent;
    const auto shown = application.getModel().getFile().viewState.mainWindowContent.get();

    if (command == 0 || (shown != Content::preferencesView && shown != Content::libraryView))
        return true;

    switch (command)
    {
        case juce::StandardApplicationCommandIDs::quit:
        case CommandUtils::showMainView:
        case CommandUtils::showPreferencesView:
        case CommandUtils::showProjectHistory:
        case CommandUtils::showWaveformInLoopView:
        case CommandUtils::showPianoRollInLoopView:
        case CommandUtils::openFileFromDisk:
        case CommandUtils::toggleMainMenu:
        case CommandUtils::toggleFullscreen:
        case CommandUtils::showHelpOverlay:
            return true;

        case CommandUtils::playPause:
        case CommandUtils::deleteSelectedLibraryItem:
            return shown == Content::libraryView;

        default:
            return false;
    }
}
} // namespace velmora::Lirado::Views
