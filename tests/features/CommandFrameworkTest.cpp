// Command objects, the feature command target and the command builder.
#include "features/CommandTarget.h"
#include "features/CommandUtils.h"
#include "kit/EnglishTranslations.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using velmora::CommandBase;
using velmora::CommandTarget;
using velmora::Lirado::CommandUtils::AppCommand;
using velmora::Lirado::CommandUtils::createCommand;
using velmora::Lirado::CommandUtils::DefaultKeyPress;

/** A command that counts its performs and tells when it is destroyed. */
class CountingCommand : public CommandBase
{
public:
    // Keeps a reference to the caller's counter and, when given, the address of its flag, so both
    // must outlive the command. In these tests they are locals declared before the target or
    // command that uses them.
    CountingCommand (int idToUse, int& performsToCount, bool* destroyedFlag = nullptr)
        : id (idToUse), performs (performsToCount), destroyed (destroyedFlag)
    {
    }

    ~CountingCommand() override
    {
        // The flag is optional, and commands built without one must not write through the null
        // pointer.
        if (destroyed != nullptr)
            *destroyed = true;
    }

    int getCommandID() const override { return id; }
    void getCommandInfo (juce::ApplicationCommandInfo& result) const override { result.setInfo ("counting", "counts", "test", 0); }
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&) override
    {
        // Counting through the reference lets a test read the result after ownership of the
        // command has passed to the target.
        ++performs;
        return true;
    }

private:
    int id;
    int& performs;
    bool* destroyed;
};

// Takes the start array by value, so the target fills a copy and the caller's array stays as it
// was. Called without one, it yields just the target's own ids.
juce::Array<juce::CommandID> allCommandsOf (CommandTarget& target, juce::Array<juce::CommandID> start = {})
{
    target.getAllCommands (start);
    return start;
}

class CommandFrameworkTest : public ::testing::Test
{
protected:
    // Loads the English texts as the process-wide JUCE mappings, because the commands below turn
    // text keys into words through them.
    void SetUp() override { velmora::Lirado::installEnglishTranslations(); }
    // The mappings are global, so they are removed again here; otherwise the English texts would
    // leak into whichever test runs next.
    void TearDown() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }
};

TEST_F (CommandFrameworkTest, TargetListsIdsAscendingAfterWhatTheArrayHeld)
{
    CommandTarget target;
    int performs = 0;
    target.addCommand (std::make_unique<CountingCommand> (100007, performs));
    target.addCommand (std::make_unique<CountingCommand> (100003, performs));
    target.addCommand (std::make_unique<CountingCommand> (99999, performs));
    // A null command is accepted and dropped: the lists below still hold three ids.
    target.addCommand (nullptr);

    // Added as 100007, 100003, 99999 and listed in ascending order, so the order of adding has no
    // effect on the result.
    EXPECT_EQ (allCommandsOf (target), (juce::Array<juce::CommandID> { 99999, 100003, 100007 }));
    // The 5 that the array already held stays in front, which shows that the target adds to the
    // array and does not clear it first.
    EXPECT_EQ (allCommandsOf (target, { 5 }), (juce::Array<juce::CommandID> { 5, 99999, 100003, 100007 }));
    EXPECT_EQ (target.getNextCommandTarget(), nullptr);
}

TEST_F (CommandFrameworkTest, DuplicateIdKeepsTheFirstCommandAndDestroysTheSecondAtOnce)
{
    CommandTarget target;
    int firstPerforms = 0, secondPerforms = 0;
    bool firstDestroyed = false, secondDestroyed = false;

    target.addCommand (std::make_unique<CountingCommand> (100005, firstPerforms, &firstDestroyed));
    target.addCommand (std::make_unique<CountingCommand> (100005, secondPerforms, &secondDestroyed));
    // Checked while the target is still alive: the refused command is destroyed inside addCommand
    // and not kept until the target goes.
    EXPECT_TRUE (secondDestroyed);
    EXPECT_FALSE (firstDestroyed);
    EXPECT_EQ (allCommandsOf (target), (juce::Array<juce::CommandID> { 100005 }));

    // Each command has its own counter, so the two checks below tell which of the two commands the
    // id reached.
    EXPECT_TRUE (target.perform (juce::ApplicationCommandTarget::InvocationInfo (100005)));
    EXPECT_EQ (firstPerforms, 1);
    EXPECT_EQ (secondPerforms, 0);
}

