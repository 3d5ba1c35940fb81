/*
 * Builds the components that the loop view shows for the piano roll, the focus display and the
 * waveform, and connects them to the application's controllers. Edits leave a content through call
 * tables or small interface objects, most of which look their controller up when called and do
 * nothing while there is none. Objects that a content refers to sit in a holder base listed before
 * the content base, so they exist before it and outlive it. The application is captured by
 * reference throughout, so it must outlive the returned components.
 */
#include "features/viewfeatures/LoopViewContentFactories.h"

#include "controllers/ChordEditController.h"
#include "controllers/FocusController.h"
#include "controllers/SpectrogramController.h"
#include "controllers/SynthController.h"
#include "controllers/ViewStateController.h"
#include "engine/Engine.h"
#include "features/FeatureHost.h"
#include "features/chordlane/ChordEditControllerAdapter.h"
#include "features/chordlane/ChordLayer.h"
#include "features/mainview/Feature.h"
#include "features/mainview/TimelineCalls.h"
#include "features/focusview/LoopViewContent.h"
#include "features/pianoroll/LoopViewContent.h"
#include "features/waveformview/LoopViewContent.h"

namespace velmora::Lirado::Features
{
namespace
{
/** A panel with a name, standing where a loop-view content goes. */
class PlainPanel : public juce::Component
{
public:
    // The component name doubles as the text that paint() draws.
    explicit PlainPanel (const juce::String& nameToShow) { setName (nameToShow); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (0x300001c).darker (0.05f));
        g.setColour (findColour (0x3000002).withAlpha (0.6f));
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (getName(), getLocalBounds().reduced (10), juce::Justification::centred, 1);
    }
};

/** The time line's calls connected to the view-state controller and the main window. */
MainView::TimelineCalls makeTimelineCalls (FeatureHost& app)
{
    using RT = juce::RelativeTime;
    // Looks the controller up anew on each call, so that no controller pointer is stored in the
    // table. The lambda is copied into the entries below, each of which tests the result for null
    // and otherwise drops the call.
    const auto controller = [&app] { return app.getController<ViewStateController>(); };
    MainView::TimelineCalls calls;

    // An empty optional is forwarded as it is, so the controller can tell "no loop selected" from
    // a range.
    calls.setSelectedLoopBounds = [controller] (std::optional<juce::Range<RT>> range)
    {
        if (auto* c = controller())
            c->setSelectedLoopBounds (range);
    };
    calls.toggleTemporaryLoop = [controller] (RT time)
    {
        if (auto* c = controller())
            c->toggleTemporaryLoop (time);
    };
    calls.endTemporaryLoop = [controller]
    {
        if (auto* c = controller())
            c->endTemporaryLoop();
    };
    calls.increaseStepSize = [controller] (bool refit, RT time)
    {
        if (auto* c = controller())
            c->increaseStepSize (refit, time);
    };
    calls.decreaseStepSize = [controller] (bool refit, RT time)
    {
        if (auto* c = controller())
            c->decreaseStepSize (refit, time);
    };
    // The direction travels as an int flag, 1 for forward and 0 for backward, not as a signed step
    // of 1 or -1.
    calls.stepLoop = [controller] (int kind, bool forward)
    {
        if (auto* c = controller())
            c->stepLoop (kind, forward ? 1 : 0);
    };
    calls.zoomInAt = [controller] (RT time)
    {
        if (auto* c = controller())
            c->zoomInAt (time);
    };
    calls.zoomOutAt = [controller] (RT time)
    {
        if (auto* c = controller())
            c->zoomOutAt (time);
    };
    calls.shiftLoop = [controller] (RT offset)
    {
        if (auto* c = controller())
            c->shiftLoop (offset);
    };
    // Overlays belong to the application and not to a controller, so this entry needs no lookup
    // and no null test.
    calls.keepOverlay = [&app] (const velmora::OverlayPlacer::HideToken& token) { app.keepOverlay (token); };
    return calls;
}

/** The piano roll's pitch zoom connected to the spectrogram controller and its loop shift to the
    view-state controller. */
struct PianoRollActionsHolder
{
    explicit PianoRollActionsHolder (FeatureHost& app)
    {
        const auto spectrogram = [&app] { return app.getController<SpectrogramController>(); };
        // Scale and offset are in-out parameters: the controller corrects them in place. Without a
        // controller they keep the values the caller passed, so the zoom is then unconstrained.
        actions.constrainZoom = [spectrogram] (double& scale, double& offset)
        {
            if (auto* c = spectrogram())
                c->constrainZoom (scale, offset);
        };
        actions.setZoom = [spectrogram] (double scale, double offset)
        {
            if (auto* c = spectrogram())
                c->setZoom (scale, offset);
        };
        actions.setZoomPreview = [spectrogram] (double scale, double offset)
        {
            if (auto* c = spectrogram())
                c->setZoomPreview (scale, offset);
        };
        actions.shiftLoop = [&app] (juce::RelativeTime offset)
        {
            if (auto* c = app.getController<ViewStateController>())
                c->shiftLoop (offset);
        };
    }

