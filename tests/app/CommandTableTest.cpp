// The application command table as the running application registers it: every command of the seven
// features with its English texts, category, feature and default keys, and keys that resolve to the
// right command through the command manager's key mappings.
#include "FrameTestSupport.h"
#include "MessagePump.h"

#include "features/CommandIds.h"
#include "features/CommandUtils.h"
#include "model/Model.h"

#include <set>
#include <vector>

namespace lirado::test
{
namespace
{
// These are raw flag bits, so two can be joined, as in ctrl | shift further down; none is the
// empty set, a key pressed alone.
constexpr int none = 0;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// The text character stays 0, which JUCE's comparison of key presses accepts against any text
// character. Equality therefore rests on the key code and the modifiers, whatever character a
// layout would have typed.
juce::KeyPress key (int keyCode, int modifiers)
{
    return juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), 0);
}

// One row of the expected table. It is written out by hand instead of being read from the
// application's own definitions, so a changed text, key or id in the application shows up as a
// difference.
struct ExpectedCommand
{
    int id;
    const char* name;
    const char* description;
    const char* category;
    int feature; // position in the order the application adds its features
    // The order counts: the arrays are compared element by element, so 'l' then '+' is not equal
    // to '+' then 'l'. Empty for a command that has no default key.
    std::vector<juce::KeyPress> keys;
};

/** The commands as the users see them with the English table; features are counted main view,
    waveform view, piano roll view, focus view, library view, preferences, help overlays. */
