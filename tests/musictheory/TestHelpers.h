/*
 * Makes failures of the music theory tests readable and checks exceptions by type and exact text.
 * GoogleTest finds the PrintTo overloads by argument-dependent lookup, so they have to stay in the
 * namespace of the value types; elsewhere it would not pick them up. The exception check returns
 * an AssertionResult and reports nothing by itself, so a test has to wrap it in EXPECT_TRUE or
 * ASSERT_TRUE.
 */
#pragma once

#include "musictheory/MusicTheory.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace velmora::MusicTheory
{
// Readable failure output for the value types.
inline void PrintTo (const PitchClass& p, std::ostream* os) { *os << p.getName(); }
inline void PrintTo (const Pitch& p, std::ostream* os) { *os << p.getName(); }
// Both parts are printed because semitones alone are ambiguous: an augmented fourth and a
// diminished fifth both span 6.
inline void PrintTo (const Interval& i, std::ostream* os)
{
    *os << "(" << i.getNumber().getValue() << ", " << i.getNumSemitones() << ")";
}
inline void PrintTo (const Interval::Number& n, std::ostream* os) { *os << "number " << n.getValue(); }
inline void PrintTo (const ChordType& t, std::ostream* os) { *os << "ChordType " << t.getName(); }
inline void PrintTo (const Key& k, std::ostream* os) { *os << k.getTonic().getName() << " " << k.getType().getName(); }
inline void PrintTo (const SemanticVersion& v, std::ostream* os) { *os << v.toString(); }
} // namespace velmora::MusicTheory

namespace musictheory_test
{
/** Runs `action` and checks that it throws `ExceptionType` whose what() is exactly `expectedMessage`. */
template <typename ExceptionType, typename Action>
::testing::AssertionResult throwsWithMessage (Action&& action, const std::string& expectedMessage)
{
    try
    {
        action();
    }
    catch (const ExceptionType& e)
    {
        // The std::string on the right makes this compare the text, not two addresses.
        if (e.what() == expectedMessage)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "message was \"" << e.what() << "\", expected \"" << expectedMessage << "\"";
    }
    catch (const std::exception& e)
    {
        // Reached only for types that the first handler did not take. Something thrown that is not
        // a std::exception passes through to the caller.
        return ::testing::AssertionFailure() << "threw another exception type: " << e.what();
    }
    // Both handlers return, so this line means the action ended normally.
    return ::testing::AssertionFailure() << "did not throw";
}
} // namespace musictheory_test
