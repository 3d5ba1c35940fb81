#pragma once

#include "kit/ApplicationContext.h"
#include "kit/Function.h"
#include "kit/OverlayPlacer.h"
#include "model/ViewState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora::Lirado
{
class ControllerBase;
class ControllerEngine;

namespace Model
{
class Model;
}

/** What the controllers use of the application object: its model, worker pool, format managers,
    the other controllers and the message boxes. The application implements it. Everything here runs
    on the message thread, except `getThreadPool` (any thread). */
class ControllerHost : public velmora::ApplicationContext
{
public:
    /** The one worker pool of the application. [any thread] */
    virtual juce::ThreadPool& getThreadPool() = 0;
    /** The controllers, in creation order (empty before initialise and after shutdown). */
    virtual juce::OwnedArray<ControllerBase>& getControllers() = 0;
    /** The format manager that recognises and chooses audio files. */
    virtual juce::AudioFormatManager& getAudioFormatManager() = 0;
    /** The format manager that creates readers. */
    virtual juce::AudioFormatManager& getReaderFormatManager() = 0;

    /** The first controller whose type is T or derives from it, in creation order; null when none. */
    template <typename T>
    T* getController()
    {
        for (auto* controller : getControllers())
            if (auto* found = dynamic_cast<T*> (controller))
                return found;

        return nullptr;
    }

    // Message boxes over the main window; they return at once. Texts are already translated; an empty
    // button text means the box's default text.

    /** Plain message with one button. */
    virtual void showMessage (const juce::String& title, const juce::String& message, const juce::String& okText = {}) = 0;
    /** Question with Cancel and OK; `callback` gets true for OK. An empty callback is never called. */
    virtual void showQuestion (const juce::String& title, const juce::String& message, Function<void (bool)> callback,
                               const juce::String& okText = {}, const juce::String& cancelText = {}) = 0;
    /** Warning with one button. */
    virtual void showWarning (const juce::String& title, const juce::String& message) = 0;
    /** Warning question with Cancel and OK; `callback` as in showQuestion. */
    virtual void showWarningQuestion (const juce::String& title, const juce::String& message, Function<void (bool)> callback,
                                      const juce::String& okText = {}, const juce::String& cancelText = {}) = 0;
    /** Error with one button, titled with the translation of "errorError". */
    virtual void showErrorMessage (const juce::String& message) = 0;
    /** Question with Cancel and two answers, Return giving the first and Escape Cancel: `callback` gets
        1 for the first answer, 2 for the second and 0 for Cancel. An empty callback is never called. A
        host without a box of three buttons asks with the first answer and Cancel alone. */
    virtual void showChoice (const juce::String& title, const juce::String& message, Function<void (int)> callback,
                             const juce::String& firstText, const juce::String& secondText, const juce::String& cancelText = {})
    {
        juce::ignoreUnused (secondText);
        auto shared = std::make_shared<Function<void (int)>> (std::move (callback));
        showQuestion (title, message,
                      [shared] (bool first)
                      {
                          if (*shared)
                              (*shared) (first ? 1 : 0);
                      },
                      firstText, cancelText);
    }

    // Undo history and playback engine.

    /** The undo history that every model edit goes through. */
    virtual juce::UndoManager& getUndoManager() = 0;

    /** Starts a new undo step named `actionName`: an operation that a user gesture calls begins one,
        so that everything the gesture changes, reactions included, is undone at once. Nothing is
        recorded when the gesture changes nothing. */
    void beginUndoTransaction (const juce::String& actionName) { getUndoManager().beginNewTransaction (actionName); }

    /** The playback engine, as the controllers call it. */
    virtual ControllerEngine& getControllerEngine() = 0;

    // Opening and exporting songs: what the file controller and the project packages need of the
    // layers above the controllers. Each does nothing by default.

    /** Shows the loading overlay over the main window while a song opens; it hides itself. */
    virtual void showLoadingOverlay() {}
    /** Shows a progress overlay with `text` (already translated) and returns its token. */
    virtual velmora::OverlayPlacer::HideToken showProgressOverlay (const juce::String& text)
    {
        juce::ignoreUnused (text);
        return {};
    }
    /** Replaces the text of the progress overlay that `token` stands for (already translated);
        nothing once it is gone. */
    virtual void setProgressOverlayText (const velmora::OverlayPlacer::HideToken& token, const juce::String& text)
    {
        juce::ignoreUnused (token, text);
    }
    /** Stores the live-input plug-in's current state in the open document's engine state: before the
        document is saved, and before a bookmark takes or leaves it. Records no undo step. */
    virtual void storeLiveInputPluginState() {}

    // Main window and main view, as the view-state controller asks for them. The defaults do nothing.

    /** Opens the main window's main menu. */
    virtual void showMainMenu() {}
    /** Shows the project sidebar in the main view. */
    virtual void showProjectSidebar() {}
    /** Makes `content` what the main view's loop view shows. */
    virtual void setLoopViewContent (Model::ViewState::LoopViewContent content) { juce::ignoreUnused (content); }
    /** Shows the preferences with the plug-in settings group opened. */
    virtual void showPluginSettings() {}
    /** Applies the colour scheme of the settings' colour theme to the default look-and-feel and
        repaints the main window. */
    virtual void applyColourTheme() {}
};
} // namespace velmora::Lirado
