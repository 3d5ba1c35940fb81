// The keyboard-shortcut editor: categories and commands in order, the edit popup (what it records, a
// disabled OK before any key), re-assigning a key that another command holds (Ok and Cancel), changing
// to a free key, removing one key, and a picture of the popup.
#include "PreferencesTestSupport.h"

#include "MessagePump.h"
#include "features/CommandIds.h"
#include "overlays/MessageOverlay.h"

using namespace velmora::Lirado::Features::Preferences;
using velmora::Lirado::MessageOverlay;
namespace Ids = velmora::Lirado::CommandUtils;
using EditOverlay = KeyboardSettings::CommandComponent::ValueComponent::EditOverlay;

namespace lirado::test
{
namespace
{
class KeyboardSettingsTest : public PreferencesFixture
{
protected:
    // The base class has to run first, since the page is built on its application. The viewport is
    // told not to delete the page (false), so the unique_ptr stays the only owner.
    void SetUp() override
    {
        PreferencesFixture::SetUp();
        page = std::make_unique<KeyboardSettings> (*app);
        page->setSize (1100, page->getContentHeight());
        viewport.setViewedComponent (page.get(), false);
        showInWindow (viewport);
    }

    // Takes things apart from the outside in: the viewport lets go of the page, the window lets go
    // of the viewport, then the page is destroyed while the application it refers to still exists.
    // The base class comes last for that reason. Without an application there is no window to
    // clear.
    void TearDown() override
    {
        viewport.setViewedComponent (nullptr, false);
        if (app != nullptr)
            app->getMainWindow().setContent (nullptr);
        page.reset();
        PreferencesFixture::TearDown();
    }

    juce::KeyPressMappingSet& mappings() { return *app->getCommandManager().getKeyMappings(); }
    juce::Array<juce::KeyPress> keysOf (int command) { return mappings().getKeyPressesAssignedToCommand (command); }

    // Looks the row up anew on each call. Rows are rebuilt after a key mapping changes, so a
    // reference kept across such a change could point to a component that is gone.
    KeyboardSettings::CommandComponent::ValueComponent& rowOf (int command)
    {
        auto* row = page->findRow (command);
        EXPECT_NE (row, nullptr);
        return row->getValue();
    }

    /** Opens the popup through the key entry's "Change" item. */
    EditOverlay* change (int command, int entry)
    {
        auto& value = rowOf (command);
        EXPECT_LT (entry, value.getNumKeyEntries());
        // Item 1 of an entry's menu changes the key and item 2 removes it. The synchronous
        // notification runs the menu's handler inside this call, so only the popup has to be
        // waited for.
        value.getKeyEntry (entry).menu.setSelectedId (1, juce::sendNotificationSync);
        return waitForOverlay<EditOverlay>();
    }

    /** Waits until the rows have been rebuilt after the last change. */
    void settle()
    {
        // The key mappings announce a change asynchronously. Once the popup has closed, the extra
        // pumping lets that message arrive and the rows be rebuilt; reading the rows earlier could
        // give the old entries.
        pumpUntil ([this] { return findOverlays<EditOverlay>().isEmpty(); });
        pumpMessagesFor (30);
    }

