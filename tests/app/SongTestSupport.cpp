// The song fixture apart from the frame fixture, so that tests which only use the frame fixture
// need not link the test song.
#include "FrameTestSupport.h"

#include "MessagePump.h"
#include "TestSong.h"

namespace lirado::test
{
void SongFixture::SetUp()
{
    FrameFixture::SetUp();
    if (HasFatalFailure())
        return;

    writeSettingsFile();
    startApplication();
    openTestSong (app->getModel());
    // Grid and listener work that opening posted.
    pumpMessagesFor (20);
}
} // namespace lirado::test
