#pragma once

/** Who makes the program and which build it is; shown in the About overlay, the window title and the
    crash reports. [any thread, constant] */
namespace velmora::ProductInfo
{
/** The maker's name, written in lower case. */
inline constexpr const char* makerName = "velmora";
/** The program's name. */
inline constexpr const char* productName = "Lirado";
/** The program's version. */
inline constexpr const char* version = "1.2.2";
/** The build number of this version. */
inline constexpr int buildNumber = 27672;
} // namespace velmora::ProductInfo
