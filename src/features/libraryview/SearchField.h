#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora::Lirado::Appearance
{
class IconButton;
}

namespace velmora::Lirado::Features::LibraryView
{
/** The library's search field: a magnifier button, a borderless text editor and a clear button.
    Return or the magnifier asks for a search; Escape or the clear button empties the field and
    asks for one. Typing alone asks for nothing. [message thread] */
class SearchField : public juce::Component, private juce::TextEditor::Listener
{
public:
    SearchField();
    ~SearchField() override;

    /** The text typed. */
    juce::String getText() const;
    /** Empties the editor (telling its listeners) and calls `onSearch`. */
    void clear();

    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::Button& getSearchButton();
    juce::Button& getClearButton();

    /** Asked for a search; set by the owner. */
    std::function<void()> onSearch;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void refreshColours();

    std::unique_ptr<Appearance::IconButton> searchButton;
    juce::TextEditor editor;
    std::unique_ptr<Appearance::IconButton> clearButton;
};
} // namespace velmora::Lirado::Features::LibraryView