    // Users such as ZoomBoundsSpectrogramView take the actions by reference and require them to
    // outlive the view. That is why they live in a base class and not in a member of the content.
    PianoRoll::PianoRollActions actions;
};

/** The piano-roll content together with the actions it calls (constructed first, destroyed last). */
class ConnectedPianoRollContent : private PianoRollActionsHolder,
                                  public PianoRollView::LoopViewContent
{
public:
    // Bases are initialised in the order of the class declaration, whatever the order written
    // here. Moving the holder behind LoopViewContent, or turning `actions` into a member, would
    // hand the content an object that is not constructed yet.
    explicit ConnectedPianoRollContent (FeatureHost& app)
        : PianoRollActionsHolder (app),
          PianoRollView::LoopViewContent (app, app.getThreadPool(), actions)
    {
    }
};

/** The focus display's points from the application's engine; none where the engine is not the
    playback engine (a test engine, say). [focus display's rendering thread] */
class EngineFocusSource : public FocusView::FocusDataSource
{
public:
    // The cast is made once, so that copyFocusData() can run on the rendering thread without
    // asking the application for anything. The pointer is kept without ownership: the engine must
    // outlive this source, and an engine exchanged later would not be noticed.
    explicit EngineFocusSource (FeatureHost& app) : engine (dynamic_cast<Engine*> (&app.getControllerEngine())) {}

    bool copyFocusData (std::vector<FocusPoint>& points) override
    {
        // Without a playback engine the result is false and `points` stays as the caller passed
        // it.
        return engine != nullptr && engine->copyFocusData (points);
    }

private:
    Engine* engine;
};

/** The focus view's edits sent to the focus and spectrogram controllers. [message thread] */
class ControllerFocusActions : public FocusView::FocusViewActions
{
public:
    explicit ControllerFocusActions (FeatureHost& app) : application (app) {}

    // Opens a named undo transaction and changes no range itself; the new ranges arrive through
    // setFocusRanges().
    void beginSelectionGesture() override { application.beginUndoTransaction ("Change focus"); }

    void setFocusRanges (juce::Range<MusicTheory::Frequency> frequencyRange, juce::Range<double> azimuthRange) override
    {
        if (auto* focus = application.getController<FocusController>())
            focus->setFocusRanges (frequencyRange, azimuthRange);
    }

    void restartHighResolutionSpectrogram() override
    {
        if (auto* spectrogram = application.getController<SpectrogramController>())
            spectrogram->updateHighResSpectrogram();
    }

private:
    FeatureHost& application;
};

// Joins the point source and the actions in one base, so that both are ready when
// FocusView::LoopViewContent receives them. The source is read on the rendering thread, so it has
// to survive until the content's destructor has finished.
struct FocusServicesHolder
{
    explicit FocusServicesHolder (FeatureHost& app) : source (app), focusActions (app) {}

    EngineFocusSource source;
    ControllerFocusActions focusActions;
};

/** The focus content together with its point source and actions (constructed first, destroyed last). */
class ConnectedFocusContent : private FocusServicesHolder,
                              public FocusView::LoopViewContent
{
public:
    explicit ConnectedFocusContent (FeatureHost& app)
        : FocusServicesHolder (app),
          FocusView::LoopViewContent (app, source, focusActions)
    {
    }
};

// Holds the adapter for the chord lane. Unlike the call tables it is bound to one controller for
// its whole life, so it is created only after the lookup in installChordLayer() has succeeded.
struct ChordEditingHolder
{
    explicit ChordEditingHolder (ChordEditController& controller) : chordEditing (controller) {}

