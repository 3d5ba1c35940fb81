/*
 * Keeps the audio graph in step with the model and brings back to the model what is heard. Impl
 * listens to the model and pushes each change into the engine processor and the live input; while
 * the song plays, a timer returns the audible position and watches the device's block count. Two
 * players share one device manager: the main one is attached from construction on, the live one
 * from opening a file until it closes. Playback that finishes, fails to read or loses its device
 * ends in playbackFinished, which sets the model back. The Engine methods forward to Impl, so they
 * have no effect until initialise has run.
 */
#include "engine/Engine.h"

#include "engine/AudioLoopExporter.h"
#include "engine/DeviceHeartbeat.h"
#include "engine/EngineProcessor.h"
#include "engine/FilePlayerProcessor.h"
#include "engine/LibraryPreviewPlayer.h"
#include "engine/LiveInputProcessor.h"
#include "engine/MetronomeClicks.h"
#include "engine/PlaybackMapping.h"
#include "model/Model.h"

#include <array>
#include <atomic>
#include <cstring>
#include <utility>

namespace velmora::Lirado
{
//======================================================================================================
class Engine::Impl : public ApplicationContext::Listener,
                     public Model::File::Listener,
                     public Model::EngineState::Listener,
                     public Model::Focus::Listener,
                     public Model::Mixer::Listener,
                     public Model::Beats::Listener,
                     public Model::Settings::Listener,
                     public juce::Timer,
                     public Model::PlayClock,
                     private juce::ChangeListener,
                     private velmora::ModelPropertyListener
{
public:
    // Sets up the graph and its callbacks before listening to the model, so that a notification
    // finds everything it needs in place. The live player gets its processor here but joins the
    // device in fileOpened.
    Impl (Engine& ownerToUse, EngineHost& hostToUse)
        : owner (ownerToUse),
          host (hostToUse),
          model (host.getModel()),
          deviceManager (owner.deviceManager),
          previewPlayer (host)
    {
        // After a device switch the time-stretch engines (tens of milliseconds to make) are made away from
        // the message thread, and the song joins in once they are ready; the device opened first gets them
        // at once, so that Play at start-up is heard in the next block.
        engineProcessor.getFilePlayer().setPreparesInBackground (true);
        mainPlayer.setProcessor (&engineProcessor);
        deviceManager.addAudioCallback (&mainPlayer);
        // If a device is already open, the manager calls audioDeviceAboutToStart at once, which
        // counts as a start. The start counts therefore mean something when compared with each
        // other, not as absolute numbers.
        deviceManager.addAudioCallback (&heartbeat);
        deviceManager.addChangeListener (this);
        liveInput.setPlayHead (&livePlayHead);
        livePlayer.setProcessor (&liveInput);

        engineProcessor.onPlaybackFinished = [this]
        {
            // The graph also lets go of its resources when the device stops under it (a sound server
            // that died): that ends playback as well, and the user is told as for a silent device.
            if (model.getFile().engineState.isPlaying() && checkDeviceLost())
                return;

            // Reached when the song came to its end on a working device, or when the model was not
            // playing. If checkDeviceLost returned true, it has already ended playback and told
            // the user.
            playbackFinished();
        };
        engineProcessor.onSongReadFailed = [this] { songReadFailed(); };
        engineProcessor.onStartPositionAtLoopStartChanged = [this]
        { callListeners (&Engine::Listener::startPositionAtLoopStartChanged); };
        engineProcessor.onNoteStatesChanged = [this] { copyNoteStates(); };

        host.addListener (this);

        auto& file = model.getFile();
        file.addListener (this);
        file.engineState.addListener (this);
        file.engineState.focus.addListener (this);
        // The model can now ask this object for the audible position at a given time. The pointer
        // is not owned, so detach has to take it back.
        file.engineState.setPlayClock (this);
        model.getMixer().addListener (this);
        file.analysis.beats.addListener (this);
        model.getSettings().addListener (this);
        // Changes of these two properties arrive in modelPropertyChanged, which tells them apart
        // by comparing with mainWindowContent alone.
        listenTo (file.analysis.tempo, file.viewState.mainWindowContent);
    }

    ~Impl() override { detach(); }

    //==================================================================================================
    void applicationQuitRequested() override { detach(); }

    // Undoes the constructor, on quitting or on destruction, whichever comes first; the second
    // call returns at once. The order matters: the callbacks leave the device before it closes,
    // and the processors are unset after that, so no block is rendered from a graph being taken
    // apart.
    void detach()
    {
        if (detached)
            return;

        detached = true;
        stopTimer();
        deviceManager.removeChangeListener (this);
        interrupted.reset();

        auto& file = model.getFile();
        model.getSettings().removeListener (this);
        file.analysis.beats.removeListener (this);
        model.getMixer().removeListener (this);
        file.engineState.focus.removeListener (this);
        file.engineState.removeListener (this);

        // Another clock may have been installed since, for instance by a newer owner of the
        // playback; that one must stay.
        if (file.engineState.getPlayClock() == this)
            file.engineState.setPlayClock (nullptr);

        file.removeListener (this);
        host.removeListener (this);

        // Does no harm when no file was opened: the manager ignores the removal of a callback it
        // does not hold.
        deviceManager.removeAudioCallback (&livePlayer);
        deviceManager.removeAudioCallback (&heartbeat);
        deviceManager.removeAudioCallback (&mainPlayer);
        deviceManager.closeAudioDevice();
        mainPlayer.setProcessor (nullptr);
        // An editor must go before the processor it shows, so it is deleted while the live input
        // is still whole.
        deleteEditor();
        livePlayer.setProcessor (nullptr);
        engineProcessor.setAudioSource (nullptr);
        engineProcessor.onPlaybackFinished = nullptr;
        engineProcessor.onSongReadFailed = nullptr;
        engineProcessor.onStartPositionAtLoopStartChanged = nullptr;
        engineProcessor.onNoteStatesChanged = nullptr;
    }

    //==================================================================================================
    void fileOpened() override
    {
        // What was cut off or failed belongs to the previous song. If it were kept, a device
        // coming back would start this song at the old one's position.
        interrupted.reset();
        lastReadFailure.reset();
        readFailureToTell = false;
        auto& file = model.getFile();
        engineProcessor.setAudioSource (file.getReaderFactory());
        engineProcessor.setNoteSequence ({});
        engineProcessor.setMetronomeResolution (static_cast<int> (file.engineState.metronomeResolution.get()));
        updatePlayRange();
        rebuildMetronomeClicks();
        updateMetronomeState();

        // One snapshot of the settings serves all the steps below, so they agree with each other.
        const auto settings = PlaybackMapping::readSettings (model);
        const auto targets = getTargets();
        PlaybackMapping::applyLevels (settings, targets);
        PlaybackMapping::applyMutes (settings, targets);
        PlaybackMapping::applyStretchFactor (settings, targets);
        engineProcessor.setSynthTuningFrequency (model.getSettings().tuningFrequency.get().getHz());
        PlaybackMapping::applyPitchFactor (settings, targets);
        PlaybackMapping::applyFocusState (settings, targets);
        PlaybackMapping::applyFocusRanges (settings, targets);
        applyLiveInputLevels (settings);
        engineProcessor.setNoteLevelWhenScrubbing (model.getSettings().noteLevelWhenScrubbing.get());
        livePlayHead.setTempo (LiveInputAudioPlayHead::readPlaybackTempo (model));

        // Joined last, so that the live input's first block already has its levels and the tempo.
        deviceManager.addAudioCallback (&livePlayer);
    }

    // Takes the live player off the device and drops the song's source. The main player and the
    // heartbeat stay attached, so blocks and starts go on being counted between files.
    void fileClosing() override
    {
        interrupted.reset();
        lastReadFailure.reset();
        readFailureToTell = false;
        deviceManager.removeAudioCallback (&livePlayer);
        engineProcessor.setAudioSource (nullptr);
    }

    //==================================================================================================
    void playbackStateChanged (bool isPlaying) override
    {
        auto& viewState = model.getFile().viewState;

        // The model has one playing state for both the song and the library preview; which of them
        // it drives is decided by the window's content at this moment.
        if (viewState.mainWindowContent.get() == Model::ViewState::MainWindowContent::libraryView)
        {
            if (! isPlaying)
            {
                // Both are stopped, because the playing state does not tell whether the preview or
                // the song held it.
                previewPlayer.stop();
                engineProcessor.setPlaying (false);
            }
            else if (! previewPlayer.play (viewState.getSelectedLibraryItem()))
            {
                host.showErrorMessage (juce::translate ("errorCouldNotOpenFile"));
            }

            // A preview does not start the timer: the position it writes and the check for a
            // silent device belong to the song.
            return;
        }

        // A song whose file failed is read anew: once the file answers again, Play plays it.
        if (isPlaying && ! renewFailedSource())
        {
            // Told on the next timer tick rather than here, because tellReadFailure sets the
            // playing state back to false, and this call is still handling the notification that
            // it became true.
            readFailureToTell = true;
            startTimer (25);
            return;
        }

        engineProcessor.setPlaying (isPlaying);

        if (isPlaying)
        {
            // Played again (by the user, or on the device's return): nothing is left to resume.
            interrupted.reset();
            // The silence limit counts from this moment. With the time left from an earlier
            // playback, a first tick that finds no new block would take a healthy device for a
            // dead one.
            lastHeartbeat = heartbeat.getBlockCount();
            lastHeartbeatMs = juce::Time::getMillisecondCounterHiRes();
            startTimer (25);
        }
        else
        {
            stopTimer();

            // Catches up with loop bounds that changed in play-to-end mode, which
            // engineStatePropertyChanged holds back. A looping range is left as it is.
            if (! model.getFile().engineState.isLooping.get())
                updatePlayRange();
        }
    }

    void scrubbingChanged (bool isScrubbing) override { engineProcessor.setScrubbing (isScrubbing); }

    void auditionedNoteChanged (int) override {}

    // Sends the one property that changed to whatever depends on it. Some have more than one
    // destination: the tempo sets the song's stretch factor and also what the plug-in reads from
    // its play head.
    void engineStatePropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& file = model.getFile();
        auto& engineState = file.engineState;
        // In this mode new loop bounds and start positions are not sent on, so they do not disturb
        // the song while it plays. The range is sent later, when playback stops without a loop or
        // when looping is switched.
        const bool playToEndMode = file.viewState.isAutoScrollingInPlayToEndMode.get();

        if (property == engineState.loopBounds)
        {
            if (! playToEndMode)
                updatePlayRange();
        }
        else if (property == engineState.isLooping)
        {
            // Sent in either mode, with the bounds the model holds now, including changes skipped
            // above.
            updatePlayRange();
        }
        else if (property == engineState.isMetronomeEnabled || property == engineState.numPrerollBars
                 || property == engineState.repeatPreroll)
        {
            updateMetronomeState();
        }
        else if (property == engineState.metronomeResolution)
        {
            engineProcessor.setMetronomeResolution (static_cast<int> (engineState.metronomeResolution.get()));
        }
        else if (property == engineState.tempo)
        {
            PlaybackMapping::applyStretchFactor (PlaybackMapping::readSettings (model), getTargets());
            livePlayHead.setTempo (LiveInputAudioPlayHead::readPlaybackTempo (model));
        }
        else if (property == engineState.transpose || property == engineState.octaveUp)
        {
            PlaybackMapping::applyPitchFactor (PlaybackMapping::readSettings (model), getTargets());
        }
        else if (property == engineState.startPosition)
        {
            if (! playToEndMode)
                engineProcessor.setStartPosition (engineState.startPosition.get());
        }
        else if (property == engineState.pauseAfterLoop)
        {
            engineProcessor.setPauseAfterLoop (engineState.pauseAfterLoop.get());
        }
    }

