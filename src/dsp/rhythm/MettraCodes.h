#pragma once

/** Status codes shared by the beat tracker library. */
namespace MettraCodes
{
constexpr int kOk = 0;                     ///< success
constexpr int kOutOfMemory = 1000001;      ///< memory or construction failure
constexpr int kNotAllowed = 5000002;       ///< operation not allowed in the current state
constexpr int kInvalidArgument = 5000003;  ///< null pointer, bad size or index out of range
constexpr int kSampleRateTooLow = 5000004; ///< sample rate below 11025 Hz
constexpr int kNoChannels = 5000005;       ///< channel count below 1
constexpr int kDownbeatFailure = 9999999;  ///< internal failure of the downbeat search; never leaves the library
} // namespace MettraCodes
