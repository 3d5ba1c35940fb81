#pragma once

#include <cstddef>

namespace velmora::Lirado::Features::MainView
{
/** The picture shown for a song without a usable cover, as image-file bytes built into the program.
    [any thread, constant] */
const void* getDefaultCoverData() noexcept;
/** The number of bytes at `getDefaultCoverData`. */
size_t getDefaultCoverSize() noexcept;
} // namespace velmora::Lirado::Features::MainView
