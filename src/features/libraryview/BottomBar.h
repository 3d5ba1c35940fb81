#pragma once

#include "kit/ColoredBox.h"

#include <memory>

namespace velmora::Lirado::Appearance
{
class IconButton;
}

namespace velmora::Lirado::Features::LibraryView
{
/** The library view's bottom bar: the play button, bound to the play/stop command, centred in a bar
    filled with the scheme's background colour. The button's tooltip, enabled and toggled states
    follow the command. [message thread] */
class BottomBar : public velmora::ColoredBox
{
public:
    /** The command the play button invokes. */
    static constexpr int playCommandId = 100026;

    /** A bar whose button invokes `playCommandId` through `commandManager` (not owned). */
    explicit BottomBar (juce::ApplicationCommandManager& commandManager);
    ~BottomBar() override;

    juce::Button& getPlayButton();

    void resized() override;

private:
    std::unique_ptr<Appearance::IconButton> playButton;
};
} // namespace velmora::Lirado::Features::LibraryView