    MainView::ChordEditor::ChordEditControllerAdapter chordEditing;
};

/** The chord lane with its connection to the chord-edit controller (constructed first, destroyed last). */
class ConnectedChordLayer : private ChordEditingHolder,
                            public MainView::ChordLayer
{
public:
    ConnectedChordLayer (FeatureHost& app, ChordEditController& controller)
        : ChordEditingHolder (controller),
          MainView::ChordLayer (app, chordEditing, makeSeams (app))
    {
    }

private:
    // Static because it runs while the bases are still being initialised, when the members of this
    // object can't be used yet.
    static Seams makeSeams (FeatureHost& app)
    {
        Seams seams;
        seams.keepOverlay = [&app] (const velmora::OverlayPlacer::HideToken& token) { app.keepOverlay (token); };
        seams.setPosition = [&app] (juce::RelativeTime position) { app.getControllerEngine().setPosition (position); };
        // Wraps the range in an optional because setSelectedLoopBounds() also accepts "no range".
        // A range of 4 s to 8 s arrives as an optional holding 4 to 8 s; even an empty range of 4
        // s to 4 s arrives as a filled optional, not as an empty one.
        seams.setTemporaryLoop = [&app] (juce::Range<juce::RelativeTime> range)
        {
            if (auto* controller = app.getController<ViewStateController>())
                controller->setSelectedLoopBounds (std::optional<juce::Range<juce::RelativeTime>> (range));
        };
        return seams;
    }
};

/** Puts the chord lane into a loop-view content; without a chord-edit controller the empty stand-in stays. */
void installChordLayer (FeatureHost& app, LoopViewContentImplBase& layers)
{
    // The lookup happens once, while the content is built. A controller that appears later does
    // not bring the chord lane in.
    auto* controller = app.getController<ChordEditController>();

    if (controller == nullptr)
        return;

    auto layer = std::make_unique<ConnectedChordLayer> (app, *controller);
    // The raw pointer has to be taken before the move, which leaves `layer` null. The height
    // function keeps it and asks for the height anew on each call, so it must not be called after
    // the layer has been destroyed.
    auto* chords = layer.get();
    layers.setChordLayer (std::move (layer), [chords] { return chords->getPreferredHeight(); });
}
} // namespace

std::unique_ptr<juce::Component> createPianoRollLoopViewContent (FeatureHost& application)
{
    // The concrete type is kept until the return, because setCalls(), setNoteEditCalls() and
    // getLayers() are not part of juce::Component.
    auto content = std::make_unique<ConnectedPianoRollContent> (application);
    content->setCalls (makeTimelineCalls (application));

    PianoRoll::NoteEditCalls noteCalls;
    noteCalls.playNote = [&application] (int channel, int noteNumber, int durationMs)
    {
        // Without a synth controller the note is silently skipped; the edit that asked for it is
        // not affected here.
        if (auto* synth = application.getController<SynthController>())
            synth->playNote (channel, noteNumber, durationMs);
    };
    noteCalls.beginUndoTransaction = [&application] { application.beginUndoTransaction ("Edit notes"); };
    content->setNoteEditCalls (noteCalls);
    installChordLayer (application, content->getLayers());
    return content;
}

std::unique_ptr<juce::Component> createFocusLoopViewContent (FeatureHost& application)
{
    // The focus content gets everything through its constructor: it receives no time line calls
    // and no chord lane here.
    return std::make_unique<ConnectedFocusContent> (application);
}

std::unique_ptr<juce::Component> createWaveformLoopViewContent (FeatureHost& application)
{
    // The choice between content and panel is made once. The main view feature must therefore be
    // available from the application before this runs, or the plain panel stays for the life of
    // the component.
    auto* mainView = application.getFeature<MainView::Feature>();

    if (mainView == nullptr)
        return std::make_unique<PlainPanel> ("Waveform");

    auto content = std::make_unique<WaveformView::LoopViewContent> (application, mainView->getWaveformDrawer());
    content->setCalls (makeTimelineCalls (application));
    installChordLayer (application, content->getLayers());
    return content;
}
} // namespace velmora::Lirado::Features
