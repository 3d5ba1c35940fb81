#pragma once

#include "dsp/harmony/FerloIf.h"
#include "dsp/harmony/FerloResult.h"
#include "dsp/rhythm/Mettra.h"
#include "dsp/rhythm/MettraResult.h"
#include "dsp/rhythm/OstinelIf.h"
#include "dsp/rhythm/OstinelResultIf.h"

#include <memory>

namespace velmora::Lirado
{
/** Owning pointers to instances of the rhythm and harmony libraries and their result objects: each is
    released through its library's destroy function. [any thread] */
struct AnalysisLibraryDeleter
{
    void operator() (CMettra_If* instance) const noexcept { CMettra_If::DestroyInstance (instance); }
    void operator() (CMettraResultIf* result) const noexcept { CMettraResultIf::DestroyInstance (result); }
    void operator() (OstinelIf* instance) const noexcept { OstinelIf::DestroyInstance (instance); }
    void operator() (OstinelResultIf* result) const noexcept { OstinelResultIf::DestroyInstance (result); }
    void operator() (FerloIf* instance) const noexcept { FerloIf::DestroyInstance (instance); }
    void operator() (FerloResultIf* result) const noexcept { FerloResultIf::DestroyInstance (result); }
};

using MettraPtr = std::unique_ptr<CMettra_If, AnalysisLibraryDeleter>;
using MettraResultPtr = std::unique_ptr<CMettraResultIf, AnalysisLibraryDeleter>;
using OstinelPtr = std::unique_ptr<OstinelIf, AnalysisLibraryDeleter>;
using OstinelResultPtr = std::unique_ptr<OstinelResultIf, AnalysisLibraryDeleter>;
using FerloPtr = std::unique_ptr<FerloIf, AnalysisLibraryDeleter>;
using FerloResultPtr = std::unique_ptr<FerloResultIf, AnalysisLibraryDeleter>;

/** A new empty beat grid; throws AnalysisStatusError when it cannot be created. Allocates. */
MettraResultPtr createMettraResult();

/** A new empty section list; throws AnalysisStatusError when it cannot be created. Allocates. */
OstinelResultPtr createOstinelResult();

/** A new empty chord list; throws AnalysisStatusError when it cannot be created. Allocates. */
FerloResultPtr createFerloResult();
} // namespace velmora::Lirado
