/*
 * Turns a row of two icon buttons and a text editor into one search control: each click or key it
 * handles ends in the `onSearch` callback. That callback takes no argument, so its receiver reads
 * `getText` when it runs. Editor colours are copied in by `refreshColours`, once at construction
 * and again when the look and feel changes, while the background colour is looked up on each
 * paint.
 */
#include "features/libraryview/SearchField.h"

#include "appearance/IconButton.h"
#include "appearance/Icons.h"

namespace velmora::Lirado::Features::LibraryView
{
namespace
{
constexpr int iconColourId = 0x3000047;

std::unique_ptr<Appearance::IconButton> makeIconButton (const juce::String& name, const char* svg)
{
    Appearance::IconButton::Options options;
    options.name = name;
    options.normalSvg = svg;
    options.normalColourId = iconColourId;
    options.secondColourId = iconColourId;
    return std::make_unique<Appearance::IconButton> (options);
}
} // namespace

SearchField::SearchField()
    : searchButton (makeIconButton ("Search", Appearance::ThemeIcons.Search1)),
      clearButton (makeIconButton ("Clear", Appearance::ThemeIcons.xIcon))
{
    editor.setFont (juce::Font (14.0f, juce::Font::bold));
    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.addListener (this);
    searchButton->onClick = [this]
    {
        // Tested at the click, not at construction, because the owner assigns the callback later.
        if (onSearch)
            onSearch();
    };
    clearButton->onClick = [this] { clear(); };

    addAndMakeVisible (*searchButton);
    addAndMakeVisible (editor);
    addAndMakeVisible (*clearButton);
    refreshColours();
}

SearchField::~SearchField()
{
    editor.removeListener (this);
}

juce::String SearchField::getText() const
{
    return editor.getText();
}

void SearchField::clear()
{
    editor.setText ({}, true);
    // Follows even if the editor was already empty, so clearing an empty field still asks for a
    // search.
    if (onSearch)
        onSearch();
}

juce::Button& SearchField::getSearchButton()
{
    return *searchButton;
}

juce::Button& SearchField::getClearButton()
{
    return *clearButton;
}

void SearchField::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (onSearch)
        onSearch();
}

void SearchField::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    clear();
}

void SearchField::lookAndFeelChanged()
{
    refreshColours();
}

void SearchField::refreshColours()
{
    const auto transparent = juce::Colours::transparentBlack;
    editor.setColour (juce::TextEditor::backgroundColourId, transparent);
    editor.setColour (juce::TextEditor::outlineColourId, transparent);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, transparent);
    editor.setColour (juce::TextEditor::shadowColourId, transparent);
    editor.setColour (juce::TextEditor::textColourId, findColour (0x3000001));
    editor.setColour (juce::CaretComponent::caretColourId, findColour (0x3000001));
    editor.setColour (juce::TextEditor::highlightColourId, findColour (0x300001a));
    editor.setColour (juce::TextEditor::highlightedTextColourId, findColour (0x3000002));
    // `textColourId` reaches only text inserted from now on; this recolours what is already typed.
    editor.applyColourToAllText (findColour (0x3000001));
}

void SearchField::resized()
{
    // Row: the 40-pixel search button, the editor, the 30-pixel clear button; the buttons 3 lower.
    auto area = getLocalBounds();
    // In a row 200 wide the editor gets what the buttons leave, x 40 to 170.
    searchButton->setBounds (area.removeFromLeft (40).withTrimmedTop (3));
    clearButton->setBounds (area.removeFromRight (30).withTrimmedTop (3));
    editor.setBounds (area);
    const auto fontHeight = editor.getFont().getHeight();
    // Half the spare height goes above the text: a 30-pixel editor with the 14-pixel font gives an
    // indent of 8.
    editor.setIndents (0, juce::roundToInt (((float) editor.getHeight() - fontHeight) * 0.5f));
}

void SearchField::paint (juce::Graphics& g)
{
    g.fillAll (findColour (0x3000046));

    // An inner shadow: the inverse of a drop shadow of the field, darkened towards the edges.
    const int width = getWidth();
    const int height = getHeight();
    // An image needs a positive width and height.
    if (width <= 0 || height <= 0)
        return;

    juce::Image shadowImage (juce::Image::ARGB, width, height, true);
    {
        // The inner block ends this drawing context before the pixels are read back below.
        juce::Graphics shadowGraphics (shadowImage);
        juce::DropShadow (juce::Colours::black, 7, { 0, 2 }).drawForRectangle (shadowGraphics, getLocalBounds());
    }

    juce::Image::BitmapData pixels (shadowImage, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Full shadow becomes clear and no shadow becomes black at 0.2; a shadow alpha of 0.25
            // gives 0.75 * 0.2 = 0.15.
            const float alpha = (1.0f - pixels.getPixelColour (x, y).getFloatAlpha()) * 0.2f;
            pixels.setPixelColour (x, y, juce::Colours::black.withAlpha (alpha));
        }

    g.drawImageAt (shadowImage, 0, 0);
    g.fillAll (juce::Colours::black.withAlpha (0.02f));
}
} // namespace velmora::Lirado::Features::LibraryView
