/*
 * Turns a component into the title and description shown as its help. The search tries the given
 * component first and then its parents, and an empty title is the signal to go on. For a single
 * component, id texts come before the tooltip, and a known command replaces the plain tooltip.
 */
#include "features/help/TooltipInfo.h"

#include "features/mainview/ButtonWithMenu.h"
#include "kit/TooltipIdAndMode.h"

namespace velmora::Lirado::Help
{
namespace
{
juce::Component* describedComponent (juce::Component* component)
{
    // Null fails this cast and comes back as null, so the caller has to test the result.
    if (dynamic_cast<Features::MainView::ButtonWithMenu*> (component) == nullptr)
        return component;

    for (auto* child : component->getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr && child->getName() != Features::MainView::ButtonWithMenu::expandCollapseButtonName)
            return child;

    return component;
}

void describeCommand (velmora::ApplicationContext& application, juce::Button& button, TooltipInfo& info)
{
    auto& commandManager = application.getCommandManager();
    const auto* command = commandManager.getCommandForID (button.getCommandID());

    // A button without a known command keeps the tooltip that the caller has already put in the
    // title.
    if (command == nullptr)
        return;

    info.title = command->shortName;
    juce::StringArray keys;

    if (auto* mappings = commandManager.getKeyMappings())
        for (const auto& key : mappings->getKeyPressesAssignedToCommand (command->commandID))
            keys.add (key.getTextDescription());

    if (! keys.isEmpty())
        info.title << " [" << keys.joinIntoString (", ") << "]";

    info.description = command->description;
}
} // namespace

TooltipInfo getTooltipInfo (velmora::ApplicationContext& application, juce::Component* component, bool includeOverview)
{
    TooltipInfo info;
    auto* c = describedComponent (component);

    if (c == nullptr)
        return info;

    if (const auto mode = velmora::getTooltipMode (*c); mode.has_value() && *mode == 0)
        return info;

    // Mode 1 shows the difference: 1 & 3 is 1 and gives the id texts, while 1 & 2 is 0 and falls
    // through to the tooltip client.
    if (velmora::hasTooltipMode (*c, includeOverview ? 3 : 2))
    {
        info.title = velmora::getTooltipTitle (*c);
        info.description = velmora::getTooltipDescription (*c);
        return info;
    }

    if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
    {
        info.title = client->getTooltip();

        if (auto* button = dynamic_cast<juce::Button*> (c))
            describeCommand (application, *button, info);
    }

    return info;
}

TooltipInfo findTooltipFor (velmora::ApplicationContext& application, juce::Component* component, bool includeOverview,
                            juce::Point<int> screenPosition)
{
    TooltipInfo result;
    const auto searchSiblings = screenPosition != juce::Point<int>();

    for (auto* p = component; p != nullptr; p = p->getParentComponent())
    {
        result = getTooltipInfo (application, p, includeOverview);
        auto* parent = p->getParentComponent();

        // Without a sibling search the component is recorded even when it has no texts, and the
        // loop still goes on to its parent.
        if (result.title.isNotEmpty() || ! searchSiblings || parent == nullptr)
        {
            result.component = p;
        }
        else
        {
            for (auto* sibling : parent->getChildren())
            {
                // A sibling 20 px wide at x = 10 matches only from x = 12 to 27.
                if (sibling == p || ! sibling->getScreenBounds().reduced (2).contains (screenPosition))
                    continue;

                result = getTooltipInfo (application, sibling, includeOverview);

                if (result.title.isNotEmpty())
                {
                    result.component = sibling;
                    break;
                }
            }
        }

        if (result.title.isNotEmpty())
            break;
    }

    return result;
}
} // namespace velmora::Lirado::Help