    std::unique_ptr<KeyboardSettings> page;
    juce::Viewport viewport;
    // The keys that the application assigns by default: Ctrl+O to openFileFromDisk and Ctrl+T to
    // showMainView. The tests build on both, and the re-assignment test asserts them before it
    // starts.
    const juce::KeyPress keyA { 'o', juce::ModifierKeys::ctrlModifier, 0 };
    const juce::KeyPress keyB { 't', juce::ModifierKeys::ctrlModifier, 0 };
};

TEST_F (KeyboardSettingsTest, CategoriesByNameAndCommandsInRegistrationOrder)
{
    EXPECT_EQ (page->getCategoryNames(), juce::StringArray ({ "Application", "Export", "Navigation", "Playback", "View" }));
    auto& commandManager = app->getCommandManager();

    int rows = 0;
    for (const auto& name : page->getCategoryNames())
    {
        const auto commands = commandManager.getCommandsInCategory (name);
        const auto found = page->getRows (name);
        // Both lists are compared position by position, so a row in the wrong place fails as well
        // as a missing one. The command manager's own order is the reference.
        ASSERT_EQ ((int) found.size(), commands.size()) << name;

        for (size_t i = 0; i < found.size(); ++i)
        {
            EXPECT_EQ (found[i]->getCommandId(), commands[(int) i]) << name;
            EXPECT_EQ (found[i]->getLabel().getText(), commandManager.getNameOfCommand (commands[(int) i]).toUpperCase());
        }

        rows += (int) found.size();
    }

    // 16 units of margin, 46 for each of the five category headings and 60 for each command row:
    // ten rows would give 16 + 230 + 600 = 846.
    EXPECT_EQ (page->getContentHeight(), 16 + 46 * 5 + 60 * rows);

    // A row shows one entry per key press, upper-cased, then Add.
    auto& open = rowOf (Ids::openFileFromDisk);
    ASSERT_EQ (open.getNumKeyEntries(), 1);
    EXPECT_EQ (open.getKeyEntry (0).menu.getText(), keyA.getTextDescription().toUpperCase());
    EXPECT_EQ (open.getKeyEntry (0).getBounds(), juce::Rectangle<int> (0, 0, 150, 28));
    // The single entry is 150 wide and is followed by a gap of 10, so Add starts at 160.
    EXPECT_EQ (open.getAddButton().getX(), 160);
    EXPECT_GE (open.getAddButton().getWidth(), 44);
}

TEST_F (KeyboardSettingsTest, ReassigningAKeyAnotherCommandHoldsAsksFirst)
{
    ASSERT_EQ (keysOf (Ids::openFileFromDisk), juce::Array<juce::KeyPress> { keyA });
    ASSERT_EQ (keysOf (Ids::showMainView), juce::Array<juce::KeyPress> { keyB });

    // Cancel has to come first: it leaves the mappings as they were, so the second pass starts
    // from the same state. After OK, keyB would no longer belong to showMainView.
    for (const auto answer : { (int) MessageOverlay::cancelButton, (int) MessageOverlay::okButton })
    {
        auto* popup = change (Ids::openFileFromDisk, 0);
        ASSERT_NE (popup, nullptr);
        // Pressing the key only records it and names the command that holds it. The mappings
        // change after OK, and in this case only after the question too.
        EXPECT_TRUE (popup->keyPressed (keyB));
        EXPECT_EQ (popup->getKeyLabel().getText(), keyB.getTextDescription().toUpperCase());
        EXPECT_EQ (popup->getAssignedLabel().getText(),
                   TRANS ("labelKeyboardShortcutAssignedTo").replace ("%", app->getCommandManager().getNameOfCommand (Ids::showMainView)));

        click (popup->getOkButton());
        auto* question = waitForOverlay<MessageOverlay>();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getOptions().kind, MessageOverlay::warningKind);
        EXPECT_EQ (question->getOptions().buttons, 3);
        EXPECT_TRUE (question->getOptions().message.contains ("\n"));
        // The popup is gone before the question is answered.
        EXPECT_TRUE (pumpUntil ([this] { return findOverlays<EditOverlay>().isEmpty(); }));

        click (*question->getButton (answer));
        EXPECT_TRUE (pumpUntil ([this] { return findOverlays<MessageOverlay>().isEmpty(); }));
        settle();

        if (answer == MessageOverlay::cancelButton)
        {
            EXPECT_EQ (keysOf (Ids::openFileFromDisk), juce::Array<juce::KeyPress> { keyA });
            EXPECT_EQ (keysOf (Ids::showMainView), juce::Array<juce::KeyPress> { keyB });
        }
        else
        {
            // When a key is taken over from another command, the entry being changed stays and the
            // new key is added behind it, giving keyA and then keyB. A free key behaves
            // differently and replaces the entry, as the next test shows.
            EXPECT_EQ (keysOf (Ids::openFileFromDisk), juce::Array<juce::KeyPress> ({ keyA, keyB }));
            EXPECT_TRUE (keysOf (Ids::showMainView).isEmpty());
            EXPECT_EQ (rowOf (Ids::openFileFromDisk).getNumKeyEntries(), 2);
            EXPECT_EQ (rowOf (Ids::showMainView).getNumKeyEntries(), 0);
        }
    }
}

TEST_F (KeyboardSettingsTest, AFreeKeyReplacesTheChangedOneAtTheEnd)
{
    const juce::KeyPress keyC ('j', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress freeKey ('y', juce::ModifierKeys::altModifier, 0);
    // A second key makes the position visible: the command holds keyA, keyC. Changing entry 0
    // removes keyA and appends the new key, which gives keyC, freeKey and not freeKey, keyC.
    mappings().addKeyPress (Ids::openFileFromDisk, keyC);
    settle();
    ASSERT_EQ (rowOf (Ids::openFileFromDisk).getNumKeyEntries(), 2);

    auto* popup = change (Ids::openFileFromDisk, 0);
    ASSERT_NE (popup, nullptr);
    popup->keyPressed (freeKey);
    // An empty text means that no command holds the key, so OK applies it without a question.
    EXPECT_EQ (popup->getAssignedLabel().getText(), "");
    click (popup->getOkButton());
    settle();
    EXPECT_EQ (keysOf (Ids::openFileFromDisk), juce::Array<juce::KeyPress> ({ keyC, freeKey }));
    EXPECT_TRUE (findOverlays<MessageOverlay>().isEmpty());
    EXPECT_EQ (rowOf (Ids::openFileFromDisk).getKeyEntry (1).menu.getText(), freeKey.getTextDescription().toUpperCase());

    // Adding through Add keeps the others.
    click (rowOf (Ids::openFileFromDisk).getAddButton());
    popup = waitForOverlay<EditOverlay>();
    ASSERT_NE (popup, nullptr);
    // keyA was given up by the change above and is free again, so adding it raises no question
    // either. It goes to the end, behind keyC and freeKey.
    popup->keyPressed (keyA);
    click (popup->getOkButton());
    settle();
    EXPECT_EQ (keysOf (Ids::openFileFromDisk), juce::Array<juce::KeyPress> ({ keyC, freeKey, keyA }));
}

TEST_F (KeyboardSettingsTest, RemoveRemovesExactlyOne)
{
    const juce::KeyPress keyC ('j', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    mappings().addKeyPress (Ids::openFileFromDisk, keyC);
    settle();
    ASSERT_EQ (rowOf (Ids::openFileFromDisk).getNumKeyEntries(), 2);

    // Removes the first of two keys. The remaining one moves up to entry 0, and the other
    // command's key is checked as well, so clearing too much would be noticed.
    rowOf (Ids::openFileFromDisk).getKeyEntry (0).menu.setSelectedId (2, juce::sendNotificationSync);
    settle();
    EXPECT_EQ (keysOf (Ids::openFileFromDisk), juce::Array<juce::KeyPress> { keyC });
    EXPECT_EQ (rowOf (Ids::openFileFromDisk).getNumKeyEntries(), 1);
    EXPECT_EQ (keysOf (Ids::showMainView), juce::Array<juce::KeyPress> { keyB });
}

TEST_F (KeyboardSettingsTest, OkStaysDisabledUntilAKeyAndCancelChangesNothing)
{
    auto* popup = change (Ids::openFileFromDisk, 0);
    ASSERT_NE (popup, nullptr);
    EXPECT_FALSE (popup->getOkButton().isEnabled());
    EXPECT_EQ (popup->getOkButton().getButtonText(), TRANS ("labelOk").toUpperCase());

    // Even called directly, OK without a key press keeps the key being changed.
    popup->applyPressedKey();
    click (popup->getOkButton());
    pumpMessagesFor (30);
    // The popup is still open: neither the direct call nor the click on the disabled button closed
    // it or touched the mapping.
    EXPECT_EQ (findOverlays<EditOverlay>().size(), 1);
    EXPECT_EQ (keysOf (Ids::openFileFromDisk), juce::Array<juce::KeyPress> { keyA });

    // A valid key enables OK, so the Cancel below has something to throw away: the recorded Alt+Q
    // must not reach the mappings.
    popup->keyPressed (juce::KeyPress ('q', juce::ModifierKeys::altModifier, 0));
    EXPECT_TRUE (popup->getOkButton().isEnabled());
    saveMainWindow ("KeyboardSettings-popup.png");
    click (popup->getCancelButton());
    settle();
    EXPECT_EQ (keysOf (Ids::openFileFromDisk), juce::Array<juce::KeyPress> { keyA });
}

TEST_F (KeyboardSettingsTest, EscapeIsRecordedAsAKeyPressKeyboard)
{
    // This test sends its keys through the window instead of calling keyPressed() directly, so the
    // window and then the popup must have the keyboard focus before the first key.
    ASSERT_TRUE (focusMainWindow());
    auto* popup = change (Ids::openFileFromDisk, 0);
    ASSERT_NE (popup, nullptr);
    ASSERT_TRUE (pumpUntil ([popup] { return popup->hasKeyboardFocus (true); }));

    // These keys often close, confirm or move the focus in a dialog, but here they have to be
    // recorded like others. Each press replaces the one before. Escape comes first to show that
    // the popup survives it, and last so that it is the key OK stores.
    for (const auto key : { (int) juce::KeyPress::escapeKey, (int) juce::KeyPress::returnKey, (int) juce::KeyPress::tabKey, (int) juce::KeyPress::escapeKey })
    {
        EXPECT_TRUE (pressKey (key));
        EXPECT_EQ (popup->getPressedKey(), juce::KeyPress (key));
    }

    pumpMessagesFor (30);
    ASSERT_EQ (findOverlays<EditOverlay>().size(), 1);
    EXPECT_EQ (popup->getKeyLabel().getText(), juce::KeyPress (juce::KeyPress::escapeKey).getTextDescription().toUpperCase());

    click (popup->getOkButton());
    settle();
    // Escape was free, so it replaces keyA instead of being added to it.
    EXPECT_EQ (keysOf (Ids::openFileFromDisk), juce::Array<juce::KeyPress> { juce::KeyPress (juce::KeyPress::escapeKey) });
}
} // namespace
} // namespace lirado::test
