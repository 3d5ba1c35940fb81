/*
 * Builds the bar's controls in an inner object that exists only between initialise and the bar's
 * destruction, and binds them to the song's metadata and the command manager. A change of artist,
 * album, track name or save state rewrites both labels and then lays the bar out again, because
 * the height of the title depends on whether there is a subtitle. Layout runs as a nested flex
 * box, after which the logo is placed by hand in the slot kept for it.
 */
#include "app/Views/TopBar.h"

#include "app/Views/IconOptions.h"
#include "app/Application.h"
#include "appearance/Icons.h"
#include "features/help/HelpButton.h"
#include "app/Views/EllipsisMenu.h"
#include "app/Views/MainMenu.h"
#include "app/Views/ModelPropertyValueSource.h"
#include "features/CommandIds.h"
#include "model/Model.h"
#include "overlays/AboutOverlay.h"

#include <cmath>

namespace velmora::Lirado::Views
{
namespace
{
// The word mark: a ring with three bars, then the name in single strokes.
const char logoSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="136" height="18" viewBox="0 0 136 18">
<rect x="0" y="0" width="136" height="18" fill="none" stroke="none"/>
<g fill="none" stroke="#e8ecf2" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">
<circle cx="9" cy="9" r="7.5"/>
<path d="M6 7v4M9 5v8M12 7v4"/>
<path d="M30 3v12h8"/>
<path d="M48 3v12"/>
<path d="M58 15V3h5.5a3.5 3.5 0 0 1 0 7H58M63 10l4 5"/>
<path d="M76 15l5-12 5 12M78.2 10.5h5.6"/>
<path d="M96 3v12h3.5a6 6 0 0 0 0-12z"/>
<ellipse cx="124" cy="9" rx="5" ry="6"/>
</g>
</svg>)svg";


// A minimum scale of 1 keeps long text from being squeezed to fit, and with no border the text has
// the label's full height. Mouse clicks pass through to the bar.
void styleLabel (juce::Label& label, float height, bool bold)
{
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType (juce::Justification::centred);
    label.setMinimumHorizontalScale (1.0f);
    label.setBorderSize ({ 0, 0, 0, 0 });
    label.setInterceptsMouseClicks (false, false);
}
} // namespace

//==============================================================================
const char* AboutButton::getLogoSvg()
{
    return logoSvg;
}

AboutButton::AboutButton (Application& application)
    : Appearance::IconButton (Views::makeIconButtonOptions ("About", logoSvg, logoSvg)),
      app (application)
{
}

void AboutButton::mouseEnter (const juce::MouseEvent& event)
{
    // The base class goes first so that the button's own hover state is still kept.
    Appearance::IconButton::mouseEnter (event);
    setAlpha (0.7f);
}

void AboutButton::mouseExit (const juce::MouseEvent& event)
{
    Appearance::IconButton::mouseExit (event);
    setAlpha (1.0f);
}

void AboutButton::clicked()
{
    AboutOverlay::show (app);
}

//==============================================================================
class TopBar::Impl : private velmora::ModelPropertyListener
{
public:
    Impl (TopBar& bar, Application& application)
        : topBar (bar),
          app (application),
          mainMenuButton (application),
          fullscreenButton (Views::makeIconButtonOptions ("Fullscreen", Appearance::ThemeIcons.MinMax0, Appearance::ThemeIcons.MinMax1)),
          helpButton (application),
          exportButton (application),
          aboutButton (application)
    {
        // The command does the work of the click, and its ticked and disabled flags set the
        // button's toggle and enabled state. The last argument asks for an automatic tooltip.
        fullscreenButton.setCommandToTrigger (&app.getCommandManager(), CommandUtils::toggleFullscreen, true);

        auto& metadata = app.getModel().getFile().metadata;
        styleLabel (titleLabel, 15.0f, true);
        styleLabel (subtitleLabel, 13.0f, false);
        updateTitle();
        subtitleLabel.getTextValue().referTo (metadata.getArtistAndAlbumValue());
        updateColours();

        for (juce::Component* child : std::initializer_list<juce::Component*> { &mainMenuButton, &titleLabel, &subtitleLabel, &aboutButton,
                                                                               &helpButton, &fullscreenButton, &exportButton })
            topBar.addAndMakeVisible (child);

        // The first two feed the subtitle, the last two the title. The callback does not look at
        // which one changed.
        listenTo (metadata.artist, metadata.album, metadata.trackName, app.getModel().getFile().notSaved);
    }

    /** The song's title, marked while its latest save failed. */
    void updateTitle()
    {
        const auto& file = app.getModel().getFile();
        auto title = file.metadata.trackName.get();

        // The mark goes on a local copy, so the track name in the model stays as it is.
        if (file.notSaved.get())
            title << " " << juce::translate ("labelNotSaved");

        titleLabel.setText (title, juce::dontSendNotification);
    }

    ~Impl() override
    {
        // A null manager ends the button's registration as a listener of the command manager while
        // the button is still whole.
        fullscreenButton.setCommandToTrigger (nullptr, 0, false);
        helpButton.setCommandToTrigger (nullptr, 0, false);
    }

    void updateColours()
    {
        // The colour comes from the look-and-feel in force at this moment. Since layout asks again
        // each time, a change made after construction shows at the next layout.
        const auto textColour = topBar.findColour (0x300001d);
        titleLabel.setColour (juce::Label::textColourId, textColour);
        subtitleLabel.setColour (juce::Label::textColourId, textColour);
    }

