// The focus controller: bands kept within 50 Hz .. 8000 Hz, the band chosen as heard stored without
// the transposition, and the applied band following the transposition.
#include "ControllerTestSupport.h"

#include "controllers/FocusController.h"

#include <cmath>

using velmora::Lirado::FocusController;
using velmora::MusicTheory::Frequency;

namespace
{
using Band = FocusController::FrequencyRange;

Band band (double lowHz, double highHz)
{
    return { Frequency (lowHz), Frequency (highHz) };
}

const double oneCent = std::pow (2.0, 1.0 / 1200.0);

// Each test gets a fresh host and controller. A test sets the transposition in the engine state,
// passes a heard band to the controller, and reads both stored bands back from the focus model.
class FocusControllerTest : public ::testing::Test
{
protected:
    // The tolerance is relative, one part in 10^9, because the expected edges come from powers of
    // two that round. An expected edge of 0 would leave no tolerance at all, so the empty band is
    // compared with EXPECT_EQ instead.
    void expectBand (Band actual, Band expected, const std::string& what)
    {
        EXPECT_NEAR (actual.getStart().getHz(), expected.getStart().getHz(), 1.0e-9 * expected.getStart().getHz()) << what;
        EXPECT_NEAR (actual.getEnd().getHz(), expected.getEnd().getHz(), 1.0e-9 * expected.getEnd().getHz()) << what;
    }

    // The order of these members matters: the two references point into the host's model and the
    // controller is built on the host, so the host must be constructed first and destroyed last.
    controllers_test::FakeHost host;
    velmora::Lirado::Model::EngineState& engineState = host.model.getFile().engineState;
    velmora::Lirado::Model::Focus& focus = engineState.focus;
    FocusController controller { host };
};

TEST_F (FocusControllerTest, BandsAreStoredUntransposedAndAppliedTransposedWithinTheLimits)
{
    const double tritoneDown = std::pow (2.0, -6.0 / 12.0);

    const struct
    {
        const char* name;
        int transpose;
        bool octaveUp;
        // For example, with octave up, 3000 .. 12000 Hz heard is halved to 1500 .. 6000 and
        // stored; doubled again it is 3000 .. 12000, which the upper limit cuts to 3000 .. 8000.
        // At -6 semitones, 6000 .. 7000 Hz heard is about 8485 .. 9899 untransposed, wholly above
        // the limit, so the top cent is stored and applied at about 5654 .. 5657 Hz.
        Band heard, untransposed, applied;
    } cases[] = {
        { "cut at 50 Hz", 0, false, band (20, 100), band (50, 100), band (50, 100) },
        { "wholly below: one cent above 50 Hz", 0, false, band (20, 40), band (50, 50 * oneCent), band (50, 50 * oneCent) },
        { "octave up", 0, true, band (1000, 2000), band (500, 1000), band (1000, 2000) },
        { "wholly above: one cent below 8000 Hz", 0, false, band (9000, 12000), band (8000 / oneCent, 8000), band (8000 / oneCent, 8000) },
        { "untransposed form wholly above", -6, false, band (6000, 7000), band (8000 / oneCent, 8000),
          band (8000 / oneCent * tritoneDown, 8000 * tritoneDown) },
        { "applied form cut at 8000 Hz", 0, true, band (3000, 12000), band (1500, 6000), band (3000, 8000) },
        { "applied form wholly above", 0, true, band (17000, 20000), band (8000 / oneCent, 8000), band (8000 / oneCent, 8000) },
    };

    for (const auto& c : cases)
    {
        // Both settings are written for every case, so none inherits the transposition of the one
        // before, and they precede the call because it converts the heard band with them.
        engineState.transpose = c.transpose;
        engineState.octaveUp = c.octaveUp;
        controller.setFocusRanges (c.heard, { -0.5, 0.25 });
        expectBand (focus.untransposedFrequencyRange.get(), c.untransposed, c.name);
        expectBand (focus.frequencyRange.get(), c.applied, c.name);
        EXPECT_EQ (focus.azimuthRange.get(), juce::Range<double> (-0.5, 0.25)) << c.name;
    }

    EXPECT_NEAR ((8000 / oneCent), 7995.38, 0.005);
}

TEST_F (FocusControllerTest, EmptyBandIsStoredAsZeroAndKeepsTheStereoRange)
{
    engineState.octaveUp = true;
    controller.setFocusRanges (band (300, 300), { -1.0, 0.0 });
    EXPECT_EQ (focus.untransposedFrequencyRange.get(), band (0, 0));
    EXPECT_EQ (focus.frequencyRange.get(), band (0, 0));
    EXPECT_EQ (focus.azimuthRange.get(), juce::Range<double> (-1.0, 0.0));

    // A later transposition must leave the empty band at zero, not lift it to the one-cent band
    // above 50 Hz.
    engineState.transpose = 3;
    EXPECT_EQ (focus.frequencyRange.get(), band (0, 0));
}

TEST_F (FocusControllerTest, TranspositionThereAndBackRestoresTheAppliedBandExactly)
{
    const struct
    {
        const char* name;
        std::function<void()> there, back;
        double ratio;
    } cases[] = {
        { "octave up on, then off", [this] { engineState.octaveUp = true; }, [this] { engineState.octaveUp = false; }, 2.0 },
        { "transpose +6, then 0", [this] { engineState.transpose = 6; }, [this] { engineState.transpose = 0; }, std::pow (2.0, 0.5) },
    };

    for (const auto& c : cases)
    {
        controller.setFocusRanges (band (311.7, 2903.3), { -1.0, 1.0 });
        const auto applied = focus.frequencyRange.get();

        c.there();
        expectBand (focus.frequencyRange.get(), band (311.7 * c.ratio, 2903.3 * c.ratio), c.name);
        c.back();
        // Exact equality, unlike the check after the change: a band scaled up and then back down
        // could differ in its last bits.
        EXPECT_EQ (focus.frequencyRange.get(), applied) << c.name;
        EXPECT_EQ (focus.untransposedFrequencyRange.get(), applied) << c.name;
    }
}

TEST (FocusControllerLimits, LimitsAndClamping)
{
    EXPECT_EQ (FocusController::getFocusLimits(), band (50, 8000));
    // A band that only touches a limit collapses to an empty band there; clamping alone does not
    // widen it to one cent.
    EXPECT_EQ (FocusController::clampToFocusLimits (band (40, 50)), band (50, 50));
    EXPECT_EQ (FocusController::clampToFocusLimits (band (8000, 9000)), band (8000, 8000));
    EXPECT_EQ (FocusController::clampToFocusLimits (band (100, 200)), band (100, 200));
}
} // namespace
