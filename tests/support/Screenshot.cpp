/*
 * Turns components and X screens into images and stores them as PNG files for tests. The save
 * functions each make an image and hand it to writePng(), which picks the folder and reports
 * failure as an empty File. An invalid image from a failed grab passes through the same way, so
 * callers need to check only the final result.
 */
#include "Screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lirado::test
{
juce::File getTestOutputFolder()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("LIRADO_TEST_OUTPUT_DIR", {});
    auto folder = fromEnvironment.isNotEmpty()
                      ? juce::File (fromEnvironment)
                      : juce::File::getCurrentWorkingDirectory().getChildFile ("test-output");
    folder.createDirectory();
    return folder;
}

juce::File writePng (const juce::Image& image, const juce::String& fileName)
{
    if (! image.isValid())
        return {};
    auto file = getTestOutputFolder().getChildFile (fileName);
    // JUCE's FileOutputStream appends to an existing file, so without this the new picture would
    // follow the old one's bytes.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return {};
    return file;
}

juce::File saveComponentSnapshot (juce::Component& component, const juce::String& fileName, float scaleFactor)
{
    // The scale multiplies the picture's size: a component of 200 x 100 at 2.0 gives 400 x 200
    // pixels.
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scaleFactor);
    return writePng (image, fileName);
}

juce::Image grabScreen() { return grabScreen (juce::String()); }

juce::Image grabScreen (const juce::String& displayName)
{
    // For a null name Xlib takes the display from the DISPLAY variable.
    Display* display = XOpenDisplay (displayName.isEmpty() ? nullptr : displayName.toRawUTF8());
    if (display == nullptr)
        return {};

    const Window root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    XImage* xImage = XGetImage (display, root, 0, 0, static_cast<unsigned> (attributes.width),
                                static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap);
    juce::Image image;
    if (xImage != nullptr)
    {
        image = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
        {
            for (int x = 0; x < attributes.width; ++x)
            {
                const unsigned long value = XGetPixel (xImage, x, y);
                // The shifts expect 8 bits per colour with red on top and blue lowest: 0x336699
                // gives red 0x33, green 0x66 and blue 0x99.
                pixels.setPixelColour (x, y,
                                       juce::Colour (static_cast<juce::uint8> ((value & xImage->red_mask) >> 16),
                                                     static_cast<juce::uint8> ((value & xImage->green_mask) >> 8),
                                                     static_cast<juce::uint8> (value & xImage->blue_mask)));
            }
        }
        // The X image is memory of its own that closing the display does not free.
        XDestroyImage (xImage);
    }
    XCloseDisplay (display);
    return image;
}

juce::File saveScreenshot (const juce::String& fileName) { return writePng (grabScreen(), fileName); }
} // namespace lirado::test