const std::vector<ExpectedCommand>& expectedCommands()
{
    // Built on the first call and shared by reference after that. The ids run from 99999 to 100054
    // with 100008 left out, and a new command needs its row here as well as the new total in the
    // test below.
    static const std::vector<ExpectedCommand> commands {
        { 99999, "Restart", "Restart", "Application", 0, { key ('r', ctrl) } },
        { 100000, "Open file", "Open file from disk", "Application", 0, { key ('o', ctrl) } },
        { 100001, "Main view", "Show main view", "Application", 0, { key ('t', ctrl) } },
        { 100002, "Preferences", "Show preferences", "Application", 5, { key (',', ctrl) } },
        { 100003, "Delete selected library item", "Delete selected library item", "View", 4, {  } },
        { 100004, "Toggle tooltips", "Show/hide tooltips", "Application", 6, { key (juce::KeyPress::F1Key, none) } },
        { 100005, "Waveform view", "Show waveform in loop view", "View", 1, { key ('1', ctrl) } },
        { 100006, "Piano roll view", "Show piano roll in loop view", "View", 2, { key ('2', ctrl) } },
        { 100007, "Project history", "Show project history", "Application", 4, {  } },
        { 100009, "Toggle Plug-in Window", "Toggle Plug-in Window", "View", 0, {  } },
        { 100010, "Toggle note edit mode", "In edit mode click in pianoroll to\ndraw midi notes of selected length.", "View", 2, { key ('p', none) } },
        { 100011, "Switch loop view content", "Switch loop view content", "View", 0, { key (juce::KeyPress::tabKey, ctrl) } },
        { 100012, "Toggle focus mode", "Switch between Focus On, Focus Inverse and Focus Off", "Playback", 3, { key ('f', none) } },
        { 100013, "Main menu", "Toggle main menu", "View", 0, { key ('f', alt) } },
        { 100014, "Toggle project sidebar", "Toggle project sidebar", "View", 0, { key ('b', ctrl) } },
        { 100015, "Toggle project sidebar and edit key & time", "Toggle project sidebar and edit key & time", "View", 0, { key ('e', alt) } },
        { 100016, "Toggle fullscreen", "Toggle fullscreen", "View", 0, { key (juce::KeyPress::F11Key, none) } },
        { 100017, "Export project", "Export project", "Export", 0, {  } },
        { 100018, "Export audio loop", "Export audio loop", "Export", 0, {  } },
        { 100019, "Export song notes to MIDI", "Export song notes to MIDI file", "Export", 0, {  } },
        { 100020, "Export loop notes to MIDI", "Export loop notes to MIDI file", "Export", 0, {  } },
        { 100021, "Export loop notes to MIDI & open", "Export loop notes to MIDI file and open it", "Export", 0, {  } },
        { 100022, "Export song chords to MIDI", "Export song chords to MIDI file", "Export", 0, {  } },
        { 100023, "Export loop chords to MIDI", "Export loop chords to MIDI file", "Export", 0, {  } },
        { 100024, "Export song lead sheet", "Export song lead sheet", "Export", 0, {  } },
        { 100025, "Export loop lead sheet", "Export loop lead sheet", "Export", 0, {  } },
        { 100026, "Play/stop", "Toggle between playing and stopped state. \nRight click to open options: play looped, play to end", "Playback", 0, { key (juce::KeyPress::spaceKey, none) } },
        { 100027, "Play using alternate mode", "Play using alternate mode (play/play to end)", "Playback", 0, { key (juce::KeyPress::spaceKey, shift) } },
        { 100028, "Toggle metronome", "Activate Metronome. Right click to open options:\nloop count-in, 1 bar count in, 2 bar count in\n16th, 8th or 4th click", "Playback", 0, { key ('c', none) } },
        { 100029, "Increase tempo by 1 bpm", "Increase tempo in 1 bpm steps", "Playback", 0, {  } },
        { 100030, "Increase tempo by 5 bpm", "Increase tempo in 5 bpm steps", "Playback", 0, { key ('l', none), key ('+', none) } },
        { 100031, "Decrease tempo by 1 bpm", "Decrease tempo in 1 bpm steps", "Playback", 0, {  } },
        { 100032, "Decrease tempo by 5 bpm", "Decrease tempo in 5 bpm steps", "Playback", 0, { key ('k', none), key ('-', none) } },
        { 100033, "Transpose up", "Transpose up by one semitone", "Playback", 0, { key ('l', shift) } },
        { 100034, "Transpose down", "Transpose down by one semitone", "Playback", 0, { key ('k', shift) } },
        { 100035, "Reset transposition", "Reset transposition", "Playback", 0, {  } },
        { 100036, "Toggle +1 octave", "Shifting everything one octave up.\nGood for identifiying low bass lines.", "Playback", 0, { key ('o', none) } },
        { 100037, "1/4 speed", "Set playback speed to 1/4", "Playback", 0, { key ('1', none) } },
        { 100038, "1/2 speed", "Set playback speed to 1/2", "Playback", 0, { key ('2', none) } },
        { 100039, "3/4 speed", "Set playback speed to 3/4", "Playback", 0, { key ('3', none) } },
        { 100040, "Original speed", "Set playback speed to the original speed", "Playback", 0, { key ('4', none) } },
        { 100041, "Toggle Live Input active/inactive", "Toggle Live Input active/inactive", "Playback", 0, {  } },
        { 100042, "Toggle Chords active/inactive", "Toggle Chords active/inactive", "Playback", 0, {  } },
        { 100043, "Toggle bookmark", "Add/remove bookmark for current selected loop.\nSee left project bar for list of bookmarks.", "Navigation", 0, { key ('d', ctrl) } },
        { 100044, "Apply step size to loop length", "Set the loop length to the currently chosen step size", "Navigation", 0, { key ('#', none), key ('\'', none) } },
        { 100045, "Increase step size", "Increase the zoom step size", "Navigation", 0, { key (juce::KeyPress::upKey, shift), key ('w', shift) } },
        { 100046, "Increase and apply step size", "Increase and apply the zoom step size", "Navigation", 0, { key (juce::KeyPress::upKey, none), key ('w', none) } },
        { 100047, "Decrease step size", "Decrease the zoom step size", "Navigation", 0, { key (juce::KeyPress::downKey, shift), key ('s', shift) } },
        { 100048, "Decrease and apply step size", "Decrease and apply the zoom step size", "Navigation", 0, { key (juce::KeyPress::downKey, none), key ('s', none) } },
        { 100049, "Reduce loop length left", "Reduce the loop length by on the left by chosen step size\n(see step size dial in the right side bar)", "Navigation", 0, { key ('e', shift), key ('m', none) } },
        { 100050, "Reduce loop length right", "Reduce the loop length on the right by chosen step size\n(see step size dial in the right side bar)", "Navigation", 0, { key ('q', none), key (',', none) } },
        { 100051, "Expand loop length left", "Expand the loop length to the left by chosen step size\n(see step size dial in the right side bar)", "Navigation", 0, { key ('q', shift), key ('n', none) } },
        { 100052, "Expand loop length right", "Expand the loop length to the right by chosen step size\n(see step size dial in the right side bar)", "Navigation", 0, { key ('e', none), key ('.', none) } },
        { 100053, "Move left", "Move loop backward by chosen step size\n(see step size dial in the right side bar)", "Navigation", 0, { key (juce::KeyPress::leftKey, none), key ('a', none) } },
        { 100054, "Move right", "Move loop forward by chosen step size\n(see step size dial in the right side bar)", "Navigation", 0, { key (juce::KeyPress::rightKey, none), key ('d', none) } },
    };
    return commands;
}

