#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::MusicTheory
{
/** A version text major.minor.patch with an optional pre-release part (tag "alpha", "beta" or "rc" with up to
    three numbers) and optional build identifiers: "2.0.0-rc.1+nightly". Parsing never fails (unreadable parts
    stay 0); printing normalises. Value; [any thread]; parsing and printing allocate. */
class SemanticVersion
{
public:
    /** The pre-release part; empty when the tag is `noTag` and all numbers are 0. */
    struct PreRelease
    {
        /** Tag indices: a higher index is an earlier stage. */
        enum Tag : int
        {
            noTag = 0,
            rc = 1,
            beta = 2,
            alpha = 3
        };

        /** Index into the tag texts "", "rc", "beta", "alpha". */
        int tag = noTag;
        /** Up to three numbers after the tag. */
        std::array<std::uint16_t, 3> numbers {};

        /** Tag 0 and all numbers 0. */
        bool isEmpty() const noexcept { return tag == noTag && numbers == std::array<std::uint16_t, 3> {}; }

        /** Same tag and numbers. */
        bool operator== (const PreRelease&) const noexcept = default;
    };

    /** 0.0.0, no pre-release part, no build identifiers. */
    SemanticVersion() = default;

    /** Parses `text`: the core before the first "-" gives major, minor and patch; after the "-" the pre-release
        text up to the first "+" gives the tag (its first "."-separated component, case-insensitive) and the
        numbers; after that "+" come the "."-separated build identifiers. A number that is missing, not decimal
        or above 65535 stops the reading of its group (it and the rest stay 0). */
    static SemanticVersion fromString (const std::string& text);

    /** major.minor.patch, then "-" tag and the numbers up to the last non-zero one when the pre-release part is
        not empty, then "+" and the build identifiers joined by ".". 2.0.0-RC.1.0.2 prints as 2.0.0-rc.1.0.2. */
    std::string toString() const;

    /** The major, minor and patch numbers. */
    std::uint16_t getMajor() const noexcept { return majorNumber; }
    std::uint16_t getMinor() const noexcept { return minorNumber; }
    std::uint16_t getPatch() const noexcept { return patchNumber; }
    /** The pre-release part (empty for a release). */
    const PreRelease& getPreRelease() const noexcept { return preRelease; }
    /** The build identifiers in order; empty pieces are kept. */
    const std::vector<std::string>& getBuildIdentifiers() const noexcept { return buildIdentifiers; }

    /** All fields equal, build identifiers included (same count, equal texts in order). */
    bool operator== (const SemanticVersion&) const = default;

    /** Orders by major, minor, patch, then pre-release (a pre-release before its release; alpha < beta < rc;
        then the numbers). Build identifiers play no part. */
    bool operator< (const SemanticVersion& other) const noexcept;

    /** Exactly `other < *this`: two versions that differ only in build identifiers are not greater than
        each other. */
    bool operator> (const SemanticVersion& other) const noexcept { return other < *this; }

private:
    std::uint16_t majorNumber = 0;
    std::uint16_t minorNumber = 0;
    std::uint16_t patchNumber = 0;
    PreRelease preRelease;
    std::vector<std::string> buildIdentifiers;
};
} // namespace velmora::MusicTheory
