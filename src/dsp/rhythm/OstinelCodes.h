#pragma once

/** Result codes of the bar and beat grid library (OstinelIf). */
namespace OstinelCodes
{
constexpr int kOk = 0;              ///< success
constexpr int kOutOfMemory = 1;     ///< memory ran out while creating the instance
constexpr int kInvalidArgument = 2; ///< bad creation argument; DestroyInstance of a null pointer; a null or foreign result object
constexpr int kNotReady = 3;        ///< not initialised, feeding already finished, no analysis yet, or the FFT could not be made
constexpr int kNoFeatures = 4;      ///< Analyse before FinishProcess or an accepted SetDataChunk
constexpr int kTooLittle = 5;       ///< Analyse found too little material (or an unusable beat grid)
constexpr int kBadChunk = 6;        ///< SetDataChunk rejected the chunk
constexpr int kAlreadyAnalysed = 7; ///< FinishProcess after a successful Analyse
} // namespace OstinelCodes