// Each test gets an application of its own, started from freshly written settings, so the key
// mappings it looks at are those of a new start.
class CommandTableTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        // The order matters: the base fixture prepares the surroundings, then the settings are
        // written, and only then does the application start, so that the settings are in place
        // when it does.
        FrameFixture::SetUp();
        writeSettingsFile();
        startApplication();
    }

    // Usable only after SetUp has started the application, as it goes through app.
    juce::ApplicationCommandManager& manager() { return app->getCommandManager(); }
};

// Each row is checked against four sources that could drift apart: the information stored at
// registration, the key mappings in force, the lists the features give, and what the command's
// target answers when it is asked again.
TEST_F (CommandTableTest, EveryRowIsRegisteredWithItsTextsCategoryFeatureAndKeys)
{
    // 99999 to 100054 are 56 numbers, and without 100008 that leaves 55 rows.
    ASSERT_EQ (expectedCommands().size(), 55u);
    // This has to stop the test when it fails, because the loop below uses each row's feature
    // number, 0 to 6, as an index into this list.
    ASSERT_EQ (app->getFeatures().size(), 7);

    // Besides the table, only the application object's own quit command and the main view's Undo
    // and Redo are registered.
    std::set<int> registeredIds, expectedIds { juce::StandardApplicationCommandIDs::quit, 100100, 100101 };
    // The ids are gathered into a set, so the order of registration plays no part.
    for (int i = 0; i < manager().getNumCommands(); ++i)
        registeredIds.insert (manager().getCommandForIndex (i)->commandID);
    for (const auto& expected : expectedCommands())
        expectedIds.insert (expected.id);
    // Comparing whole sets finds a command that is missing as well as one that nobody expected.
    // With 55 rows and the three extra ids, 58 have to be there; a new command outside the table
    // must be added to the extra ids.
    EXPECT_EQ (registeredIds, expectedIds);

    for (const auto& expected : expectedCommands())
    {
        // Puts the command's id into every failure message of this round, as the checks themselves
        // print only texts and keys.
        SCOPED_TRACE (expected.id);
        const auto* registered = manager().getCommandForID (expected.id);
        ASSERT_NE (registered, nullptr);
        // A row's texts are read as UTF-8, so that one may hold a character outside ASCII, which
        // juce::String does not take from a plain char pointer.
        EXPECT_EQ (registered->shortName, juce::String::fromUTF8 (expected.name));
        EXPECT_EQ (registered->description, juce::String::fromUTF8 (expected.description));
        EXPECT_EQ (registered->categoryName, expected.category);

        // The defaults stored with the command and the mappings in force are two separate things:
        // registering fills the second from the first, and a later change to the mappings leaves
        // the defaults as they were. In a newly started application both must equal the row.
        EXPECT_EQ (registered->defaultKeypresses, juce::Array<juce::KeyPress> (expected.keys.data(), (int) expected.keys.size()));
        EXPECT_EQ (manager().getKeyMappings()->getKeyPressesAssignedToCommand (expected.id),
                   juce::Array<juce::KeyPress> (expected.keys.data(), (int) expected.keys.size()));

        // Exactly one feature lists the id, and lookups find that feature's target.
        int listedBy = 0;
        // All the features are asked, not just the expected one, so that an id listed twice is
        // noticed. For 100002 (Preferences) the round with i = 5 must find it and the other six
        // must not.
        for (int i = 0; i < app->getFeatures().size(); ++i)
        {
            // A new array for each feature, since a target adds its ids to what the array already
            // holds. A feature without a target leaves it empty and so counts as not listing the
            // command.
            juce::Array<juce::CommandID> ids;
            if (auto* target = app->getFeatures()[i]->getCommandTarget())
                target->getAllCommands (ids);
            if (ids.contains (expected.id))
            {
                ++listedBy;
                EXPECT_EQ (i, expected.feature);
            }
        }
        // Needed besides the position check above, which is not reached at all when no feature
        // lists the id: the count is then 0 and fails here.
        EXPECT_EQ (listedBy, 1);
        // Compares pointers: the manager must lead to the very object that the expected feature
        // hands out, not merely to one that knows the same command.
        EXPECT_EQ (manager().getFirstCommandTarget (expected.id), app->getFeatures()[expected.feature]->getCommandTarget());

        // What the target reports now agrees with what was registered.
        juce::ApplicationCommandInfo live (expected.id);
        // The manager keeps the information it was given at registration, while this asks the
        // target afresh. Only the name and the category are compared, as flags such as active or
        // ticked may follow the application's state.
        manager().getFirstCommandTarget (expected.id)->getCommandInfo (expected.id, live);
        EXPECT_EQ (live.shortName, registered->shortName);
        EXPECT_EQ (live.categoryName, registered->categoryName);
    }

    // The table goes from 100007 straight to 100009, and the number between them must stay without
    // a command.
    EXPECT_EQ (manager().getCommandForID (100008), nullptr);
    // The quit command of the application object is in "Application" as well.
    auto categories = manager().getCommandCategories();
    // The manager lists categories in the order in which it meets them, so they are sorted to make
    // the comparison independent of registration order; false makes the sort respect case.
    categories.sort (false);
    EXPECT_EQ (categories, (juce::StringArray { "Application", "Export", "Navigation", "Playback", "View" }));
}