TEST_F (CommandFrameworkTest, UnknownIdPerformsNothingAndLeavesTheInfoAlone)
{
    CommandTarget target;
    int performs = 0;
    target.addCommand (std::make_unique<CountingCommand> (100001, performs));

    // False tells JUCE that this target did not handle the command; the counter confirms that the
    // known command 100001 was not run in its place.
    EXPECT_FALSE (target.perform (juce::ApplicationCommandTarget::InvocationInfo (100002)));
    EXPECT_EQ (performs, 0);

    juce::ApplicationCommandInfo untouched (100002);
    target.getCommandInfo (100002, untouched);
    EXPECT_TRUE (untouched.shortName.isEmpty());
    EXPECT_TRUE (untouched.description.isEmpty());
    EXPECT_TRUE (untouched.categoryName.isEmpty());
    EXPECT_TRUE (untouched.defaultKeypresses.isEmpty());
    EXPECT_EQ (untouched.flags, 0);

    // The fresh info above cannot show whether its fields were left alone or reset to their
    // defaults. This one starts with texts and a ticked flag, so a reset would be seen.
    juce::ApplicationCommandInfo preset (100002);
    preset.setInfo ("kept", "kept too", "mine", juce::ApplicationCommandInfo::isTicked);
    target.getCommandInfo (100002, preset);
    EXPECT_EQ (preset.shortName, "kept");
    EXPECT_EQ (preset.flags, juce::ApplicationCommandInfo::isTicked);
}

TEST_F (CommandFrameworkTest, TargetDestroysItsCommands)
{
    int performs = 0;
    bool destroyed = false;
    {
        // The inner scope ends the target's life before the check, while the flag it reports
        // through still exists.
        CommandTarget target;
        target.addCommand (std::make_unique<CountingCommand> (100010, performs, &destroyed));
    }
    EXPECT_TRUE (destroyed);
}

TEST_F (CommandFrameworkTest, CreateCommandKeepsKeysInOrderIsAlwaysActiveAndTranslatesOnce)
{
    struct Case
    {
        std::vector<DefaultKeyPress> keys;
    };
    // Covers no key at all, a single plain key, two keys with a modifier, and two plain
    // characters. The pairs show that the order is kept, since the keys are compared index by
    // index below.
    const Case cases[] = {
        { {} },
        { { { 'k', 0 } } },
        { { { juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier }, { 's', juce::ModifierKeys::shiftModifier } } },
        { { { 'l', 0 }, { '+', 0 } } },
    };

    for (const auto& c : cases)
    {
        int performs = 0;
        // The callback holds the counter by reference. The command is declared after the counter
        // in the same loop pass, so it is destroyed first and the reference stays valid.
        auto command = createCommand (100032, "cmdDecreaseTempo5BpmName", "cmdDecreaseTempo5BpmDescription", "cmdCategoryPlayback", c.keys,
                                      [&performs] { ++performs; });
        ASSERT_NE (command, nullptr);
        EXPECT_EQ (command->getCommandID(), 100032);

        juce::ApplicationCommandInfo info (100032);
        command->getCommandInfo (info);
        EXPECT_EQ (info.commandID, 100032);
        EXPECT_EQ (info.shortName, "Decrease tempo by 5 bpm");
        EXPECT_EQ (info.description, "Decrease tempo in 5 bpm steps");
        EXPECT_EQ (info.categoryName, "Playback");
        EXPECT_EQ (info.flags, 0);

        // This has to be an assertion that stops the test, because the loop below indexes the
        // default key presses with the size of the expected list.
        ASSERT_EQ (info.defaultKeypresses.size(), (int) c.keys.size());
        for (size_t i = 0; i < c.keys.size(); ++i)
        {
            const auto& key = info.defaultKeypresses.getReference ((int) i);
            EXPECT_EQ (key.getKeyCode(), c.keys[i].keyCode);
            EXPECT_EQ (key.getModifiers().getRawFlags(), c.keys[i].modifiers);
            // No text character is stored, so the key press is described by its key code and
            // modifiers alone.
            EXPECT_EQ (key.getTextCharacter(), 0);
        }

        // Active whatever the caller's info said before.
        juce::ApplicationCommandInfo disabledBefore (100032);
        // Sets the isDisabled flag beforehand; a command that merely left the flags as they came
        // would still be disabled after the call.
        disabledBefore.setActive (false);
        command->getCommandInfo (disabledBefore);
        EXPECT_EQ (disabledBefore.flags & juce::ApplicationCommandInfo::isDisabled, 0);

        EXPECT_TRUE (command->perform (juce::ApplicationCommandTarget::InvocationInfo (100032)));
        EXPECT_EQ (performs, 1);
    }

    // Translated at creation: a later table change leaves the texts alone; a missing key shows itself.
    auto command = createCommand (99999, "Restart", "Restart", "cmdCategoryApplication", {}, [] {});
    // With the mappings gone, a lookup made at query time would return "cmdCategoryApplication".
    // Reading "Application" below shows that the command stored its texts when it was created.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    juce::ApplicationCommandInfo info (99999);
    command->getCommandInfo (info);
    EXPECT_EQ (info.shortName, "Restart");
    EXPECT_EQ (info.categoryName, "Application");
}

