#pragma once

#include "PrivateDisplay.h"
#include "ProgramTestEnvironment.h"
#include "Screenshot.h"

#include "model/Model.h"

// Before Xlib, whose macros (None, Bool) would otherwise replace names of GoogleTest.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace lirado::test
{
/** The fixture of tests that start the real Lirado program (see ProgramTestEnvironment): each test has its
    own home and JACK dummy server, which end with the test also when it fails. */
class ProgramFixture : public ::testing::Test
{
protected:
    /** What the home holds when the test starts. */
    enum class Home
    {
        /** The seeded settings file (see ProgramTestEnvironment::seedSettings): a later start that asks
            nothing. */
        seeded,
        /** No settings file at all, as on a real first start: the program asks what a first start asks. */
        unseeded
    };

    explicit ProgramFixture (Home homeToUse = Home::seeded) : home (homeToUse) {}

    void SetUp() override
    {
        environment = std::make_unique<ProgramTestEnvironment>();
        ASSERT_TRUE (environment->isReady()) << environment->getAudioServer().getOutput();

        if (home == Home::seeded)
            writeSettingsFile();
        else
            ASSERT_FALSE (velmora::Lirado::Model::Settings::getSettingsFile().exists());
    }

    void TearDown() override { environment.reset(); }

    /** Writes the seeded settings file; `edit` changes it first. */
    void writeSettingsFile (const std::function<void (velmora::Lirado::Model::Settings&)>& edit = {})
    {
        ASSERT_TRUE (environment->writeSettingsFile (edit));
    }

    std::unique_ptr<ProgramTestEnvironment> environment;

private:
    const Home home;
};

/** ProgramFixture with an X server of the test's own (`screenWidth` x `screenHeight`) for the program,
    and a connection to it that can send key presses and clicks (XTest). */
template <int screenWidth, int screenHeight>
class ProgramOnScreenFixture : public ProgramFixture
{
protected:
    explicit ProgramOnScreenFixture (Home homeToUse = Home::seeded) : ProgramFixture (homeToUse) {}

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (HasFatalFailure())
            return;

        screen = std::make_unique<PrivateDisplay> (screenWidth, screenHeight);
        ASSERT_TRUE (screen->isReady()) << screen->getError();
        display = XOpenDisplay (screen->getName().toRawUTF8());
        ASSERT_NE (display, nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        ASSERT_TRUE (XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor));
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
        display = nullptr;
        screen.reset();
        ProgramFixture::TearDown();
    }

    /** The whole screen of the test's X server. */
    juce::Image grab() const { return grabScreen (screen->getName()); }

    /** Writes the screen to the test output folder as `name`. */
    juce::File savePicture (const juce::String& name) const { return writePng (grab(), name); }

    std::unique_ptr<PrivateDisplay> screen;
    Display* display = nullptr;
};
} // namespace lirado::test