// Looks at the mappings in force rather than at the table's rows, and only for the table's
// commands: keys of quit, Undo and Redo are not part of the comparison.
TEST_F (CommandTableTest, NoKeyPressIsShared)
{
    // Key code and modifier flags together identify a press, so 'l' and Shift+'l' are two entries
    // and may belong to different commands.
    std::set<std::pair<int, int>> seen;
    int count = 0;

    for (const auto& expected : expectedCommands())
        for (const auto& press : manager().getKeyMappings()->getKeyPressesAssignedToCommand (expected.id))
        {
            // Counted separately from the set, because mappings that had come out empty would
            // share no key either and the test would pass without having compared anything.
            ++count;
            // The second part of insert's result is false when the pair was already there, which
            // means that an earlier command, or the same one, has this key too.
            EXPECT_TRUE (seen.insert ({ press.getKeyCode(), press.getModifiers().getRawFlags() }).second)
                << press.getTextDescription() << " of " << expected.id;
        }

    // The sum of the keys in all the table's rows; it has to be changed along with any default key
    // that is added or taken away.
    EXPECT_EQ (count, 51);
}

// Goes the opposite way to the table test, from a key to its command, and uses the command names,
// which ties those names to the ids in the table.
TEST_F (CommandTableTest, KeysResolveThroughTheKeyMappings)
{
    using namespace velmora::Lirado::CommandUtils;

    // Many cases differ only in the modifier, since a press must match its mapping exactly. 'e'
    // expands the loop on the right, with Shift it reduces it on the left, and with Alt it opens
    // the sidebar for editing. 'r' without Ctrl finds nothing rather than falling back to restart.
    const struct
    {
        juce::KeyPress press;
        // 0 stands for no command, which is what the lookup returns for a key that nothing is
        // mapped to.
        int command;
    } cases[] = {
        { key ('e', none), expandLoopLengthRight },
        { key ('e', shift), reduceLoopLengthLeft },
        { key ('e', alt), toggleProjectEditSidebar },
        { key ('q', none), reduceLoopLengthRight },
        { key ('q', shift), expandLoopLengthLeft },
        { key ('l', none), increaseTempo5Bpm },
        { key ('+', none), increaseTempo5Bpm },
        { key ('l', shift), transposeUp },
        // A '+' or '-' that the layout makes with Shift has no mapping of its own: the window's
        // key listener runs the unshifted key's command for it.
        { key ('+', shift), 0 },
        { key ('k', none), decreaseTempo5Bpm },
        { key ('-', none), decreaseTempo5Bpm },
        { key ('k', shift), transposeDown },
        { key ('-', shift), 0 },
        { key (juce::KeyPress::upKey, none), increaseAndApplyZoomStepSize },
        { key ('w', none), increaseAndApplyZoomStepSize },
        { key (juce::KeyPress::upKey, shift), increaseZoomStepSize },
        { key ('w', shift), increaseZoomStepSize },
        { key (juce::KeyPress::downKey, none), decreaseAndApplyZoomStepSize },
        { key ('s', none), decreaseAndApplyZoomStepSize },
        { key (juce::KeyPress::downKey, shift), decreaseZoomStepSize },
        { key ('s', shift), decreaseZoomStepSize },
        { key ('1', none), setQuarterSpeed },
        { key ('2', none), setHalfSpeed },
        { key ('3', none), setThreeQuarterSpeed },
        { key ('4', none), setOriginalSpeed },
        { key ('1', ctrl), showWaveformInLoopView },
        { key ('2', ctrl), showPianoRollInLoopView },
        { key ('3', ctrl), 0 },
        { key ('f', none), toggleFocusState },
        { key ('f', alt), toggleMainMenu },
        { key ('d', none), scrollRight },
        { key ('d', ctrl), toggleBookmark },
        { key (',', none), reduceLoopLengthRight },
        { key (',', ctrl), showPreferencesView },
        { key ('o', none), toggleOneOctaveUp },
        { key ('o', ctrl), openFileFromDisk },
        { key (juce::KeyPress::F1Key, none), showHelpOverlay },
        { key (juce::KeyPress::F11Key, none), toggleFullscreen },
        { key (juce::KeyPress::tabKey, ctrl), switchLoopViewContent },
        { key (juce::KeyPress::spaceKey, none), playPause },
        { key (juce::KeyPress::spaceKey, shift), playAlternate },
        { key ('r', ctrl), restart },
        { key ('r', none), 0 },
    };

    // The loop goes on after a failure, so one run shows all the wrong keys, each by its readable
    // description.
    for (const auto& c : cases)
        EXPECT_EQ (manager().getKeyMappings()->findCommandForKeyPress (c.press), c.command) << c.press.getTextDescription();
}

