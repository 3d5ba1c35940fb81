#pragma once

#include "dsp/framework/AlgorithmBase.h"

// Small algorithms with known class names, so that error texts naming them can be checked exactly.
namespace velmora
{
class FrameworkProbe : public AlgorithmBase
{
public:
    explicit FrameworkProbe (const std::string& instanceName, const std::string& typeId = "FrameworkProbe")
        : AlgorithmBase (typeId, instanceName)
    {
    }
};

class DerivedFrameworkProbe : public FrameworkProbe
{
public:
    DerivedFrameworkProbe() : FrameworkProbe ("derived", "DerivedFrameworkProbe") {}
};

template <typename In, typename Out>
class ProbeWrapper : public AlgorithmBase
{
public:
    ProbeWrapper() : AlgorithmBase ("ProbeWrapper", "wrapper") {}
};

struct PlainProbeValue
{
    int value = 0;
};
} // namespace velmora
