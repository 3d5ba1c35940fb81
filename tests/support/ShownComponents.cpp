/*
 * Parses the tab-separated report that a running program writes about its components, and clicks
 * its buttons through the X server as a user would. A ShownComponents is one snapshot: the
 * constructor turns the lines into a flat list in tree order, and the searches walk that list.
 * OverlayAnswerer takes a new snapshot on each call and carries the click it waits for from one
 * call to the next, so answerOnce has to be called repeatedly to get from seeing a button to a
 * confirmed press.
 */
#include "ShownComponents.h"

#include "MessagePump.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace lirado::test
{
namespace
{
// The "::" keeps a match at a namespace border: "ui::Panel" matches "Panel", "SidePanel" does not.
bool classMatches (const juce::String& className, const juce::String& wanted)
{
    return className == wanted || className.endsWith ("::" + wanted);
}

// A backslash followed by n becomes a line break, and before another character it is dropped and
// that character kept. A lone backslash at the end stays.
juce::String unescape (const juce::String& field)
{
    juce::String out;
    for (auto p = field.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\\' && ! p.isEmpty())
        {
            const auto next = p.getAndAdvance();
            out << (next == 'n' ? juce::String ("\n") : juce::String::charToString (next));
        }
        else
        {
            out << juce::String::charToString (c);
        }
    }
    return out;
}
} // namespace

bool ShownComponent::isA (const juce::String& wanted) const { return classMatches (className, wanted); }

bool ShownComponent::liesIn (const juce::String& wanted) const
{
    for (const auto& ancestor : ancestors)
        if (classMatches (ancestor, wanted))
            return true;
    return false;
}

ShownComponents::ShownComponents (const juce::File& report)
    : source (report.loadFileAsString())
{
    juce::StringArray parents;

    for (const auto& line : juce::StringArray::fromLines (source))
    {
        juce::StringArray fields;
        // Empty fields keep their place, so a component without a name does not shift the columns
        // after it. Quotes count as plain text.
        fields.addTokens (line, "\t", {});

        if (fields[0] == "presses")
        {
            presses = fields[1].getIntValue();
            lastPressedName = unescape (fields[3]);
            lastPressedText = unescape (fields[4]);
            continue;
        }

        // Blank or cut-off lines are left out, so the reads up to fields[9] below always have a
        // column.
        if (fields.size() < 10)
            continue;

        ShownComponent component;
        component.depth = fields[0].getIntValue();
        component.className = unescape (fields[1]);
        component.name = unescape (fields[2]);
        component.id = unescape (fields[3]);
        component.text = unescape (fields[4]);
        component.screenBounds = { fields[5].getIntValue(), fields[6].getIntValue(), fields[7].getIntValue(), fields[8].getIntValue() };
        component.enabled = fields[9].containsChar ('e');
        component.blockedByModal = fields[9].containsChar ('m');
        component.isButton = fields[9].containsChar ('b');
        component.toggledOn = fields[9].containsChar ('t');

        // Cuts the chain back to this component's depth: at depth 2, after a line at depth 4, only
        // the entries for depths 0 and 1 remain, which are its ancestors.
        parents.removeRange (component.depth, parents.size());
        component.ancestors = parents;
        parents.add (component.className);
        all.push_back (std::move (component));
    }
}

// The last match wins, as later components lie higher. The pointer leads into this snapshot's list
// and must not outlive it.
const ShownComponent* ShownComponents::findButton (const juce::String& text, const juce::String& container) const
{
    const ShownComponent* found = nullptr;
    for (const auto& component : all)
        if (component.isButton && component.text.equalsIgnoreCase (text) && component.isClickable() && (container.isEmpty() || component.liesIn (container)))
            found = &component;
    return found;
}

const ShownComponent* ShownComponents::findClass (const juce::String& className) const
{
    const ShownComponent* found = nullptr;
    for (const auto& component : all)
        if (component.isA (className))
            found = &component;
    return found;
}

juce::StringArray ShownComponents::getOverlays() const
{
    // The overlay placer puts each overlay in a container of its own.
    juce::StringArray overlays;
    for (const auto& component : all)
        if (! component.ancestors.isEmpty() && classMatches (component.ancestors[component.ancestors.size() - 1], "OverlayPlacer::Container"))
            overlays.add (component.className.fromLastOccurrenceOf ("::", false, false));
    return overlays;
}

bool ShownComponents::showsText (const juce::String& text, const juce::String& container) const
{
    for (const auto& component : all)
        if ((container.isEmpty() || component.isA (container) || component.liesIn (container)) && component.text.containsIgnoreCase (text))
            return true;
    return false;
}

void clickCentreOf (Display* display, const ShownComponent& component)
{
    const auto centre = component.screenBounds.getCentre();
    XTestFakeMotionEvent (display, -1, centre.x, centre.y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    // Xlib only queues the events; without the flush they could stay in its buffer while the
    // caller waits for the press.
    XFlush (display);
}

OverlayAnswerer::OverlayAnswerer (Display* displayToUse, juce::File reportToRead, std::vector<Answer> answersToGive)
    : display (displayToUse),
      report (std::move (reportToRead)),
      answers (std::move (answersToGive))
{
}

juce::String OverlayAnswerer::answerOnce()
{
    const ShownComponents shown (report);
    // The counter is an unsigned 32-bit value, so the differences below stay right when it wraps.
    const auto now = juce::Time::getMillisecondCounter();

    if (pending != nullptr)
    {
        // A higher press count than before the click means that some press arrived; the name or
        // text then tells whether it was ours.
        if (shown.getPresses() > pressesBefore)
        {
            const auto* answered = pending;
            pending = nullptr;

            if (shown.getLastPressedText().equalsIgnoreCase (answered->button) || shown.getLastPressedName().equalsIgnoreCase (answered->button))
                return answered->overlay;

            ++lostClicks; // it reached something else: the button moved meanwhile
        }
        else if (now - clickedAtMs < 3000)
        {
            return {};
        }
        else
        {
            pending = nullptr;
            ++lostClicks;
        }

        // Forgets the old sighting after a lost click, so the button must stand still for a full
        // 500 ms again before the next try.
        lastOverlay = {};
    }

    for (const auto& answer : answers)
    {
        if (const auto* button = shown.findButton (answer.button, answer.overlay))
        {
            // A move restarts the wait: seen at 1000 ms, moved by 1300 ms, the button is clicked
            // at 1800 ms at the earliest.
            if (answer.overlay != lastOverlay || button->screenBounds != lastBounds)
            {
                lastOverlay = answer.overlay;
                lastBounds = button->screenBounds;
                sinceMs = now;
                return {};
            }

            if (now - sinceMs < 500)
                return {};

            // Points into `answers`, which must therefore stay unchanged while a click is on its
            // way.
            pending = &answer;
            pressesBefore = shown.getPresses();
            clickedAtMs = now;
            clickCentreOf (display, *button);
            return {};
        }
    }

    return {};
}

// The overlay name returned by answerOnce is the sign of success, so `answer.overlay` must not be
// empty.
bool OverlayAnswerer::clickUntilReceived (Display* display, const juce::File& report, const Answer& answer, int timeoutMs)
{
    OverlayAnswerer answerer (display, report, { answer });
    return pumpMessagesUntil ([&] { return answerer.answerOnce().isNotEmpty(); }, timeoutMs);
}
} // namespace lirado::test
