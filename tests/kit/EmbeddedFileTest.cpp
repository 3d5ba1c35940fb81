#include "kit/EmbeddedFile.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

// This very source file, assembled in (EMBEDDED_FILE_FIXTURE is its path, set by the build).
LIRADO_EMBED_FILE (lirado_embedded_file_fixture, EMBEDDED_FILE_FIXTURE)

namespace lirado::test
{
namespace
{
TEST (EmbeddedFileTest, HoldsTheFileBytesAlignedAndFollowedByAZero)
{
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (juce::File (EMBEDDED_FILE_FIXTURE).loadFileAsData (onDisk));
    ASSERT_GT (onDisk.getSize(), 0u);

    const auto size = static_cast<size_t> (lirado_embedded_file_fixture_end - lirado_embedded_file_fixture_begin);
    EXPECT_EQ (juce::MemoryBlock (lirado_embedded_file_fixture_begin, size), onDisk);
    EXPECT_EQ (lirado_embedded_file_fixture_end[0], 0);
    EXPECT_EQ (reinterpret_cast<juce::pointer_sized_uint> (lirado_embedded_file_fixture_begin) % 16, 0u);
}
} // namespace
} // namespace lirado::test
