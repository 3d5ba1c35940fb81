#pragma once

#include <cstddef>

namespace velmora::Sondex
{

/** Sends everything written to file descriptor 1 to /dev/null for as long as it lives, and keeps the real
    standard output aside for the one thing Sondex means to print there.

    Plug-ins print while they load and nobody may be reading our output: a chatty plug-in would block on a
    full pipe, or its text would mix with the XML. Not copyable. [main thread] */
class StandardOutputSilencer
{
public:
    /** Redirects descriptor 1 to /dev/null, keeping a duplicate of the real one. If that fails, output
        stays where it was. Allocates nothing. */
    StandardOutputSilencer();

    /** Flushes what was buffered for the silenced output and puts the real standard output back. */
    ~StandardOutputSilencer();

    StandardOutputSilencer (const StandardOutputSilencer&) = delete;
    StandardOutputSilencer& operator= (const StandardOutputSilencer&) = delete;

    /** Writes `numBytes` bytes to the real standard output, all of them or fail.
        @returns true when every byte was written. */
    bool writeToStandardOutput (const void* data, std::size_t numBytes);

private:
    int realOutput = -1;
};

} // namespace velmora::Sondex
