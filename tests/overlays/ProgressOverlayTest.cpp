// The progress overlay: the cancel button only with a cancel action, the layout row that stays without
// it, Escape and clicks calling the action without hiding, the caller's text case, and a picture.
#include "OverlayTestSupport.h"

#include "MessagePump.h"
#include "overlays/ProgressOverlay.h"

using velmora::Lirado::ProgressOverlay;

namespace lirado::test
{
namespace
{
class ProgressOverlayTest : public OverlayFixture
{
protected:
    void SetUp() override
    {
        OverlayFixture::SetUp();
        startWithTheme();
    }
};

TEST_F (ProgressOverlayTest, OnlyACancelActionGivesAButtonAndTheEmptyRowStays)
{
    // The caller's text as the caller has it: not upper-cased.
    const auto text = TRANS ("labelExportingAudioLoop");
    const auto withoutAction = ProgressOverlay::show (*app, text);
    const auto withAction = ProgressOverlay::show (*app, text, [] {});
    auto* plain = dynamic_cast<ProgressOverlay*> (withoutAction.getOverlay());
    auto* cancellable = dynamic_cast<ProgressOverlay*> (withAction.getOverlay());
    ASSERT_NE (plain, nullptr);
    ASSERT_NE (cancellable, nullptr);

    EXPECT_EQ (plain->getCancelButton(), nullptr);
    ASSERT_NE (cancellable->getCancelButton(), nullptr);
    EXPECT_EQ (cancellable->getCancelButton()->getButtonText(), TRANS ("labelCancel").toUpperCase());
    EXPECT_EQ (plain->getTextLabel().getText(), text);
    EXPECT_NE (plain->getTextLabel().getText(), text.toUpperCase());

    for (const auto& size : { juce::Rectangle<int> (0, 0, 1300, 800), juce::Rectangle<int> (0, 0, 700, 500) })
    {
        plain->setBounds (size);
        cancellable->setBounds (size);
        EXPECT_EQ (plain->getTextLabel().getBounds(), cancellable->getTextLabel().getBounds());
        EXPECT_EQ (plain->getAnimation().getBounds(), cancellable->getAnimation().getBounds());

        // Grow factors 8, 0.5, 1, 0.7, 1 and 8 share what the 50-unit row leaves.
        const auto unit = (size.getHeight() - 50.0f) / 19.2f;
        const auto button = cancellable->getCancelButton()->getBounds();
        EXPECT_EQ (button.getWidth(), 150);
        EXPECT_EQ (button.getHeight(), 50);
        EXPECT_NEAR (button.getCentreX(), size.getWidth() / 2, 1);
        EXPECT_NEAR (button.getY(), 11.2f * unit, 1.0f);
        EXPECT_NEAR (plain->getAnimation().getY(), 9.5f * unit, 1.0f);
        EXPECT_EQ (plain->getAnimation().getWidth(), 150);
    }

    withoutAction.hide (false);
    withAction.hide (false);
}

TEST_F (ProgressOverlayTest, EscapeIsConsumedAndCallsTheActionOnceWithoutHidingKeyboard)
{
    ASSERT_TRUE (focusMainWindow());

    // Without an action Escape does nothing, but nobody else gets it.
    const auto plain = ProgressOverlay::show (*app, "Loading demo project");
    ASSERT_TRUE (pumpUntil ([&] { return plain.getOverlay() != nullptr && plain.getOverlay()->hasKeyboardFocus (false); }));
    EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
    pumpMessagesFor (30);
    EXPECT_NE (plain.getOverlay(), nullptr);
    plain.hide (false);

    int cancels = 0;
    const auto cancellable = ProgressOverlay::show (*app, "Exporting audio loop", [&cancels] { ++cancels; });
    auto* overlay = dynamic_cast<ProgressOverlay*> (cancellable.getOverlay());
    ASSERT_NE (overlay, nullptr);
    ASSERT_TRUE (pumpUntil ([overlay] { return overlay->hasKeyboardFocus (false); }));

    // The button takes no keyboard focus from the overlay.
    click (*overlay->getCancelButton());
    EXPECT_EQ (cancels, 1);
    EXPECT_TRUE (overlay->hasKeyboardFocus (false));
    EXPECT_TRUE (pressKey (juce::KeyPress::escapeKey));
    EXPECT_EQ (cancels, 2);

    // Escape with a modifier is not the cancel key.
    app->getMainWindow().getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (cancels, 2);

    pumpMessagesFor (30);
    EXPECT_EQ (cancellable.getOverlay(), overlay);
    cancellable.hide (false);
    EXPECT_EQ (cancellable.getOverlay(), nullptr);
}

TEST_F (ProgressOverlayTest, PictureWithCancelButton)
{
    const auto token = ProgressOverlay::show (*app, TRANS ("labelExportingAudioLoop"), [] {});
    ASSERT_NE (token.getOverlay(), nullptr);
    saveMainWindow ("ProgressOverlay.png");
}
} // namespace
} // namespace lirado::test