// A digit or symbol that the layout makes with Shift arrives with the Shift modifier: unless a command
// is mapped to it with Shift, it reaches the mappings as the unshifted key. Letters and named keys keep
// their Shift.
TEST_F (CommandTableTest, AShiftTheLayoutNeedsForACharacterIsDroppedUnlessMapped)
{
    using namespace velmora::Lirado::CommandUtils;
    auto& mappings = *manager().getKeyMappings();
    // Works on the application's own mappings and does not copy them: the key added at the end of
    // this test changes its answer without a new listener. Only the translation is called here, so
    // no command runs.
    const CommandKeyListener listener (mappings);

    const struct
    {
        const char* what;
        juce::KeyPress press;
        // What the translation must return. It equals the press itself where Shift has to stay, as
        // for letters, Space, the arrows and the keypad.
        juce::KeyPress mapped;
        // What the mappings find for the translated press. With Ctrl, Shift and '+' it is 0: Shift
        // is dropped and Ctrl kept even though Ctrl+'+' has no command either.
        int command;
    } cases[] = {
        { "'+' on US and UK", key ('+', shift), key ('+', none), increaseTempo5Bpm },
        { "'-' where it needs Shift", key ('-', shift), key ('-', none), decreaseTempo5Bpm },
        { "'1' on AZERTY", key ('1', shift), key ('1', none), setQuarterSpeed },
        { "'+' with Ctrl and Shift", key ('+', ctrl | shift), key ('+', ctrl), 0 },
        { "Shift+'l'", key ('l', shift), key ('l', shift), transposeUp },
        { "Shift+'r', unmapped", key ('r', shift), key ('r', shift), 0 },
        { "Shift+Space", key (juce::KeyPress::spaceKey, shift), key (juce::KeyPress::spaceKey, shift), playAlternate },
        { "Shift+Up", key (juce::KeyPress::upKey, shift), key (juce::KeyPress::upKey, shift), increaseZoomStepSize },
        { "Shift+keypad '+'", key (juce::KeyPress::numberPadAdd, shift), key (juce::KeyPress::numberPadAdd, shift), 0 },
        { "Shift+Return", key (juce::KeyPress::returnKey, shift), key (juce::KeyPress::returnKey, shift), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Two steps, checked one after the other. Shift+'+' has no mapping, so it becomes '+', and
        // the lookup then finds the command for 5 bpm faster. Shift+'l' is a letter, stays as it
        // is, and finds transpose up instead of the tempo command of 'l' alone.
        const auto mapped = listener.toMappedKeyPress (c.press);
        EXPECT_EQ (mapped, c.mapped) << mapped.getTextDescription();
        EXPECT_EQ (mappings.findCommandForKeyPress (mapped), c.command);
    }

    // A key the user gives a command with Shift stays that command's.
    mappings.addKeyPress (transposeReset, key ('+', shift));
    // The same press lost its Shift in the first case above; the mapping just added is the only
    // thing that has changed since.
    EXPECT_EQ (listener.toMappedKeyPress (key ('+', shift)), key ('+', shift));
    // Takes the added key out again, so that the application goes on with its default mappings
    // until it ends.
    mappings.resetToDefaultMappings();
}

// Sends keys through the window's peer, the way real ones arrive, so focus, the window's key
// listener and the command's target all take part, where the tests above only ask the mappings.
TEST_F (CommandTableTest, KeyPressedInTheWindowRunsItsCommandKeyboard)
{
    using ViewState = velmora::Lirado::Model::ViewState;
    // A reference into the running model, so each later read sees the current view.
    auto& viewState = app->getModel().getFile().viewState;
    // The main view has to show before the window takes the focus, and the focus must be there
    // before a key is sent, because JUCE hands a key to the focused component and from there up
    // through its parents.
    ASSERT_TRUE (waitForMainView());
    ASSERT_TRUE (focusMainWindow());
    auto* peer = app->getMainWindow().getPeer();

    // ',' alone is a loop command (inactive without a song, so nothing runs); with Ctrl it shows the
    // preferences.
    peer->handleKeyPress (key (',', none));
    // 100050 is the command that ',' is mapped to, so a line with this id would mean that it ran
    // although no song is open. The check after it makes sure that the key was not taken for
    // Ctrl+',' either.
    EXPECT_FALSE (logLinesStartingWith ("perform ").contains ("perform 100050"));
    EXPECT_EQ (viewState.mainWindowContent.get(), ViewState::MainWindowContent::mainView);

    // True says that something accepted the key. The view may change only once messages have been
    // handled, so the new state is waited for instead of being read at once.
    EXPECT_TRUE (peer->handleKeyPress (key (',', ctrl)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return viewState.mainWindowContent.get() == ViewState::MainWindowContent::preferencesView; }));

    // Ctrl+'t' is pressed while the preferences show, so this also proves that window-wide keys
    // work from there, and not only from the main view.
    EXPECT_TRUE (peer->handleKeyPress (key ('t', ctrl)));
    EXPECT_TRUE (waitForMainView());
}

// The same 17 commands have an empty key list in the table; here they are given by name, so a
// default key added to one of them has to be entered in both places.
TEST_F (CommandTableTest, CommandsWithoutDefaultKey)
{
    using namespace velmora::Lirado::CommandUtils;

    // The casts give the list a single element type, int, which is also what makes a failure print
    // the id as a number.
    for (int id : { (int) increaseTempo1Bpm, (int) decreaseTempo1Bpm, (int) transposeReset, (int) deleteSelectedLibraryItem, (int) showProjectHistory,
                    (int) toggleShowHidePluginWindow, (int) exportProject, (int) exportLoop, (int) exportSongNotesToMidi, (int) exportLoopNotesToMidi,
                    (int) exportLoopNotesToMidiAndOpen, (int) exportSongChordsToMidi, (int) exportLoopChordsToMidi, (int) exportSongLeadSheet,
                    (int) exportLoopLeadSheet, (int) toggleLiveInputEnablement, (int) toggleChordsEnablement })
        EXPECT_TRUE (manager().getKeyMappings()->getKeyPressesAssignedToCommand (id).isEmpty()) << id;
}
} // namespace
} // namespace lirado::test
