#pragma once

#include "dsp/vector/VectorOperationLevels.h"
#include "dsp/vector/VectorOperations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vmrftest
{
/** Every dispatch level of the table. */
inline std::vector<int> allLevels()
{
    return { vmrfLevelGeneric, vmrfLevelSse2, vmrfLevelSse3, vmrfLevelSse4, vmrfLevelAvx };
}

inline std::string levelName (int level)
{
    switch (level)
    {
        case vmrfLevelGeneric:
            return "Generic";
        case vmrfLevelSse2:
            return "Sse2";
        case vmrfLevelSse3:
            return "Sse3";
        case vmrfLevelSse4:
            return "Sse4";
        case vmrfLevelAvx:
            return "Avx";
        default:
            return "Level" + std::to_string (level);
    }
}

inline std::string levelParamName (const ::testing::TestParamInfo<int>& info) { return levelName (info.param); }

/** Fixture of the tests run once per dispatch level, calling that level's operations directly (whatever
    the process-wide table holds); skips levels this processor cannot run. */
class PerLevelTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (! vmrf::isLevelSupported (GetParam()))
            GTEST_SKIP() << "this processor does not offer level " << levelName (GetParam());
    }

    const vmrfOperationTable& ops() const { return *vmrf::getOperationsForLevel (GetParam()); }
    int level() const { return GetParam(); }
};

inline bool isAlignedTo (const void* pointer, std::size_t alignment)
{
    return reinterpret_cast<std::uintptr_t> (pointer) % alignment == 0;
}

/** An owning block of vmrfAllocFloat of one level, freed with vmrfFreeFloat of that level. */
class LevelBlock
{
public:
    LevelBlock (const vmrfOperationTable& table, int n) : operations (table), block (table.vmrfAllocFloat (n)) {}
    ~LevelBlock() { operations.vmrfFreeFloat (&block); }
    LevelBlock (const LevelBlock&) = delete;
    LevelBlock& operator= (const LevelBlock&) = delete;

    float* get() const { return block; }

private:
    const vmrfOperationTable& operations;
    float* block;
};
} // namespace vmrftest
