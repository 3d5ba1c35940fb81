// Setting rows and pages: upper-cased labels, the value part added once, page heights from the visible
// rows, row layouts, and the drop-down looks in both themes.
#include "PreferencesTestSupport.h"

#include "overlays/preferences/SettingRows.h"

using namespace velmora::Lirado::Features::Preferences;
using ColourTheme = velmora::Lirado::Model::Settings::ColourTheme;

namespace lirado::test
{
namespace
{
/** A page of six switches. */
class SixRowPage : public GroupContent
{
public:
    SixRowPage()
    {
        for (int i = 0; i < 6; ++i)
        {
            toggles.push_back (std::make_unique<ToggleSetting> ("Row " + juce::String (i)));
            // `toggles` owns the rows; `rows` gets plain pointers, which the page uses for its
            // height and layout. A switch that is only added as a child would not be counted.
            rows.push_back (toggles.back().get());
            addAndMakeVisible (*toggles.back());
        }
    }

    // Worked out from the rows at each call, so a row hidden later changes the height without a
    // new layout.
    int getContentHeight() override { return getRowsHeight(); }

    std::vector<std::unique_ptr<ToggleSetting>> toggles;
};

class SettingRowTest : public PreferencesFixture
{
};

TEST_F (SettingRowTest, LabelsAreUpperCasedAccentsIncludedAndNeverSqueezed)
{
    // The literals are split after \x9f and \xbc because a hex escape takes every hex digit that
    // follows: the "e" and "b" behind them would become part of the number. The sharp s has to
    // stay as it is and not become "SS".
    const struct
    {
        juce::String text;
        juce::String shown;
    } cases[] = {
        { juce::String (juce::CharPointer_UTF8 ("r\xc3\xa9glages")), juce::String (juce::CharPointer_UTF8 ("R\xc3\x89GLAGES")) },
        { "Show tutorial screen on startup", "SHOW TUTORIAL SCREEN ON STARTUP" },
        { juce::String (juce::CharPointer_UTF8 ("stra\xc3\x9f" "e \xc3\xbc" "ber")), juce::String (juce::CharPointer_UTF8 ("STRA\xc3\x9f" "E \xc3\x9c" "BER")) },
    };

    for (const auto& c : cases)
    {
        ToggleSetting row (c.text);
        EXPECT_EQ (row.getLabel().getText(), c.shown) << c.text;
        // A scale of 1 means a long label is never squeezed horizontally to fit.
        EXPECT_EQ (row.getLabel().getMinimumHorizontalScale(), 1.0f);
        EXPECT_EQ (row.getLabel().getFont().getHeight(), 15.0f);
    }
}

TEST_F (SettingRowTest, ResizesLeaveOneValuePartAndSplitTheWidth)
{
    ToggleSetting row ("Switch");
    // The value part is not yet a child here; it joins the row when the row is first sized.
    EXPECT_EQ (row.getValueComponent().getParentComponent(), nullptr);

    // Several sizes in a row, since each one runs the layout again and must not add another part.
    // The last one, 810, is the width the checks below use.
    for (const auto width : { 540, 270, 810 })
        row.setSize (width, 28);

    int valueParts = 0;
    for (auto* child : row.getChildren())
        valueParts += child == &row.getValueComponent() ? 1 : 0;

    EXPECT_EQ (valueParts, 1);
    EXPECT_EQ (row.getNumChildComponents(), 2);
    EXPECT_TRUE (row.getValueComponent().isVisible());
    // 1 : 1.7 of 810.
    EXPECT_EQ (row.getLabel().getWidth(), 300);
    // 810 / 2.7 = 300 for the label, and the remaining 510 for the value part.
    EXPECT_EQ (row.getValueComponent().getBounds(), juce::Rectangle<int> (300, 0, 510, 28));
    // Relative to the value part, so x is 0 although that part starts at 300 in the row.
    EXPECT_EQ (row.getButton().getBounds(), juce::Rectangle<int> (0, 0, 64, 28));
}

TEST_F (SettingRowTest, PageHeightCountsOnlyVisibleRows)
{
    SixRowPage page;
    // Six rows of 60, known before the page has been given a size.
    EXPECT_EQ (page.getContentHeight(), 360);

    page.setSize (600, 360);
    // Each 28-high row is centred in its slot of 60, with 16 above and 16 below. The last one runs
    // from 316 to 344 on a page of 360.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (page.toggles[(size_t) i]->getBounds(), juce::Rectangle<int> (20, 16 + 60 * i, 580, 28)) << i;

    page.toggles[2]->setVisible (false);
    // The row's own visible flag decides; the page is in no window here, so nothing on it is
    // actually showing.
    EXPECT_EQ (page.getContentHeight(), 300);

    for (auto& toggle : page.toggles)
        toggle->setVisible (false);
    EXPECT_EQ (page.getContentHeight(), 0);
}

TEST_F (SettingRowTest, ComboBoxLooksFollowTheThemeAndBoxesSitSideBySide)
{
    for (const auto theme : { ColourTheme::light, ColourTheme::dark })
    {
        // The light pass uses the application as the fixture started it. Each row is built after
        // the restart and gone before the next one, so it never meets a replaced application.
        if (theme == ColourTheme::dark)
            restart (theme);

        const auto dark = theme == ColourTheme::dark;
        ComboBoxSetting<2> row ("Input", *app);

        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (row.getBoxLookAndFeel (i).hasFlatFace(), dark) << i;
            EXPECT_EQ (row.getBoxLookAndFeel (i).hasShadedHighlight(), dark) << i;
            // Compared by address: each box uses the look the row holds for that index.
            EXPECT_EQ (&row.getBox (i).getLookAndFeel(), &row.getBoxLookAndFeel (i)) << i;
            EXPECT_EQ (row.getBox (i).findColour (juce::ComboBox::textColourId), row.getBoxLookAndFeel (i).findColour (0x3000001)) << i;
        }

        row.setSize (1350, 28);
        EXPECT_EQ (row.getBox (0).getBounds(), juce::Rectangle<int> (0, 0, 200, 28));
        // 200 for the first box and a gap of 10 put the second one at 210.
        EXPECT_EQ (row.getBox (1).getBounds(), juce::Rectangle<int> (210, 0, 200, 28));
    }
}

TEST_F (SettingRowTest, DeviceTypeRowDrawsBothButtonsOnAndHidesTheControlPanelButton)
{
    AudioDeviceTypeSetting row ("Audio device type", *app);
    row.setSize (1350, 28);
    auto& value = row.getValue();
    EXPECT_TRUE (value.testButton.getToggleState());
    EXPECT_TRUE (value.controlPanelButton.getToggleState());
    EXPECT_TRUE (value.testButton.isVisible());
    EXPECT_FALSE (value.controlPanelButton.isVisible());
    EXPECT_EQ (value.boxes[0].getBounds(), juce::Rectangle<int> (0, 0, 200, 28));
    EXPECT_EQ (value.testButton.getBounds(), juce::Rectangle<int> (210, 0, 60, 28));
    // The hidden button is still laid out, at 210 + 60 + 10 = 280, so its place is ready when it
    // is shown.
    EXPECT_EQ (value.controlPanelButton.getBounds(), juce::Rectangle<int> (280, 0, 170, 28));
}
} // namespace
} // namespace lirado::test
