/*
 * Holds the whole first-steps tutorial as one script text compiled into the program and hands it
 * out as a shared string. The script opens the demo project setup first, then works through its
 * steps in order: most show a message, wait for a button, clear the message, highlight a control
 * with a tooltip and wait for the user to act. Later steps build on the state left by earlier
 * ones, such as the loop bounds and step size, so moving a step can leave a wait without the
 * change it expects. Nothing in the C++ code here parses or runs the text.
 */
#include "features/help/TutorialScript.h"

namespace velmora::Lirado::Features::HelpOverlays
{
namespace
{
// Plain ASCII with line feeds; messages break their lines with "\n" escapes of the script itself.
constexpr const char* scriptText = R"tutorial(
// The interactive first-steps tutorial. It runs on the demo project, whose third section (from 24 s)
// is a guitar solo; every step explains itself, highlights the control to use and waits until the
// user has used it, by mouse or by keyboard shortcut.

Tutorial.initializeDemoProject();

Tutorial.showMessage("This is an interactive tutorial.\nIt will guide you through the first basic steps with Lirado.\nYou can access it any time again from the Tutorial page.");
Tutorial.waitForButton("Start");

// The user starts the playback below, so it has to be stopped first.
if (Lirado.getIsPlaying())
    Lirado.waitForPlaybackStateChanged();

// Playback.
Tutorial.resetHighlights();
Tutorial.showMessage("First of all we start the playback. \nFollow the instructions in the tooltip.");
Tutorial.waitForButton("Next");
Tutorial.showMessage("");
Tutorial.highlightCommandButton("PlayPause");
Tutorial.showTooltip("play", "Click to start the playback.\nAlternatively you can use the space bar.");
Lirado.waitForPlaybackStateChanged();

// Metronome: switched off first, so that switching it on is a change.
Lirado.setProperty("FILE/ENGINESTATE/isMetronomeEnabled", false);
Tutorial.resetHighlights();
Tutorial.showMessage("You can hear the first section of the song looped.\n\nNow, let's enable the metronome.");
Tutorial.waitForButton("Next");
Tutorial.showMessage("");
Tutorial.highlightCommandButton("ToggleMetronome");
Tutorial.showTooltip("metronome", "Click to enable the metronome.\nAlternatively you can use the 'C' key.");
Lirado.waitForPropertyChanged("FILE/ENGINESTATE/isMetronomeEnabled");

// Browsing through the song.
Tutorial.resetHighlights();
Tutorial.showMessage("The click is set to 8th by default, by right clicking\nthe metronome button you can choose other options\n\n Next, we'll quickly browse through the song.");
Tutorial.waitForButton("Next");
Tutorial.showMessage("");
Tutorial.highlightCommandButton("ScrollRight");
Tutorial.showTooltip("move right", "Click the button to go to the next section.\nAlternatively you can use the right arrow key.");
Lirado.waitForCommandInvoked("ScrollRight");

// On to the last section, where the solo starts.
Tutorial.resetHighlights();
Tutorial.sleep(800);
Tutorial.highlightCommandButton("ScrollRight");
Tutorial.showTooltip("move right", "Click the button again to go to the last section.\n Or use the arrow key.");
// Each wait is given the bounds last read: a click between the read and the wait is not lost.
var bounds = Lirado.getProperty("FILE/VIEWSTATE/zoomBounds");
while (bounds[0] < 24.0 || bounds[0] > 24.02)
{
    Lirado.waitForPropertyChanged("FILE/VIEWSTATE/zoomBounds", bounds);
    bounds = Lirado.getProperty("FILE/VIEWSTATE/zoomBounds");
}

// Step size: the dial may be turned in any order, only "bar" ends the step.
Tutorial.resetHighlights();
Tutorial.showMessage("So, here's the solo that we're interested in. \n\nLet's do it step by step and\nstart with the first bar and adjust our loop and step size.");
Tutorial.waitForButton("Next");
Tutorial.showMessage("");
Tutorial.highlightComponentWithTooltipId("tooltipStepSizeSpinner");
Tutorial.showTooltip("step size dial", "Change dial to '4Bar and then to 'Bar' and then click the 'apply to loop length' button below.\nAlternatively you can hit the down arrow key twice.");
// Two quick turns (the arrow key twice) must not leave the step waiting for a third.
var stepSize = Lirado.getProperty("FILE/VIEWSTATE/zoomStepSize");
while (stepSize != "bar")
{
    Lirado.waitForPropertyChanged("FILE/VIEWSTATE/zoomStepSize", stepSize);
    stepSize = Lirado.getProperty("FILE/VIEWSTATE/zoomStepSize");
}

// The loop to one bar; nothing to do when the arrow keys have set it already. Any bar of the solo
// (24 s to 36 s, 3 s a bar) will do: following the play cursor on step-size changes, the loop is
// the bar that plays.
var bounds = Lirado.getProperty("FILE/VIEWSTATE/zoomBounds");
while (bounds[1] - bounds[0] < 2.98 || bounds[1] - bounds[0] > 3.02 || bounds[0] < 24.0 || bounds[1] > 36.02)
{
    Tutorial.resetHighlights();
    Tutorial.highlightCommandButton("ApplyStepSizeToLoopLength");
    Tutorial.showTooltip("apply to loop length", "Click here to apply the step size to the loop length.\nIf you use the up/down arrow keys the step size is applied automatically.");
    Lirado.waitForPropertyChanged("FILE/VIEWSTATE/zoomBounds", bounds);
    bounds = Lirado.getProperty("FILE/VIEWSTATE/zoomBounds");
}

// Half the tempo, on the first bar of the solo, which the message names: a loop that followed the
// play cursor is on another bar.
if (bounds[0] > 24.02)
    Lirado.setProperty("FILE/VIEWSTATE/zoomBounds", [24.010, 27.016]);
Tutorial.resetHighlights();
Tutorial.showMessage("Alright, that's the first bar of the solo.\n\nLet's slow it down.");
Tutorial.waitForButton("Next");
Tutorial.showMessage("");
Tutorial.highlightComponentWithTooltipId("tooltipTempoButtons");
Tutorial.showTooltip("tempo shortcut buttons", "Click the 1/2 button to slow it down to half the tempo.");
Lirado.waitForCommandInvoked("SetHalfSpeed");

// Focus, on the loop set exactly to the first bar of the solo.
Lirado.setProperty("FILE/VIEWSTATE/zoomBounds", [24.010, 27.016]);
Tutorial.resetHighlights();
Tutorial.showMessage("Much easier to figure out now!\n\n Now we want to focus a bit more on the guitar.");
Tutorial.waitForButton("Next");
Tutorial.showMessage("");
Tutorial.highlightCommandButton("ToggleFocusState");
Tutorial.showTooltip("Focus button", "Click to enable the focus mode");
Lirado.waitForCommandInvoked("ToggleFocusState");

// The next bar.
Tutorial.resetHighlights();
Tutorial.showMessage("Cool, almost only the solo guitar is left to hear. \nOf course this is preset here and you have to adjust this for every song.\n\nLet's check out the next bar.");
Tutorial.waitForButton("Next");
Tutorial.showMessage("");
Tutorial.highlightCommandButton("ScrollRight");
Tutorial.showTooltip("move right", "Click the button to go to the next bar.\nAlternatively you can use the right arrow key.");
Lirado.waitForCommandInvoked("ScrollRight");

// Extending the loop to the left.
Tutorial.resetHighlights();
Tutorial.showMessage("Ok, now let's extend this with the previous bar.");
Tutorial.waitForButton("Next");
Tutorial.showMessage("");
Tutorial.highlightCommandButton("ExpandLoopLengthLeft");
Tutorial.showTooltip("extend to the left", "Click the button to extend the loop with the previous bar.\nAlternatively you can use the 'n' key.");
Lirado.waitForCommandInvoked("ExpandLoopLengthLeft");
Tutorial.resetHighlights();

// The inverse focus.
Tutorial.resetHighlights();
Tutorial.showMessage("And now, after you've figured out how to play it,\npractice it!");
Tutorial.waitForButton("Next");
Tutorial.showMessage("");
Tutorial.highlightCommandButton("ToggleFocusState");
Tutorial.showTooltip("Focus button", "Click the focus button again to enable the inverse focus mode");
Lirado.waitForCommandInvoked("ToggleFocusState");
Tutorial.sleep(1000);

// The end.
Tutorial.resetHighlights();
Tutorial.showMessage("Congratulations!\nYou can practice now the solo section you've just figured out!\n\nYou've also made it through the first steps of Lirado, and there's so much more.\n\nSlow it down, loop it, play along: your ears know the way.");
Tutorial.waitForButton("Close");

// Closing restores the project and the settings that were in place before the tutorial.
)tutorial";
} // namespace

// The loop times in the returned text depend on each other and have to be changed together. The
// one-bar loop ends for a length from 2.98 to 3.02 s lying between 24.0 and 36.02 s. The bounds
// 24.010 to 27.016 that the script sets itself are 3.006 s long and pass; a loop from 24 to 36 s
// is 12 s long and keeps the step waiting. A bar starting at 27.016 passes too, but is then moved
// back to 24.010, because a start above 24.02 is not the first bar named in the next message.
const juce::String& getTutorialScript()
{
    // Built on the first call and reused afterwards; the language makes this initialisation happen
    // once even if threads race for it. This juce::String constructor expects 7-bit ASCII, so a
    // typographic quote or accented letter in the script would need an explicit UTF-8 conversion
    // here. The raw literal passes each "\n" on as a backslash and an n, leaving it to the
    // script's own string syntax to turn it into a line break. The text also begins with a line
    // feed, so its first comment stands on the second line when lines are counted from one.
    static const juce::String script (scriptText);
    // The reference stays valid until static objects are destroyed at program exit, so callers
    // need no copy of their own while the program runs. All of them share the same constant
    // string, and a caller that wants to alter the text has to copy it first.
    return script;
}
} // namespace velmora::Lirado::Features::HelpOverlays
