#pragma once

#include "ProgramTestEnvironment.h"

#include <gtest/gtest.h>

namespace lirado::test
{
/** The fixture of tests that start the real Lirado program (see ProgramTestEnvironment): each test has its
    own home and JACK dummy server, which end with the test also when it fails. */
class ProgramFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment = std::make_unique<ProgramTestEnvironment>();
        ASSERT_TRUE (environment->isReady()) << environment->getAudioServer().getOutput();
    }

    void TearDown() override { environment.reset(); }

    /** Writes the seeded settings file; `edit` changes it first. */
    void writeSettingsFile (const std::function<void (velmora::Lirado::Model::Settings&)>& edit = {})
    {
        ASSERT_TRUE (environment->writeSettingsFile (edit));
    }

    std::unique_ptr<ProgramTestEnvironment> environment;
};
} // namespace lirado::test
