/*
 * Polls the component trees on a timer, turns them into text and writes that text to a file when
 * it differs from the last text written. A global mouse listener counts presses between ticks and
 * keeps a line about the latest one, which the next tick appends. Both paths pass names and texts
 * through field(), so that one entry stays on one line.
 */
#include "kit/ShownComponentsReport.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace velmora
{
namespace
{
juce::String demangledClassName (const juce::Component& component)
{
    // typeid on a reference to a polymorphic object gives its dynamic class, not juce::Component.
    const auto* mangled = typeid (component).name();
    int status = 0;
    char* readable = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
    const juce::String name (status == 0 && readable != nullptr ? readable : mangled);
    // __cxa_demangle allocates its result with malloc, so it is freed here, after the copy into
    // name; on failure the pointer is null and free does nothing.
    std::free (readable);
    return name;
}

juce::String textOf (const juce::Component& component)
{
    if (const auto* button = dynamic_cast<const juce::Button*> (&component))
        return button->getButtonText();
    if (const auto* label = dynamic_cast<const juce::Label*> (&component))
        return label->getText();
    if (const auto* editor = dynamic_cast<const juce::TextEditor*> (&component))
        return editor->getText();
    return component.getTitle();
}

/** The field made safe for one tab-separated line. */
juce::String field (const juce::String& text)
{
    // Backslashes are doubled first, or those added for line breaks would be doubled too. "\r\n"
    // goes before its single characters, so that one Windows line break gives one "\n" rather than
    // two.
    return text.replace ("\\", "\\\\").replace ("\r\n", "\\n").replace ("\n", "\\n").replace ("\r", "\\n").replace ("\t", " ");
}

void describe (juce::Component& component, int depth, juce::String& out)
{
    // Returning here leaves out the whole subtree, since children are reached only through their
    // parent.
    if (! component.isVisible())
        return;

    const auto bounds = component.getScreenBounds();
    juce::String flags;
    if (component.isEnabled())
        flags << "e";
    if (component.isCurrentlyBlockedByAnotherModalComponent())
        flags << "m";
    if (const auto* button = dynamic_cast<const juce::Button*> (&component))
        flags << (button->getToggleState() ? "bt" : "b");

    out << depth << '\t' << field (demangledClassName (component)) << '\t' << field (component.getName()) << '\t'
        << field (component.getComponentID()) << '\t' << field (textOf (component)) << '\t' << bounds.getX() << '\t' << bounds.getY()
        << '\t' << bounds.getWidth() << '\t' << bounds.getHeight() << '\t' << flags << '\n';

    for (auto* child : component.getChildren())
        describe (*child, depth + 1, out);
}
} // namespace

juce::File ShownComponentsReport::getRequestedFile()
{
    const auto* value = std::getenv (environmentVariable);

    if (value == nullptr || ! juce::File::isAbsolutePath (value))
        return {};

    return juce::File (value);
}

ShownComponentsReport::ShownComponentsReport (const juce::File& fileToWrite)
    : file (fileToWrite)
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    startTimer (200);
}

ShownComponentsReport::~ShownComponentsReport()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    stopTimer();
}

void ShownComponentsReport::mouseDown (const juce::MouseEvent& event)
{
    ++presses;
    const auto position = event.getScreenPosition();
    // The text is built during the press because the component may be deleted before the next
    // tick.
    lastPress = field (demangledClassName (*event.eventComponent)) + "\t" + field (event.eventComponent->getName()) + "\t"
                + field (textOf (*event.eventComponent)) + "\t"
                + juce::String (position.x) + "\t" + juce::String (position.y);
}

juce::String ShownComponentsReport::describeShownComponents()
{
    juce::String out;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent (i); component != nullptr && component->isShowing())
            describe (*component, 0, out);

    return out;
}

void ShownComponentsReport::timerCallback()
{
    auto description = describeShownComponents() + "presses\t" + juce::String (presses) + "\t" + lastPress + "\n";

    // written changes only after both the write and the rename succeed, so a failed attempt is
    // repeated on the next tick even if nothing on screen changes.
    if (description == written)
        return;

    // Written beside the file and renamed over it: a reader sees the old description or the new one.
    const auto temporary = file.getSiblingFile (file.getFileName() + ".partial");

    if (temporary.replaceWithText (description, false, false, "\n") && temporary.moveFileTo (file))
        written = std::move (description);
}
} // namespace velmora
