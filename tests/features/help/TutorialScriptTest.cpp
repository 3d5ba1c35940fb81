/*
 * Runs the built-in tutorial script in a JavaScript engine against two stub host objects and
 * compares the calls it makes with the calls expected. Both stubs write to one shared log, so the
 * order between "Lirado" and "Tutorial" calls is checked too. Waits return at once, and what the
 * script reads comes from queues of prepared answers, so a test steers the script through its
 * loops by choosing those queues. One test follows the straight path from start to end, one checks
 * the script's text, and one takes detours where the script has to wait and read again.
 */
#include "features/help/TutorialScript.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace
{
/** A host object that answers every call at once and records it as "Object.native args", the
    arguments as one JSON array. Property reads are answered from per-path queues (the last answer
    repeats). */
class StubObject final : public juce::DynamicObject
{
public:
    // The log is borrowed, so it must outlive each call made on the object. The methods capture
    // `this`, which is sound as long as the engine calls them on a living object; runScript()
    // keeps a counted reference for that.
    StubObject (juce::String objectName, juce::StringArray& callLog, juce::StringArray nativeNames)
        : name (std::move (objectName)), log (callLog)
    {
        for (const auto& native : nativeNames)
        {
            setMethod (native, [this, native] (const juce::var::NativeFunctionArgs& args) {
                juce::Array<juce::var> arguments;

                for (int i = 0; i < args.numArguments; ++i)
                    arguments.add (args.arguments[i]);

                // The arguments go through the JSON writer on one line, so sleep (800) is logged
                // as "Tutorial.sleep [800]" and a line feed in a text as a backslash and an n. The
                // expected strings have to be spelled that way.
                log.add (name + "." + native + " " + juce::JSON::toString (juce::var (arguments), true));
                return answer (native, arguments);
            });
        }
    }

    std::map<juce::String, std::deque<juce::var>> propertyAnswers;
    std::deque<juce::var> isPlayingAnswers { false };

private:
    static juce::var next (std::deque<juce::var>& answers)
    {
        // The queue must not be empty. With the answers a, b the reads give a, b, b, b and so on,
        // because the last one is never removed.
        auto value = answers.front();

        if (answers.size() > 1)
            answers.pop_front();

        return value;
    }

    juce::var answer (const juce::String& native, const juce::Array<juce::var>& arguments)
    {
        if (native == "getIsPlaying")
            return next (isPlayingAnswers);

        if (native == "getProperty")
            if (auto found = propertyAnswers.find (arguments[0].toString()); found != propertyAnswers.end())
                return next (found->second);

        // Waits end up here and return at once without changing anything. The script sees progress
        // only because its next read takes the next answer from a queue. A getProperty of a path
        // without a queue is undefined as well.
        return juce::var::undefined();
    }

    juce::String name;
    juce::StringArray& log;
};

juce::var times (double start, double end) { return juce::Array<juce::var> { start, end }; }

struct ScriptRun
{
    juce::StringArray calls;
    juce::Result result = juce::Result::ok();
};

/** Runs the built-in script against the stubs; `setUp` gives the answers. */
ScriptRun runScript (const std::function<void (StubObject& lirado)>& setUp = {})
{
    // Declared before the stubs and the engine, which write into its log, so it is destroyed after
    // them.
    ScriptRun run;
    juce::DynamicObject::Ptr tutorial = new StubObject ("Tutorial", run.calls,
                                                        { "initializeDemoProject", "sleep", "showMessage", "showTooltip", "waitForButton",
                                                          "resetHighlights", "highlightCommandButton",
                                                          "highlightComponentWithTooltipId" });
    // The plain pointer gives access to the answer queues; the counted pointer made from it below
    // owns the object.
    auto* liradoStub = new StubObject ("Lirado", run.calls,
                                       { "getProperty", "setProperty", "getIsPlaying", "waitForPropertyChanged",
                                         "waitForPlaybackStateChanged", "waitForCommandInvoked", "waitForCommandsInvoked" });
    juce::DynamicObject::Ptr lirado = liradoStub;
    // By default the loop is already the solo's first bar and the step size already "bar", so
    // neither the loop steps nor the dial step has to wait.
    liradoStub->propertyAnswers["FILE/VIEWSTATE/zoomBounds"] = { times (24.01, 27.01) };
    liradoStub->propertyAnswers["FILE/VIEWSTATE/zoomStepSize"] = { "bar" };

    // Called after the defaults, so a test can replace just the queues it cares about.
    if (setUp != nullptr)
        setUp (*liradoStub);

    juce::JavascriptEngine engine;
    engine.registerNativeObject ("Lirado", lirado.get());
    engine.registerNativeObject ("Tutorial", tutorial.get());
    // A script error comes back as a failed result. The engine also gives up after its maximum
    // execution time, so a loop that its last, repeated answer never satisfies ends in a failure
    // too.
    run.result = engine.execute (velmora::Lirado::Features::HelpOverlays::getTutorialScript());
    return run;
}

/** The calls of one guided step: message, "Next", empty message, the highlight and the tooltip. */
juce::StringArray guidedStep (const juce::String& message, const juce::String& highlight, const juce::String& title,
                              const juce::String& description)
{
    // Uses the same JSON writer as the stub, so quotes and line feeds in the texts are escaped
    // alike on both sides.
    auto quoted = [] (const juce::String& text) { return juce::JSON::toString (juce::var (juce::Array<juce::var> { text }), true); };
    auto pair = [] (const juce::String& a, const juce::String& b)
    { return juce::JSON::toString (juce::var (juce::Array<juce::var> { a, b }), true); };

    // The empty message comes after "Next" and before the highlight, so the message is gone when
    // the user is asked to click the highlighted control.
    return { "Tutorial.resetHighlights []",
             "Tutorial.showMessage " + quoted (message),
             "Tutorial.waitForButton [\"Next\"]",
             "Tutorial.showMessage [\"\"]",
             highlight,
             "Tutorial.showTooltip " + pair (title, description) };
}

// The name is put between the quotes as it is, so it must not contain characters that JSON
// escapes.
juce::String command (const juce::String& name) { return "Tutorial.highlightCommandButton [\"" + name + "\"]"; }
juce::String tooltipId (const juce::String& id) { return "Tutorial.highlightComponentWithTooltipId [\"" + id + "\"]"; }

/** Steps 1 to 15 as the user sees them when every wait returns at once and the loop already spans
    the first bar of the solo. */
juce::StringArray expectedCalls()
{
    juce::StringArray calls;
    auto add = [&calls] (const juce::StringArray& more) { calls.addArray (more); };

    add ({ "Tutorial.initializeDemoProject []",
           "Tutorial.showMessage [\"This is an interactive tutorial.\\nIt will guide you through the first basic steps with "
           "Lirado.\\nYou can access it any time again from the Tutorial page.\"]",
           "Tutorial.waitForButton [\"Start\"]",
           "Lirado.getIsPlaying []" });
    add (guidedStep ("First of all we start the playback. \nFollow the instructions in the tooltip.", command ("PlayPause"), "play",
                     "Click to start the playback.\nAlternatively you can use the space bar."));
    // The interpreter hands the script's false over as the number 0, which the model reads as false.
    add ({ "Lirado.waitForPlaybackStateChanged []", "Lirado.setProperty [\"FILE/ENGINESTATE/isMetronomeEnabled\", 0]" });
    add (guidedStep ("You can hear the first section of the song looped.\n\nNow, let's enable the metronome.", command ("ToggleMetronome"),
                     "metronome", "Click to enable the metronome.\nAlternatively you can use the 'C' key."));
    // This wait passes the path alone. The waits inside the script's reading loops also pass the
    // value read last, see waitForChangeOf().
    add ({ "Lirado.waitForPropertyChanged [\"FILE/ENGINESTATE/isMetronomeEnabled\"]" });
    add (guidedStep ("The click is set to 8th by default, by right clicking\nthe metronome button you can choose other options\n\n Next, "
                     "we'll quickly browse through the song.",
                     command ("ScrollRight"), "move right", "Click the button to go to the next section.\nAlternatively you can use the right arrow key."));
    // The first move is asked for with a full guided step, the second with a new highlight and
    // tooltip only, after a pause of 800 ms. The read that follows finds 24.01, the start of the
    // solo, so no further move is awaited.
    add ({ "Lirado.waitForCommandInvoked [\"ScrollRight\"]",
           "Tutorial.resetHighlights []",
           "Tutorial.sleep [800]",
           command ("ScrollRight"),
           "Tutorial.showTooltip [\"move right\", \"Click the button again to go to the last section.\\n Or use the arrow key.\"]",
           "Lirado.getProperty [\"FILE/VIEWSTATE/zoomBounds\"]" });
    add (guidedStep ("So, here's the solo that we're interested in. \n\nLet's do it step by step and\nstart with the first bar and adjust "
                     "our loop and step size.",
                     tooltipId ("tooltipStepSizeSpinner"), "step size dial",
                     "Change dial to '4Bar and then to 'Bar' and then click the 'apply to loop length' button below.\nAlternatively you can "
                     "hit the down arrow key twice."));
    // One read each is enough here: the step size is "bar" and the loop is one bar of the solo. As
    // that bar is the first one, the loop is not set at this point.
    add ({ "Lirado.getProperty [\"FILE/VIEWSTATE/zoomStepSize\"]", "Lirado.getProperty [\"FILE/VIEWSTATE/zoomBounds\"]" });
    add (guidedStep ("Alright, that's the first bar of the solo.\n\nLet's slow it down.", tooltipId ("tooltipTempoButtons"),
                     "tempo shortcut buttons", "Click the 1/2 button to slow it down to half the tempo."));
    // Once half speed is chosen, the script sets the loop to the first bar itself, whatever loop
    // the user had by then.
    add ({ "Lirado.waitForCommandInvoked [\"SetHalfSpeed\"]", "Lirado.setProperty [\"FILE/VIEWSTATE/zoomBounds\", [24.01, 27.016]]" });
    add (guidedStep ("Much easier to figure out now!\n\n Now we want to focus a bit more on the guitar.", command ("ToggleFocusState"),
                     "Focus button", "Click to enable the focus mode"));
    add ({ "Lirado.waitForCommandInvoked [\"ToggleFocusState\"]" });
    add (guidedStep ("Cool, almost only the solo guitar is left to hear. \nOf course this is preset here and you have to adjust this for "
                     "every song.\n\nLet's check out the next bar.",
                     command ("ScrollRight"), "move right", "Click the button to go to the next bar.\nAlternatively you can use the right arrow key."));
    add ({ "Lirado.waitForCommandInvoked [\"ScrollRight\"]" });
    add (guidedStep ("Ok, now let's extend this with the previous bar.", command ("ExpandLoopLengthLeft"), "extend to the left",
                     "Click the button to extend the loop with the previous bar.\nAlternatively you can use the 'n' key."));
    add ({ "Lirado.waitForCommandInvoked [\"ExpandLoopLengthLeft\"]", "Tutorial.resetHighlights []" });
    add (guidedStep ("And now, after you've figured out how to play it,\npractice it!", command ("ToggleFocusState"), "Focus button",
                     "Click the focus button again to enable the inverse focus mode"));
    add ({ "Lirado.waitForCommandInvoked [\"ToggleFocusState\"]", "Tutorial.sleep [1000]", "Tutorial.resetHighlights []" });
    return calls;
}

const juce::String congratulations ("Congratulations!\nYou can practice now the solo section you've just figured out!\n\nYou've also made it "
                                    "through the first steps of Lirado, and there's so much more.\n\n");

juce::StringArray linesOf (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    return lines;
}
} // namespace

