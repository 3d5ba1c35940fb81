#pragma once

#include "FrameTestSupport.h"

#include "app/Views/MainWindowContent.h"
#include "features/CommandIds.h"
#include "features/mainview/Feature.h"
#include "model/Model.h"

namespace lirado::test
{
/** Command helpers over the running application's command manager. */
struct CommandProbe
{
    velmora::Lirado::Application& app;

    juce::ApplicationCommandInfo info (int id) const
    {
        juce::ApplicationCommandInfo result (id);
        app.getCommandManager().getTargetForCommand (id, result);
        return result;
    }

    bool isActive (int id) const { return (info (id).flags & juce::ApplicationCommandInfo::isDisabled) == 0; }
    bool isTicked (int id) const { return (info (id).flags & juce::ApplicationCommandInfo::isTicked) != 0; }
    /** Invokes the command synchronously (the command manager checks the active state first). */
    bool invoke (int id) const { return app.getCommandManager().invokeDirectly (id, false); }

    /** Sends a key press with modifiers to the main window's peer. */
    bool press (int keyCode, int modifiers = 0) const
    {
        return app.getMainWindow().getPeer()->handleKeyPress (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0));
    }

    velmora::Lirado::Model::File& file() const { return app.getModel().getFile(); }
    velmora::Lirado::Features::MainView::Feature& mainView() const
    {
        return *app.getFeature<velmora::Lirado::Features::MainView::Feature>();
    }
};

/** Expects the open song to have nothing to undo, as a song just opened (`what` names how): Ctrl+Z
    and the undo command leave its document, its library id and the mixer's switches as they are. */
inline void expectNothingToUndo (velmora::Lirado::Application& app, const juce::String& what)
{
    auto& file = app.getModel().getFile();
    auto& mixer = app.getModel().getMixer();
    const auto document = file.writeVersionStamp();
    const auto id = file.libraryId.get();
    const auto chords = mixer.chordEnable.get();
    const auto liveInput = mixer.liveInputEnable.get();
    EXPECT_FALSE (app.getUndoManager().canUndo()) << what << ": " << app.getUndoManager().getUndoDescription();

    const CommandProbe commands { app };
    commands.press ('z', juce::ModifierKeys::ctrlModifier);
    commands.invoke (velmora::Lirado::Features::MainView::Feature::undoCommandId);

    EXPECT_TRUE (file.writeVersionStamp().isEquivalentTo (document)) << what << ": an undo changed the song";
    EXPECT_EQ (file.libraryId.get(), id) << what;
    EXPECT_EQ (mixer.chordEnable.get(), chords) << what;
    EXPECT_EQ (mixer.liveInputEnable.get(), liveInput) << what;
}

/** The application with the test song open and the main view shown. */
class FeatureFixture : public SongFixture
{
protected:
    void SetUp() override
    {
        SongFixture::SetUp();
        if (HasFatalFailure())
            return;

        ASSERT_TRUE (waitForMainView());
    }

    CommandProbe commands() { return { *app }; }
    velmora::Lirado::Model::ViewState& viewState() { return app->getModel().getFile().viewState; }
    velmora::Lirado::Model::EngineState& engine() { return app->getModel().getFile().engineState; }
    juce::Component* shownContent() { return app->getMainWindow().getMainWindowContent()->getContent(); }
};

/** The application before any song is opened, the main view shown. */
class NoSongFixture : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        if (HasFatalFailure())
            return;

        writeSettingsFile();
        seedBeforeStart();
        if (HasFatalFailure())
            return;

        startApplication();
        ASSERT_TRUE (waitForMainView());
    }

    /** Runs after the settings file is written, before the application starts. */
    virtual void seedBeforeStart() {}

    CommandProbe commands() { return { *app }; }
};
} // namespace lirado::test