    void layout()
    {
        updateColours();

        const auto buttonItem = [] (juce::Component& button)
        {
            // With its margins a button takes 27 + 7 + 7 = 41 pixels of the row.
            return juce::FlexItem (button).withWidth (27.0f).withHeight (27.0f).withAlignSelf (juce::FlexItem::AlignSelf::center)
                .withMargin (juce::FlexItem::Margin (0.0f, 7.0f, 0.0f, 7.0f));
        };

        juce::FlexBox titles;
        titles.flexDirection = juce::FlexBox::Direction::column;
        titles.items.add (juce::FlexItem().withHeight (3.0f));
        titles.items.add (juce::FlexItem (titleLabel).withFlex (1.0f));
        // An empty subtitle gets no height. In a 32-pixel bar the spacers leave 26 pixels: 13 for
        // each label with a subtitle, all 26 for the title without one.
        titles.items.add (juce::FlexItem (subtitleLabel).withFlex (subtitleLabel.getText().isEmpty() ? 0.0f : 1.0f));
        titles.items.add (juce::FlexItem().withHeight (3.0f));

        const auto* logo = aboutButton.getCurrentImage();
        const auto logoWidth = logo != nullptr ? logo->getDrawableBounds().getWidth() : 0.0f;

        juce::FlexBox logoBox;
        // This box only reserves room in the row; the logo button is not an item of it and gets
        // its bounds after the layout.
        logoBox.items.add (juce::FlexItem().withFlex (1.0f));

        juce::FlexBox box;
        box.flexDirection = juce::FlexBox::Direction::row;
        box.items.add (buttonItem (mainMenuButton));
        // The spare width is shared 0.2 to 1 between this gap and the titles: of 600 pixels, 100
        // go here and 500 to the titles.
        box.items.add (juce::FlexItem().withFlex (0.2f));
        box.items.add (juce::FlexItem (titles).withFlex (1.0f));
        // This must stay the fourth item, since the code below reads its bounds as items[3]. An
        // item added before it means changing that index.
        box.items.add (juce::FlexItem (logoBox).withWidth (logoWidth));
        box.items.add (juce::FlexItem().withWidth (15.0f));
        box.items.add (buttonItem (helpButton));
        box.items.add (juce::FlexItem().withWidth (10.0f));

        // A hidden button gives up its slot and the gap after it, 51 pixels, to the flexible
        // items. It comes after the logo's slot, so the index used below holds either way.
        if (fullscreenButton.isVisible())
        {
            box.items.add (buttonItem (fullscreenButton));
            box.items.add (juce::FlexItem().withWidth (10.0f));
        }

        box.items.add (buttonItem (exportButton));
        // The items hold pointers to the nested boxes, so titles and logoBox must live until this
        // call returns.
        box.performLayout (topBar.getLocalBounds());

        // The logo sits at the right end of its box, centred vertically, one pixel high.
        const auto r = box.items[3].currentBounds;
        const auto w = logo != nullptr ? logo->getDrawableBounds().getWidth() : 0.0f;
        const auto h = logo != nullptr ? logo->getDrawableBounds().getHeight() : 0.0f;
        // An 18-pixel logo in a 32-pixel bar gets y = 7 - 1 = 6. Without an image width and height
        // are 0, and the button covers nothing.
        aboutButton.setBounds (juce::roundToInt (r.getX() + r.getWidth() - w), juce::roundToInt (r.getY() + (r.getHeight() - h) / 2.0f - 1.0f),
                               juce::roundToInt (w), juce::roundToInt (h));
    }

    TopBar& topBar;
    Application& app;
    MainMenuButton mainMenuButton;
    Appearance::IconButton fullscreenButton;
    Features::HelpOverlays::HelpButton helpButton;
    EllipsisMenuButton exportButton;
    juce::Label titleLabel;
    juce::Label subtitleLabel;
    AboutButton aboutButton;

private:
    void modelPropertyChanged (velmora::ModelPropertySpec&) override
    {
        updateTitle();
        // The label's own value updates asynchronously; read the new text first.
        subtitleLabel.setText (app.getModel().getFile().metadata.getArtistAndAlbumValue().toString(), juce::dontSendNotification);
        // Must follow the new subtitle text, because layout tests that text for being empty.
        layout();
    }
};

TopBar::TopBar()
    : velmora::ColoredBox (0x3000000)
{
}

// Defined here, where Impl is a complete type, as the unique_ptr needs to delete it. The member
// goes before the base class, so the controls can still leave the bar as their parent.
TopBar::~TopBar() = default;

void TopBar::initialise (Application& application)
{
    // The old controls must leave the bar first; plain assignment would build the new set while
    // the old one was still on it.
    impl.reset();
    impl = std::make_unique<Impl> (*this, application);
    // The bar's size need not change here, so no resize would come by itself to place the new
    // controls.
    resized();
}

void TopBar::resized()
{
    // The bar can be given a size before initialise has run.
    if (impl != nullptr)
        impl->layout();
}

// These pointers lead into the inner object, so the next initialise leaves earlier ones dangling.
MainMenuButton* TopBar::getMainMenuButton() const noexcept { return impl != nullptr ? &impl->mainMenuButton : nullptr; }
EllipsisMenuButton* TopBar::getExportButton() const noexcept { return impl != nullptr ? &impl->exportButton : nullptr; }
juce::Button* TopBar::getFullscreenButton() const noexcept { return impl != nullptr ? &impl->fullscreenButton : nullptr; }
juce::Button* TopBar::getHelpButton() const noexcept { return impl != nullptr ? &impl->helpButton : nullptr; }
AboutButton* TopBar::getAboutButton() const noexcept { return impl != nullptr ? &impl->aboutButton : nullptr; }
juce::Label* TopBar::getTitleLabel() const noexcept { return impl != nullptr ? &impl->titleLabel : nullptr; }
juce::Label* TopBar::getSubtitleLabel() const noexcept { return impl != nullptr ? &impl->subtitleLabel : nullptr; }
} // namespace velmora::Lirado::Views
