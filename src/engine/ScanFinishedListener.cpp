/*
 * Turns the scan's end callback into a blocking wait.
 */
#include "engine/ScanFinishedListener.h"

namespace velmora::Lirado
{
void ScanFinishedListener::scanFinished() { finished.signal(); }

// A signal sent before the wait ends it at once.
bool ScanFinishedListener::waitForScanFinished (int timeoutMs) { return finished.wait (timeoutMs); }

} // namespace velmora::Lirado