TEST (TutorialScript, RunsStepsOneToFifteenInOrderWithTheirTexts)
{
    const auto run = runScript();
    ASSERT_TRUE (run.result.wasOk()) << run.result.getErrorMessage();

    const auto expected = expectedCalls();
    // The two extra calls are the closing message and its button. The size is asserted because the
    // lines below index into the log.
    ASSERT_EQ (run.calls.size(), expected.size() + 2) << run.calls.joinIntoString ("\n");

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (run.calls[i], expected[i]) << "call " << i;

    // The last message: the texts of the steps, a blank line and one line of our own, then "Close".
    const auto lastMessage = juce::JSON::parse (run.calls[expected.size()].fromFirstOccurrenceOf (" ", false, false))[0].toString();
    EXPECT_TRUE (run.calls[expected.size()].startsWith ("Tutorial.showMessage "));
    EXPECT_TRUE (lastMessage.startsWith (congratulations)) << lastMessage;
    // The wording of the closing line is left open: it must be there and be a single line.
    const auto motto = lastMessage.fromFirstOccurrenceOf (congratulations, false, false);
    EXPECT_TRUE (motto.isNotEmpty());
    EXPECT_FALSE (motto.containsChar ('\n'));
    EXPECT_EQ (run.calls[expected.size() + 1], "Tutorial.waitForButton [\"Close\"]");
}

