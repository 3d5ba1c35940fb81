#pragma once

#include "appearance/IconButton.h"
#include "kit/ColoredBox.h"

#include <memory>

namespace velmora::Lirado
{
class Application;
class MainMenuButton;
class EllipsisMenuButton;
} // namespace velmora::Lirado

namespace velmora::Lirado::Views
{
/** The application logo; 70 % opaque while hovered; a click shows the About overlay. [message thread] */
class AboutButton : public Appearance::IconButton
{
public:
    /** The logo's SVG text (136 x 18 pixels). */
    static const char* getLogoSvg();

    explicit AboutButton (Application& application);

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void clicked() override;

private:
    Application& app;
};

/** The 32-pixel strip above every main view: main-menu button, song title with artist and album,
    logo, help, full-screen and export-menu buttons. Empty until initialise. [message thread] */
class TopBar : public velmora::ColoredBox
{
public:
    TopBar();
    ~TopBar() override;

    /** Builds the contents for `application` (replacing earlier ones) and lays them out. */
    void initialise (Application& application);

    void resized() override;

    /** The parts, for those who look at the bar (null before initialise). */
    MainMenuButton* getMainMenuButton() const noexcept;
    EllipsisMenuButton* getExportButton() const noexcept;
    juce::Button* getFullscreenButton() const noexcept;
    juce::Button* getHelpButton() const noexcept;
    AboutButton* getAboutButton() const noexcept;
    juce::Label* getTitleLabel() const noexcept;
    juce::Label* getSubtitleLabel() const noexcept;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado::Views