/** What an AppCommand needs of the application in this test: whether a song is ready. */
struct FakeApplication
{
    bool songReady = false;
    int performs = 0;
};

TEST_F (CommandFrameworkTest, AppCommandFollowsTheStateWithoutRegisteringAgain)
{
    // Declared before the target, so it outlives the command that works on it. The command sees
    // later changes to songReady, which the second half of the test depends on.
    FakeApplication application;
    CommandTarget target;
    target.addCommand (std::make_unique<AppCommand> (
        100043, application,
        [] (FakeApplication& app, juce::ApplicationCommandInfo& info) {
            // setInfo overwrites all flags, so it has to come before setActive; the other way
            // round, its 0 would wipe out the disabled state.
            info.setInfo (TRANS ("cmdToggleBookmarkName"), TRANS ("cmdToggleBookmarkDescription"), TRANS ("cmdCategoryNavigation"), 0);
            info.addDefaultKeypress ('d', juce::ModifierKeys::ctrlModifier);
            info.setActive (app.songReady);
        },
        [] (FakeApplication& app) { ++app.performs; }));

    juce::ApplicationCommandManager manager;
    // Registers the name and the default key while no song is ready, which shows that a disabled
    // command still gets its key mapping.
    manager.registerAllCommandsForTarget (&target);
    // Names the target that the manager asks first. Without it, JUCE would look for one through
    // the focused component, and this test has none.
    manager.setFirstCommandTarget (&target);

    const auto* registered = manager.getCommandForID (100043);
    ASSERT_NE (registered, nullptr);
    EXPECT_EQ (registered->shortName, "Toggle bookmark");
    EXPECT_EQ (manager.getKeyMappings()->findCommandForKeyPress (juce::KeyPress ('d', juce::ModifierKeys::ctrlModifier, 0)), 100043);

    // The second argument asks for a direct call instead of a posted one, so the counter can be
    // read at once. The command is inactive, so the call is refused and the callback does not run.
    EXPECT_FALSE (manager.invokeDirectly (100043, false));
    EXPECT_EQ (application.performs, 0);

    // Nothing is registered again after this change: JUCE asks the target for fresh info at each
    // invocation, and the info function reads songReady at that moment.
    application.songReady = true;
    EXPECT_TRUE (manager.invokeDirectly (100043, false));
    EXPECT_EQ (application.performs, 1);

    application.songReady = false;
    EXPECT_FALSE (manager.invokeDirectly (100043, false));
    EXPECT_EQ (application.performs, 1);
    // The manager keeps a plain pointer to the target and does not own it, so the link is cut
    // before both go out of scope.
    manager.setFirstCommandTarget (nullptr);
}

TEST_F (CommandFrameworkTest, AppCommandPerformReportsSuccessEvenWhenItDidNothing)
{
    FakeApplication application;
    // Both functions are empty, so the true below comes from AppCommand itself and not from the
    // callback.
    AppCommand command (100017, application, [] (FakeApplication&, juce::ApplicationCommandInfo&) {}, [] (FakeApplication&) {});

    EXPECT_EQ (command.getCommandID(), 100017);
    EXPECT_TRUE (command.perform (juce::ApplicationCommandTarget::InvocationInfo (100017)));

    juce::ApplicationCommandInfo info (100017);
    // Filled in beforehand so that any text written or cleared by the command itself would show
    // up.
    info.setInfo ("before", "before", "before", 0);
    command.getCommandInfo (info);
    EXPECT_EQ (info.shortName, "before"); // the info function decides what to fill
}
} // namespace