TEST (TutorialScript, IsPlainTextWithLineFeedsAndEndsInComments)
{
    const auto& script = velmora::Lirado::Features::HelpOverlays::getTutorialScript();
    EXPECT_FALSE (script.containsChar ('\r'));

    // Printable ASCII and line feeds pass; tabs and the code 127 do not.
    for (auto c : script)
        EXPECT_TRUE (c == '\n' || (c >= 32 && c < 127)) << (int) c;

    // Nothing runs after the last "Close".
    const auto tail = script.fromLastOccurrenceOf ("Tutorial.waitForButton(\"Close\");", false, false);

    for (const auto& line : linesOf (tail))
        EXPECT_TRUE (line.trim().isEmpty() || line.trim().startsWith ("//")) << line;
}

namespace
{
/** A run whose waits and reads take the user's detours; `lirado` lists the Lirado calls expected
    from the first read of the loop (step 7) to the half-speed wait (step 10). */
struct DetourCase
{
    const char* name;
    // Answers in the order of the script's reads, the last one repeating. None of the three lists
    // may be empty, since the stub takes the front element without checking.
    std::vector<juce::var> playing;
    std::vector<juce::var> bounds;
    std::vector<juce::var> stepSizes;
    juce::StringArray expectedLiradoCalls;
};

// A complete log entry, not just a path. Its first occurrence marks the start of step 7 in the
// detour test.
const juce::String boundsPath ("Lirado.getProperty [\"FILE/VIEWSTATE/zoomBounds\"]");
const juce::String stepSizePath ("Lirado.getProperty [\"FILE/VIEWSTATE/zoomStepSize\"]");

/** A wait for a change of the property at `path`, given the value the script read last. */
juce::String waitForChangeOf (const juce::String& path, const juce::var& seen)
{
    return "Lirado.waitForPropertyChanged " + juce::JSON::toString (juce::var (juce::Array<juce::var> { path, seen }), true);
}

/** The loop put on the solo's first bar. */
const juce::String firstBarOfTheSolo ("Lirado.setProperty [\"FILE/VIEWSTATE/zoomBounds\", [24.01, 27.016]]");

// For 0.01 and 12.01 the entry holds the path followed by the nested array of the two times, in
// the order start, end.
juce::String waitForBoundsOtherThan (double start, double end) { return waitForChangeOf ("FILE/VIEWSTATE/zoomBounds", times (start, end)); }
juce::String waitForStepSizeOtherThan (const char* name) { return waitForChangeOf ("FILE/VIEWSTATE/zoomStepSize", name); }
} // namespace

