#pragma once

#include "FrameTestSupport.h"

#include "model/Model.h"

namespace lirado::test
{
/** A whole application in a private home, started without start-up overlays, with helpers that find
    every overlay of a type and count the overlay containers over the main window. */
class OverlayFixture : public FrameFixture
{
protected:
    /** Writes the settings with `theme` and starts the application. */
    void startWithTheme (velmora::Lirado::Model::Settings::ColourTheme theme = velmora::Lirado::Model::Settings::ColourTheme::light);

    /** Stops the application and forgets its settings file, so that it can start again. */
    void restart (velmora::Lirado::Model::Settings::ColourTheme theme);

    /** Every overlay of type T over the main window, the oldest first. */
    template <typename T>
    juce::Array<T*> findOverlays() const
    {
        juce::Array<T*> found;
        for (auto* container : getContainers())
            if (auto* overlay = dynamic_cast<T*> (container->getOverlay()))
                found.add (overlay);
        return found;
    }

    /** The overlay containers over the main window, the oldest first. */
    juce::Array<velmora::OverlayPlacer::Container*> getContainers() const;

    /** Pumps messages until an overlay of type T stands; returns the newest, or null after 5 s. */
    template <typename T>
    T* waitForOverlay()
    {
        T* overlay = nullptr;
        pumpUntil ([&] { return (overlay = findOverlays<T>().getLast()) != nullptr; });
        return overlay;
    }

    /** Pumps messages until `isDone` or 5 s. */
    static bool pumpUntil (const std::function<bool()>& isDone);

    /** Saves a picture of the main window (with its overlays) as `fileName` in the test output folder. */
    void saveMainWindow (const juce::String& fileName);
};
} // namespace lirado::test
