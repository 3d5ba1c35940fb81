#pragma once

namespace velmora::MusicTheory
{
/** A note length as a fraction of a whole note: a quarter note is 0.25, an eighth 0.125.
    Any value is accepted. Plain value; [any thread]; allocates nothing. */
class NoteValue
{
public:
    /** A note value of `fractionOfWholeNote` whole notes. */
    constexpr explicit NoteValue (float fractionOfWholeNote) noexcept : value (fractionOfWholeNote) {}

    /** The fraction of a whole note. */
    constexpr float getValue() const noexcept { return value; }

    /** Equal within 1e-5 (the float difference compared in double), so 0.1 + 0.2 equals 0.3. */
    bool operator== (const NoteValue& other) const noexcept;

    /** How many notes of `other` fit into this one (a / b in float). */
    constexpr float operator/ (const NoteValue& other) const noexcept { return value / other.value; }

    /** 0.125 */
    static const NoteValue eighth;
    /** 0.25 */
    static const NoteValue quarter;

private:
    float value;
};

inline constexpr NoteValue NoteValue::eighth { 0.125f };
inline constexpr NoteValue NoteValue::quarter { 0.25f };
} // namespace velmora::MusicTheory