TEST (TutorialScript, WaitsUntilTheUserHasReachedWhatEachStepAsksFor)
{
    // In the demo song one bar lasts 3 s and the solo runs from about 24 to 36 s. The loop queue
    // is shared by step 7, which wants the right start, and step 9, which wants one bar inside the
    // solo. In the second case the first three answers serve step 7 and the last two step 9. In
    // the last case 33.01 to 36.03 is refused although 24.0 to 27.02, just as long, is accepted
    // above: its end lies too far out.
    const std::vector<DetourCase> cases {
        { "playing at the start: waits for the stop first",
          { true },
          { times (24.01, 27.01) },
          { "bar" },
          { boundsPath, stepSizePath, boundsPath } },
        { "each move rereads the loop until it starts at the solo",
          { false },
          { times (0.01, 12.01), times (12.01, 24.01), times (24.01, 36.01), times (24.01, 36.01), times (24.01, 27.01) },
          { "bar" },
          { boundsPath, waitForBoundsOtherThan (0.01, 12.01), boundsPath, waitForBoundsOtherThan (12.01, 24.01),
            boundsPath, stepSizePath,
            // Step 9: the loop is still four bars long until the step size is applied.
            boundsPath, waitForBoundsOtherThan (24.01, 36.01), boundsPath } },
        { "only the step size bar ends the dial step",
          { false },
          { times (24.01, 27.01) },
          { "part", "fourBar", "beat", "bar" },
          { boundsPath, stepSizePath, waitForStepSizeOtherThan ("part"), stepSizePath, waitForStepSizeOtherThan ("fourBar"), stepSizePath,
            waitForStepSizeOtherThan ("beat"), stepSizePath, boundsPath } },
        { "a loop start just outside 24.0 to 24.02 s is not the solo",
          { false },
          { times (23.99, 27.0), times (24.021, 27.0), times (24.0, 27.02) },
          { "bar" },
          { boundsPath, waitForBoundsOtherThan (23.99, 27.0), boundsPath, waitForBoundsOtherThan (24.021, 27.0),
            boundsPath, stepSizePath, boundsPath } },
        // Following the play cursor on step-size changes, the one-bar loop is the bar that plays: the
        // step ends there, and the loop goes to the solo's first bar, which the next message names.
        // The last answer, the solo's first bar, only ends a run that waits for more.
        { "a one-bar loop on the solo's last bar ends the loop step on the first bar",
          { false },
          { times (24.01, 36.01), times (33.01, 36.01), times (24.01, 27.01) },
          { "bar" },
          { boundsPath, stepSizePath, boundsPath, firstBarOfTheSolo } },
        { "the loop step waits for a loop of one bar inside the solo",
          { false },
          { times (24.01, 36.01), times (24.01, 36.01), times (21.01, 24.01), times (24.01, 30.01), times (33.01, 36.03),
            times (30.01, 33.01), times (24.01, 27.01) },
          { "bar" },
          { boundsPath, stepSizePath, boundsPath, waitForBoundsOtherThan (24.01, 36.01), boundsPath, waitForBoundsOtherThan (21.01, 24.01),
            boundsPath, waitForBoundsOtherThan (24.01, 30.01), boundsPath, waitForBoundsOtherThan (33.01, 36.03), boundsPath,
            firstBarOfTheSolo } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runScript ([&c] (StubObject& lirado) {
            // The iterator pairs build new queues that replace the defaults, so no default answer
            // mixes with those of the case.
            lirado.isPlayingAnswers = { c.playing.begin(), c.playing.end() };
            lirado.propertyAnswers["FILE/VIEWSTATE/zoomBounds"] = { c.bounds.begin(), c.bounds.end() };
            lirado.propertyAnswers["FILE/VIEWSTATE/zoomStepSize"] = { c.stepSizes.begin(), c.stepSizes.end() };
        });
        ASSERT_TRUE (run.result.wasOk()) << run.result.getErrorMessage();

        const auto firstRead = run.calls.indexOf (boundsPath);
        const auto halfSpeed = run.calls.indexOf ("Lirado.waitForCommandInvoked [\"SetHalfSpeed\"]");
        // Both marks must exist, in this order, or the range copied below would start at -1 or be
        // empty.
        ASSERT_GE (firstRead, 0);
        ASSERT_GT (halfSpeed, firstRead);

        juce::StringArray liradoCalls;

        // Messages, highlights and tooltips in between are left out; the straight run above covers
        // them.
        for (int i = firstRead; i < halfSpeed; ++i)
            if (run.calls[i].startsWith ("Lirado."))
                liradoCalls.add (run.calls[i]);

        EXPECT_EQ (liradoCalls, c.expectedLiradoCalls);

        // Despite its name this is an index, that of the call right after getIsPlaying(). It is
        // the wait for a stop if playback was on, otherwise the reset that opens the first guided
        // step.
        const auto waitsForStop = run.calls.indexOf ("Lirado.getIsPlaying []") + 1;
        EXPECT_EQ (run.calls[waitsForStop] == "Lirado.waitForPlaybackStateChanged []", (bool) c.playing.front());

        // Step 9, after the last read of the step size, highlights the apply button only when it has
        // to wait for the loop to become a bar of the solo.
        auto waitsInStepNine = false;

        // Each read of the step size sets the flag back, so only waits after the last such read
        // count. In the dial case the waits for "part", "fourBar" and "beat" are each followed by
        // another read, and the flag ends false. In the case with the loop moves, the wait on
        // 24.01 to 36.01 comes after the only step size read, and it ends true.
        for (const auto& call : c.expectedLiradoCalls)
            waitsInStepNine = call == stepSizePath ? false : waitsInStepNine || call.startsWith ("Lirado.waitForPropertyChanged");

        const auto applyHighlights = run.calls.indexOf (command ("ApplyStepSizeToLoopLength")) >= 0;
        EXPECT_EQ (applyHighlights, waitsInStepNine);
    }
}