    // The settings are read again for each change, so they already hold the new value. State and
    // frequency range also set the file's level again; the azimuth range does not.
    void focusPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& focus = model.getFile().engineState.focus;
        const auto settings = PlaybackMapping::readSettings (model);
        const auto targets = getTargets();

        if (property == focus.state)
        {
            PlaybackMapping::applyFocusState (settings, targets);
            PlaybackMapping::applyFileLevel (settings, targets);
        }
        else if (property == focus.frequencyRange)
        {
            PlaybackMapping::applyFocusRanges (settings, targets);
            PlaybackMapping::applyFileLevel (settings, targets);
        }
        else if (property == focus.azimuthRange)
        {
            PlaybackMapping::applyFocusRanges (settings, targets);
        }
    }

    void mixerPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& mixer = model.getMixer();
        const auto settings = PlaybackMapping::readSettings (model);

        if (property == mixer.fileGain || property == mixer.liveInputGain || property == mixer.metronomeGain
            || property == mixer.synthGain || property == mixer.chordGain || property == mixer.balance)
        {
            PlaybackMapping::applyLevels (settings, getTargets());
            // The live input lies outside the engine processor and gets its levels separately. The
            // balance counts among the gains above because it is a factor of the live input's gain
            // too.
            applyLiveInputLevels (settings);
        }
        else if (property == mixer.fileEnable || property == mixer.liveInputEnable || property == mixer.pluginEnable
                 || property == mixer.synthEnable || property == mixer.chordEnable)
        {
            PlaybackMapping::applyMutes (settings, getTargets());
            applyLiveInputLevels (settings);
        }
    }

    // The clicks and the preroll are both computed from the file, so both are made again when its
    // beats move. Updating one alone could leave the count-in out of step with the clicks.
    void beatsChanged() override
    {
        rebuildMetronomeClicks();
        const auto preroll = Metronome::computePreroll (model.getFile());
        engineProcessor.setPreroll (preroll.length, preroll.repeat);
    }

    void settingsPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        auto& settings = model.getSettings();

        if (property == settings.tuningFrequency)
        {
            // The tuning frequency reaches two places: the synth, and the pitch factor applied
            // through the playback targets. Both are updated together so that they stay in tune
            // with each other.
            engineProcessor.setSynthTuningFrequency (settings.tuningFrequency.get().getHz());
            PlaybackMapping::applyPitchFactor (PlaybackMapping::readSettings (model), getTargets());
        }
        else if (property == settings.noteLevelWhenScrubbing)
        {
            engineProcessor.setNoteLevelWhenScrubbing (settings.noteLevelWhenScrubbing.get());
        }
    }

    /** The song's own tempo: what the plug-in is told when the engine state keeps the song's speed. The
        window's content: a preview ends outside the library. */
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        if (property == model.getFile().viewState.mainWindowContent)
        {
            endPreviewOutsideTheLibrary();
            return;
        }

        // Only the song's tempo can arrive here: the constructor listens to two properties, and
        // the other returned above.
        livePlayHead.setTempo (LiveInputAudioPlayHead::readPlaybackTempo (model));
    }

    /** A preview belongs to the library: whichever way the library is left, its sound ends, and so does
        the playing state it held, which the song never had. */
    void endPreviewOutsideTheLibrary()
    {
        auto& file = model.getFile();

        // Called for every change of the window's content, so it returns when nothing is being
        // previewed or the library is still shown.
        if (! previewPlayer.isPreviewing() || file.viewState.mainWindowContent.get() == Model::ViewState::MainWindowContent::libraryView)
            return;

        // The preview has to be stopped here by hand. The content is no longer the library, so the
        // setPlaying below makes playbackStateChanged take the song's branch, which does not touch
        // the preview player.
        previewPlayer.stop();

        if (file.engineState.isPlaying())
            file.engineState.setPlaying (false);
    }

    //==================================================================================================
    void timerCallback() override
    {
        // Set when playbackStateChanged could not open the file anew. The exchange clears the flag
        // before the telling, so the failure is reported once, and tellReadFailure then stops the
        // timer.
        if (std::exchange (readFailureToTell, false))
        {
            tellReadFailure();
            return;
        }

        // Comes before the position is read: once the device is lost, playback has ended and there
        // is no position to follow.
        if (checkDeviceLost())
            return;

        // What is drawn follows what is heard: the audible position, not the one being rendered, read on
        // the clock that times the blocks.
        const auto position = getAudiblePositionAt (engineProcessor.readClock());

        if (! position.has_value())
            return;

        // The position written is never left of the visible range. With the view starting at 10 s,
        // an audible position of 9.6 s is written as 10 s.
        const double start = model.getFile().viewState.zoomBounds.get().getStart().inSeconds();
        model.getFile().engineState.setPlayPosition (juce::RelativeTime (juce::jmax (start, position->inSeconds())));
    }

    /** The song time leaving the device at `millisecondCounter`, within the song. */
    std::optional<juce::RelativeTime> getAudiblePositionAt (double millisecondCounter) const override
    {
        // Without a device the latency counts as 0 samples, and the processor alone decides
        // whether there is a position.
        auto* device = deviceManager.getCurrentAudioDevice();
        const int deviceLatency = device != nullptr ? device->getOutputLatencyInSamples() : 0;
        const auto position = engineProcessor.getAudiblePositionAt (millisecondCounter, deviceLatency);

        if (! position.has_value())
            return std::nullopt;

        // Held to the song's end: in a song of 180 s, 180.05 s becomes 180 s. The lower end is not
        // limited here; timerCallback does that for what it writes.
        return juce::RelativeTime (juce::jmin (position->inSeconds(), model.getFile().length.get().inSeconds()));
    }

    /** True (and playback ended) when the device is gone or has delivered no block for longer than the
        limit: a device whose thread ended on an error tells nobody, and the model would stay "playing"
        with a frozen position. */
    bool checkDeviceLost()
    {
        const auto blocks = heartbeat.getBlockCount();
        const auto now = juce::Time::getMillisecondCounterHiRes();
        auto* device = deviceManager.getCurrentAudioDevice();

        // A new block since the last check proves the device alive and restarts the time allowed
        // for silence.
        if (device != nullptr && device->isPlaying() && blocks != lastHeartbeat)
        {
            lastHeartbeat = blocks;
            lastHeartbeatMs = now;
            return false;
        }

        // A tick without a new block is normal: 2048 frames at 44.1 kHz last about 46 ms, while
        // the timer runs every 25 ms. This patience is for a device that says it is playing; a
        // missing or stopped one counts as lost at once.
        if (device != nullptr && device->isPlaying() && now - lastHeartbeatMs < Engine::deviceSilenceLimitMs)
            return false;

        juce::Logger::writeToLog ("audio device stopped delivering blocks; playback ends");

        // Resumed where it was when a device starts again (the device opened anew once it is back).
        if (model.getFile().engineState.isPlaying())
            interrupted = Interruption { model.getFile().engineState.getPlayPosition(), heartbeat.getStartCount() };

        // The position had to be saved before this, while the model was still playing. Stopping
        // leaves `interrupted` set, since playbackStateChanged drops it when playing starts, not
        // when it ends.
        engineProcessor.setPlaying (false);
        playbackFinished();
        // Without this the user sees Play do nothing: the log is not where anyone looks.
        host.reportUnusableAudioDevice();
        // Lets changeListenerCallback recognise a later start. If the count is 3 here, a change
        // message that finds 3 says nothing new, while 4 means that a device has started since.
        reportedAtStart = heartbeat.getStartCount();
        return true;
    }

    /** The device manager changed: a device started since playback was cut off plays on from there, and
        a device started since it was reported unusable takes that report back. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Change messages arrive later on the message thread, and several may be merged into one.
        // The device's present state and the start counts are therefore compared, rather than
        // relying on one message per event.
        auto* device = deviceManager.getCurrentAudioDevice();

        // Left standing, the report would say the opposite of what the user hears.
        if (reportedAtStart.has_value() && device != nullptr && device->isPlaying() && heartbeat.getStartCount() != *reportedAtStart)
        {
            reportedAtStart.reset();
            host.audioDevicePlaysAgain();
        }

        if (! interrupted.has_value() || device == nullptr || ! device->isPlaying() || heartbeat.getStartCount() == interrupted->startCount)
            return;

        // Copied first, because setPlaying below leads to playbackStateChanged, which resets
        // `interrupted` itself.
        const auto position = interrupted->position;
        interrupted.reset();
        auto& file = model.getFile();

        // The resumption is dropped here, not put off: `interrupted` is already empty. Someone who
        // has started playing again or gone to the library is not interrupted by the old position.
        if (file.engineState.isPlaying() || file.viewState.mainWindowContent.get() == Model::ViewState::MainWindowContent::libraryView)
            return;

        juce::Logger::writeToLog ("audio device plays again; playback resumes");
        // Playing starts first and the position follows, so that the saved position has the last
        // word over where starting puts the song.
        file.engineState.setPlaying (true);
        owner.setPosition (position);
    }

    //==================================================================================================
    /** After a failed read: a new source from the song's reader factory, so that the file is opened
        afresh. False when it still cannot be opened. Nothing (true) while no read failed. */
    bool renewFailedSource()
    {
        // Three cases: a failure on the current source is kept and the source replaced; no source
        // after an earlier failure means trying again; otherwise there is nothing to renew. If
        // opening fails, the player has no source but lastReadFailure remains, so the next Play
        // comes back to the second case.
        auto& player = engineProcessor.getFilePlayer();

        // A source that failed, or none left by an earlier renewal that could not open the file.
        if (auto failure = player.getReadFailure())
            lastReadFailure = std::move (failure);
        else if (player.hasSource() || ! lastReadFailure.has_value())
            return true;

        engineProcessor.setAudioSource (model.getFile().getReaderFactory());
        return player.hasSource();
    }

    /** The song's file could not be read while it played: the engine has stopped; the model stops too
        and the user learns which file and why. */
    void songReadFailed()
    {
        if (auto failure = engineProcessor.getFilePlayer().getReadFailure())
            lastReadFailure = std::move (failure);

        tellReadFailure();
    }

    // Stops the model and shows which file failed and why, using the failure kept in
    // lastReadFailure. Reached from the player's own report and from the timer after a refused
    // Play.
    void tellReadFailure()
    {
        juce::File file;
        juce::String cause;

        if (lastReadFailure.has_value())
        {
            file = lastReadFailure->file;
            cause = lastReadFailure->cause;
        }

        // Where the failure names no file, the reader factory's is used if it is local. Otherwise
        // the path in the message stays empty.
        if (file == juce::File())
            if (auto* factory = model.getFile().getReaderFactory(); factory != nullptr && factory->getFile().isLocalFile())
                file = factory->getFile().getLocalFile();

        juce::Logger::writeToLog ("the song's file could not be read; playback stops: " + file.getFullPathName() + ": " + cause);
        // Done before the message is shown, so that the model and the commands no longer say
        // "playing" while the user reads it.
        playbackFinished();
        host.showErrorMessage (juce::translate ("errorSongFileNotRead") + "\n\"" + file.getFullPathName() + "\"\n" + cause);
    }

    // The common end of playback not asked for through the model. If the model was playing,
    // setPlaying comes back through playbackStateChanged, which stops the graph as well; the
    // commands are refreshed after that, so they see the final state.
    void playbackFinished()
    {
        stopTimer();
        model.getFile().engineState.setPlaying (false);
        host.getCommandManager().commandStatusChanged();
    }

    void copyNoteStates()
    {
        // The table goes into EngineData byte for byte. Were the sizes to differ, the memcpy below
        // would write past `data` or leave part of it unset.
        static_assert (sizeof (Model::EngineState::EngineData) == MidiSequencePlayer::noteTableSize);
        engineProcessor.copyNoteStates (noteStates);
        Model::EngineState::EngineData data;
        std::memcpy (&data, noteStates.data(), noteStates.size());
        model.getFile().engineState.setEngineData (data);
    }

    // Sends the range to play together with the preroll. In a song of 180 s with loop bounds of 30
    // to 40 s, looping plays 30 to 40 s and playing without a loop 30 to 180 s. The jmax covers a
    // loop start beyond the song's end: the range is then empty instead of running backwards.
    void updatePlayRange()
    {
        auto& file = model.getFile();
        auto& engineState = file.engineState;
        const bool looping = engineState.isLooping.get();
        const auto loop = engineState.loopBounds.get();
        const auto range = looping ? loop : juce::Range<juce::RelativeTime> (loop.getStart(), juce::jmax (loop.getStart(), file.length.get()));
        const auto preroll = Metronome::computePreroll (file);
        engineProcessor.setPlayRange (range, looping, preroll.length, preroll.repeat);
    }

    // Takes the clicks from the model's beats, replacing whatever the processor holds, including
    // clicks set with setMetronomeClicksForRange.
    void rebuildMetronomeClicks()
    {
        const auto clicks = Metronome::createClicks (model.getFile());
        engineProcessor.setMetronomeClicks (clicks.clicks, clicks.beatLevel);
    }

    void updateMetronomeState()
    {
        auto& file = model.getFile();
        engineProcessor.setMetronomeEnabled (file.engineState.isMetronomeEnabled.get());
        const auto preroll = Metronome::computePreroll (file);
        engineProcessor.setPreroll (preroll.length, preroll.repeat);
    }

    // Adds to the processor's targets the one that lies outside it, the bypass of the live input's
    // plug-in. The function captures this object, so the targets are for immediate use and must
    // not outlive it.
    PlaybackTargets getTargets()
    {
        auto targets = engineProcessor.getPlaybackTargets();
        targets.setLiveInputPluginBypassed = [this] (bool bypassed) { liveInput.setPluginBypassed (bypassed); };
        return targets;
    }

    void applyLiveInputLevels (const PlaybackSettings& settings)
    {
        // The fader combines the balance and the mixer's gain: a factor of 0.5 and a gain of 0.8
        // give 0.4.
        const auto gain = static_cast<float> (PlaybackMapping::getInstrumentFactor (settings.balance) * settings.liveInputGain);
        auto& gainParameter = liveInput.getFaderGainParameter();
        auto& muteParameter = liveInput.getFaderMuteParameter();

        // Compared approximately, so that rounding in the parameter does not count as a change and
        // set it again on each mixer event.
        if (! juce::approximatelyEqual (gainParameter.get(), gain))
            gainParameter = gain;

        // One says "enabled" and the other "muted", so equal values mean they disagree: enabled
        // and muted both true sets mute to false.
        if (muteParameter.get() == settings.liveInputEnable)
            muteParameter = ! settings.liveInputEnable;
    }

    //==================================================================================================
    template <typename Call>
    void callListeners (Call call)
    {
        // Runs backwards and limits the index again at each step, because a listener may remove
        // itself or others while called. With three listeners, if the call at index 2 removes two,
        // the next index 1 becomes 0; if none are left, the loop ends.
        for (int i = listeners.size(); --i >= 0;)
        {
            i = juce::jmin (i, listeners.size() - 1);

            if (i < 0)
                break;

            (listeners.getUnchecked (i)->*call)();
        }
    }

    void deleteEditor()
    {
        if (editor != nullptr)
        {
            // The live input must forget the editor before it is deleted, or createEditorIfNeeded
            // could hand out the deleted one next time.
            liveInput.editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    Engine& owner;
    EngineHost& host;
    Model::Model& model;
    juce::AudioDeviceManager& deviceManager;
    // Declared before the players, so it is destroyed after them; the same holds for the live
    // input and its player.
    EngineProcessor engineProcessor;
    juce::AudioProcessorPlayer mainPlayer { false };
    LiveInputAudioPlayHead livePlayHead;
    LiveInputProcessor liveInput;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::AudioProcessorPlayer livePlayer { false };
    LibraryPreviewPlayer previewPlayer;
    juce::Array<Engine::Listener*> listeners;

    std::array<std::uint8_t, MidiSequencePlayer::noteTableSize> noteStates {};
    DeviceHeartbeat heartbeat;

    /** Playback cut off by a lost device: where it was, and the device starts counted then. */
    struct Interruption
    {
        juce::RelativeTime position;
        juce::uint64 startCount = 0;
    };
    // Set by checkDeviceLost alone. It is emptied when playing starts, when a file opens or
    // closes, and when changeListenerCallback acts on it.
    std::optional<Interruption> interrupted;
    /** The last failed read of the song's file, told again while a new reader cannot open it. */
    std::optional<ReadAheadSource::ReadFailure> lastReadFailure;
    bool readFailureToTell = false;
    /** The device starts counted when the device was last reported unusable, until one starts again. */
    std::optional<juce::uint64> reportedAtStart;
    // The block count at the last sign of life and the time it was seen; the two are always
    // written together.
    juce::uint64 lastHeartbeat = 0;
    double lastHeartbeatMs = 0.0;
    bool detached = false;
};

//======================================================================================================
Engine::Engine() = default;

Engine::~Engine()
{
    // Done explicitly, while the Engine's members still exist: Impl's destructor uses the owner's
    // device manager to remove its callbacks and close the device.
    impl.reset();
}

void Engine::initialise (EngineHost& host)
{
    // The old Impl has to be gone before the new one is built. Both use the same device manager,
    // and a plain assignment would build the new one first and then let the old one's detach close
    // the device under it.
    impl.reset();
    impl = std::make_unique<Impl> (*this, host);
}

void Engine::addListener (Listener* listener)
{
    // The list lives in Impl, so a listener added before initialise is not registered, and calling
    // initialise again starts with an empty list.
    if (impl != nullptr && listener != nullptr)
        impl->listeners.addIfNotAlreadyThere (listener);
}

void Engine::removeListener (Listener* listener)
{
    if (impl != nullptr)
        impl->listeners.removeFirstMatchingValue (listener);
}

juce::RelativeTime Engine::getLastScrubBlockDuration() const
{
    return impl != nullptr ? impl->engineProcessor.getLastScrubBlockDuration() : juce::RelativeTime();
}

void Engine::setPosition (juce::RelativeTime position)
{
    if (impl != nullptr)
        impl->engineProcessor.setPosition (position);
}

void Engine::requestPosition (juce::RelativeTime position)
{
    if (impl != nullptr)
        impl->engineProcessor.requestPosition (position);
}

bool Engine::isStartPositionAtLoopStart() const
{
    return impl != nullptr && impl->engineProcessor.isStartPositionAtLoopStart();
}

bool Engine::copyFocusData (std::vector<FocusPoint>& points)
{
    return impl != nullptr && impl->engineProcessor.getFocus().copyFocusData (points);
}

void Engine::addMidiMessage (const juce::MidiMessage& message)
{
    // The collector places messages within a block by their time stamps, so a message must carry
    // one, in seconds on the high-resolution millisecond counter. They go to the main player, not
    // to the live input's.
    if (impl != nullptr)
        impl->mainPlayer.getMidiMessageCollector().addMessageToQueue (message);
}

void Engine::setNoteSequence (const juce::MidiMessageSequence& sequence)
{
    if (impl != nullptr)
        impl->engineProcessor.setNoteSequence (sequence);
}

void Engine::setChordSequence (const juce::MidiMessageSequence& sequence)
{
    if (impl != nullptr)
        impl->engineProcessor.getChordSequencePlayer().setSequence (sequence);
}

void Engine::updateMetronomeClicks()
{
    if (impl != nullptr)
        impl->rebuildMetronomeClicks();
}

void Engine::setMetronomeClicksForRange (juce::Range<juce::RelativeTime> range, MusicTheory::TimeSignature timeSignature)
{
    if (impl == nullptr)
        return;

    // These clicks stand in for the ones made from the model's beats until something calls
    // rebuildMetronomeClicks, such as a change of beats.
    const auto clicks = Metronome::createClicksForRange (range, timeSignature);
    impl->engineProcessor.setMetronomeClicks (clicks.clicks, clicks.beatLevel);
}

std::optional<juce::PluginDescription> Engine::getPluginDescription() const
{
    return impl != nullptr ? impl->liveInput.getPluginDescription() : std::nullopt;
}

void Engine::getPluginState (juce::MemoryBlock& state)
{
    if (impl == nullptr || ! impl->liveInput.isPluginLoaded())
        return;

    // Hosts read a plug-in's state while it plays: every save takes it, and a suspension would
    // silence the live input for a block each time.
    impl->liveInput.getStateInformation (state);
}

void Engine::setPluginState (const juce::MemoryBlock& state)
{
    if (impl == nullptr || ! impl->liveInput.isPluginLoaded())
        return;

    // Suspended so that no block runs while the state is replaced. The earlier state is put back
    // rather than simply resuming, so an input that was already suspended stays so.
    const bool wasSuspended = impl->liveInput.isSuspended();
    impl->liveInput.suspendProcessing (true);
    impl->liveInput.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    impl->liveInput.suspendProcessing (wasSuspended);
}

juce::Result Engine::loadPlugin (const juce::PluginDescription& description, juce::AudioPluginFormatManager& formatManager)
{
    if (impl == nullptr)
        return juce::Result::fail ({});

    // The old plug-in goes first, whatever happens next: if loading fails, none is loaded, and
    // listeners have heard pluginUnloaded without a pluginLoaded after it.
    unloadPlugin();
    const auto error = impl->liveInput.loadPlugin (description, formatManager);

    if (error.isNotEmpty())
        return juce::Result::fail (error);

    impl->callListeners (&Listener::pluginLoaded);
    return juce::Result::ok();
}

void Engine::forgetRemovedPlugin()
{
    if (impl != nullptr)
        impl->liveInput.forgetRemovedPlugin();
}

void Engine::unloadPlugin()
{
    if (impl == nullptr || ! impl->liveInput.isPluginLoaded())
        return;

    // The editor is deleted before the plug-in it shows, and the listeners are told last, when
    // both are gone.
    impl->deleteEditor();
    impl->liveInput.removePlugin();
    impl->callListeners (&Listener::pluginUnloaded);
}

juce::Component::SafePointer<juce::Component> Engine::getPluginEditor()
{
    if (impl == nullptr)
        return {};

    // The live input may return the editor already held here, which must then be kept: resetting
    // to the same pointer after deleteEditor would hold a deleted object. A different one replaces
    // it and is owned from here on.
    if (auto* created = impl->liveInput.createEditorIfNeeded(); created != nullptr && created != impl->editor.get())
    {
        impl->deleteEditor();
        impl->editor.reset (created);
    }

    // A safe pointer, because unloading the plug-in or deletePluginEditor deletes the editor while
    // the caller may still hold it; the pointer then becomes null.
    return juce::Component::SafePointer<juce::Component> (impl->editor.get());
}

void Engine::deletePluginEditor()
{
    if (impl != nullptr)
        impl->deleteEditor();
}

juce::Result Engine::exportAudioLoop (const juce::File& file, CancellationToken token)
{
    if (impl == nullptr)
    {
        token = {};
        return juce::Result::fail ({});
    }

    // The function given to the exporter captures this raw pointer, so initialise must not be
    // called again before the export returns. It reads both the document and the live nodes, so
    // the settings include the focus as the processor has it.
    auto* state = impl.get();
    AudioLoopExporter exporter;
    return exporter.run (
        [state]
        {
            AudioLoopExportSettings settings;
            settings.readDocument (state->model);
            settings.readNodes (state->engineProcessor.getFilePlayer(), state->engineProcessor.getFocus(),
                                state->engineProcessor.isFocusEnabled());
            return settings;
        },
        file, std::move (token));
}

EngineProcessor* Engine::getEngineProcessor() noexcept
{
    // Owned by Impl: the pointer is null before initialise and no longer valid once initialise
    // runs again or the Engine is destroyed.
    return impl != nullptr ? &impl->engineProcessor : nullptr;
}
} // namespace velmora::Lirado
