/*
 * Checks the focus: its defaults, the text form of its state, the enabled and inverted flags
 * derived from that state, and how a reset reaches listeners and the undo history. Unlike the
 * engine and edit states, a new focus writes nothing to its node, so a missing property is the
 * normal case and its value comes from the model.
 */
#include "StateTestSupport.h"

#include "model/Focus.h"
#include "model/StateIdentifiers.h"

#include <gtest/gtest.h>

namespace
{
using velmora::Lirado::Model::Focus;
using velmora::MusicTheory::Frequency;
namespace IDs = velmora::Lirado::Model::StateIDs;
using state_test::PropertyLog;

// Collects the changed properties in call order, so that names and counts can be compared after a
// reset or an undo.
class LoggingFocusListener : public Focus::Listener
{
public:
    void focusPropertyChanged (velmora::ModelPropertySpec& property) override { log.add (property); }

    PropertyLog log;
};

struct FocusTest : ::testing::Test
{
    juce::ValueTree node { IDs::FOCUS };
    juce::UndoManager undo;
};

TEST_F (FocusTest, NewSongReadsDefaultsAndLeavesTheNodeEmpty)
{
    Focus focus (node, &undo);

    EXPECT_EQ (focus.state.get(), Focus::State::disabled);
    EXPECT_EQ (focus.frequencyRange.get(), juce::Range<Frequency> (Frequency (0.0), Frequency (0.0)));
    EXPECT_EQ (focus.untransposedFrequencyRange.get(), juce::Range<Frequency> (Frequency (50.0), Frequency (8000.0)));
    EXPECT_EQ (focus.azimuthRange.get(), juce::Range<double> (-1.0, 1.0));
    EXPECT_EQ (node.getNumProperties(), 0);
}

TEST_F (FocusTest, StateIsStoredAsTextWithDisabledAsAnEmptyValue)
{
    struct Case
    {
        juce::var stored;
        Focus::State expected;
    };

    // Matching is exact: "Enabled" with a capital and the number 1 both read as disabled, like a
    // void value.
    const Case reads[] {
        { juce::var(), Focus::State::disabled },
        { "disabled", Focus::State::disabled },
        { "enabled", Focus::State::enabled },
        { "enabledInverted", Focus::State::enabledInverted },
        { "Enabled", Focus::State::disabled },
        { 1, Focus::State::disabled },
    };

    for (const auto& c : reads)
        EXPECT_EQ (velmora::StoredForm<Focus::State>::fromVar (c.stored), c.expected) << c.stored.toString();

    Focus focus (node, &undo);
    focus.state = Focus::State::enabledInverted;
    EXPECT_EQ (node.getProperty (IDs::state).toString(), "enabledInverted");
    focus.state = Focus::State::enabled;
    EXPECT_EQ (node.getProperty (IDs::state).toString(), "enabled");
    focus.state = Focus::State::disabled;
    // Disabled leaves the property on the node with a void value, so its presence alone does not
    // tell whether the focus is on.
    EXPECT_TRUE (node.hasProperty (IDs::state));
    EXPECT_TRUE (node.getProperty (IDs::state).isVoid());
}

TEST_F (FocusTest, EnabledAndInvertedFollowTheState)
{
    struct Case
    {
        Focus::State state;
        bool enabled;
        bool inverted;
    };

    // Inverted also counts as enabled, so isEnabled alone cannot tell the two active states apart.
    const Case cases[] {
        { Focus::State::disabled, false, false },
        { Focus::State::enabled, true, false },
        { Focus::State::enabledInverted, true, true },
    };

    Focus focus (node, &undo);

    for (const auto& c : cases)
    {
        focus.state = c.state;
        EXPECT_EQ (focus.isEnabled(), c.enabled);
        EXPECT_EQ (focus.isInverted(), c.inverted);
    }
}

TEST_F (FocusTest, ResetEmptiesTheNodeAndReportsEachPresentPropertyOnceInOrder)
{
    Focus focus (node, &undo);
    // Set in a different order from the one expected below, which shows that the reset reports in
    // its own fixed order. frequencyRange is never set and so gives no entry.
    focus.azimuthRange = juce::Range<double> (0.0, 0.5);
    focus.state = Focus::State::enabled;
    focus.untransposedFrequencyRange = juce::Range<Frequency> (Frequency (100.0), Frequency (200.0));

    LoggingFocusListener listener;
    focus.addListener (&listener);
    // Without a new transaction the undo below would also revert the three edits above.
    undo.beginNewTransaction();
    focus.reset();

    EXPECT_EQ (node.getNumProperties(), 0);
    EXPECT_EQ (listener.log.names, (std::vector<std::string> { "state", "untransposedFrequencyRange", "azimuthRange" }));
    EXPECT_EQ (focus.untransposedFrequencyRange.get(), Focus::getDefaultUntransposedFrequencyRange());

    undo.undo();
    EXPECT_EQ (focus.state.get(), Focus::State::enabled) << "the reset went through the undo history";
    // Three calls from the reset plus three from the undo make six.
    EXPECT_EQ (listener.log.names.size(), 6u) << "undo reaches the focus listeners too";

    focus.removeListener (&listener);
}

TEST_F (FocusTest, StoredRangesReadAsTheirFallbacks)
{
    node.setProperty (IDs::frequencyRange, "wide", nullptr);
    // The start of 0.5 is kept and the end of -0.5 is raised to it, which leaves an empty range at
    // 0.5. Text in place of an array, as in the line above, gives the default range instead.
    node.setProperty (IDs::azimuthRange, juce::Array<juce::var> { 0.5, -0.5 }, nullptr);
    Focus focus (node, &undo);

    EXPECT_EQ (focus.frequencyRange.get(), juce::Range<Frequency> (Frequency (0.0), Frequency (0.0)));
    EXPECT_EQ (focus.azimuthRange.get(), juce::Range<double> (0.5, 0.5)) << "an end below the start is raised to it";
}
} // namespace
