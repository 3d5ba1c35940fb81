/*
 * Pins the exact wording that the framework's exceptions and type-name helpers produce. Several
 * tests hand a throwing lambda to textOf, which turns the caught exception into a string to
 * compare, while the others call the formatting helpers directly. The expected strings put a type
 * name in brackets, then a fixed message, then a detail, so renaming a class or rewording a
 * message shows up here as a text mismatch.
 */
#include "ProbeAlgorithms.h"

#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/MultiChannel.h"
#include "dsp/framework/BlockFormat.h"
#include "dsp/framework/TypeNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
namespace AE = velmora::AlgorithmExceptions;

// Catches AE::Error and its subclasses; an exception of another type escapes and fails the calling
// test instead of being compared as text.
std::string textOf (const std::function<void()>& raise)
{
    try
    {
        raise();
    }
    catch (const AE::Error& error)
    {
        return error.what();
    }
    // Matches none of the expected strings, so a lambda that throws nothing fails with a readable
    // difference.
    return "<nothing thrown>";
}

TEST (AlgorithmExceptions, EveryKindComposesItsExactText)
{
    const FrameworkProbe probe ("probe");
    // A null pointer that still has a class type, whereas other cases without a source pass a bare
    // nullptr; both must give text without brackets.
    const FrameworkProbe* noSource = nullptr;

    struct Case
    {
        // The throw is stored as a callable because it has to happen inside textOf's try block,
        // not while the table is being built.
        std::function<void()> raise;
        std::string expected;
    };
    const std::vector<Case> cases{
        { [&] { throw AE::InvalidArgument (&probe, "bad"); }, "[FrameworkProbe] Invalid argument(s) given: bad" },
        { [&] { throw AE::InvalidState (&probe, "no algorithm was set"); },
          "[FrameworkProbe] Instance is in an invalid state: no algorithm was set" },
        { [&] { throw AE::CannotPrepare (&probe, "Missing required parameter: a; Missing required parameter: b"); },
          "[FrameworkProbe] Cannot prepare instance: Missing required parameter: a; Missing required parameter: b" },
        { [&] { throw AE::CannotProcess (&probe, "was not prepared"); },
          "[FrameworkProbe] Instance cannot process: was not prepared" },
        { [&] { throw AE::CannotComputeAuxOutput (&probe, "x"); },
          "[FrameworkProbe] Instance cannot compute aux output: x" },
        { [&] { throw AE::MissingRequiredParameter (&probe, "fftLength"); },
          "[FrameworkProbe] Missing required parameter: fftLength" },
        { [&] { throw AE::InvalidParameterValue (&probe, "fftLength", "value: 0; violated condition: > 0"); },
          "[FrameworkProbe] Invalid parameter value: key: fftLength; value: 0; violated condition: > 0" },
        { [&] { throw AE::Error (&probe, "Custom message", "detail"); }, "[FrameworkProbe] Custom message: detail" },
        // Without a source: no brackets.
        { [] { throw AE::InvalidArgument (nullptr, "channel index out of bounds"); },
          "Invalid argument(s) given: channel index out of bounds" },
        { [&] { throw AE::InvalidState (noSource, "d"); }, "Instance is in an invalid state: d" },
        { [] { throw AE::MissingRequiredParameter (nullptr, "blockSize"); }, "Missing required parameter: blockSize" },
        { [] { throw AE::InvalidParameterValue (nullptr, "k", "t"); }, "Invalid parameter value: key: k; t" },
        // An empty detail ends right after the fixed message.
        { [&] { throw AE::CannotProcess (&probe, ""); }, "[FrameworkProbe] Instance cannot process" },
        { [] { throw AE::Error (nullptr, "", "only detail"); }, "only detail" },
    };

    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (textOf (cases[i].raise), cases[i].expected) << "case " << i;
}

TEST (AlgorithmExceptions, KindsDeriveFromErrorAndRuntimeError)
{
    const FrameworkProbe probe ("p");
    try
    {
        // Caught through std::runtime_error, so the composed text must also be reachable by
        // handlers that know nothing of AE::Error.
        throw AE::CannotPrepare (&probe, "x");
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "[FrameworkProbe] Cannot prepare instance: x");
    }

    // The copy has to carry the complete text, source name included, since exception objects may
    // be copied while they are thrown or stored.
    const AE::InvalidState original (&probe, "copied");
    const AE::InvalidState copy (original); // NOLINT: copying is the point
    EXPECT_STREQ (copy.what(), original.what());
}

TEST (AlgorithmExceptions, PolymorphicSourceIsNamedByItsDynamicType)
{
    const DerivedFrameworkProbe derived;
    // The static type is now AlgorithmBase, so the derived name in the brackets can come only from
    // a runtime lookup on the object.
    const AlgorithmBase* asBase = &derived;
    EXPECT_EQ (textOf ([&] { throw AE::InvalidState (asBase, "d"); }),
               "[DerivedFrameworkProbe] Instance is in an invalid state: d");

    const ProbeWrapper<Vector<float>, Vector<float>> wrapper;
    EXPECT_EQ (textOf ([&] { throw AE::CannotProcess (&wrapper, "d"); }),
               "[ProbeWrapper<Vector<float>,Vector<float>>] Instance cannot process: d");

    // A non-polymorphic source is named by its static type.
    const PlainProbeValue plain;
    EXPECT_EQ (textOf ([&] { throw AE::InvalidArgument (&plain, "d"); }),
               "[PlainProbeValue] Invalid argument(s) given: d");
}

TEST (AlgorithmExceptions, FrameworkTypesAreNamedWithoutNamespaceAndSpaces)
{
    // Default construction sets neither a layout nor a channel count, which is the state getLayout
    // refuses.
    const Specification<MultiChannel<Vector<float>>> unconstrained;
    EXPECT_EQ (textOf ([&] { (void)unconstrained.getLayout(); }),
               "[Specification<MultiChannel<Vector<float>>>] Instance is in an invalid state: "
               "either a channel layout or a fixed number of channels must be set");

    MultiChannel<ComplexVector> spectra;
    EXPECT_EQ (textOf ([&] { (void)spectra.getSection (0, 1); }),
               "[MultiChannel<ComplexVector>] Invalid argument(s) given: section is out of bounds");
}

TEST (AlgorithmExceptions, PrettifierRemovesPatternsInOrderAndRepeatedly)
{
    // The patterns are removed wherever they occur, so "unsigned int" loses its space too, while
    // std:: stays. In "velvelmora::mora::X" taking out the inner "velmora::" joins "vel" and
    // "mora::" into a second one, which goes as well and leaves "X". In "clstruct ass Y" the
    // removal of "struct " forms "class ", so that pattern has to be searched for afterwards.
    const std::vector<std::pair<std::string, std::string>> cases{
        { "struct velmora::Specification<struct velmora::MultiChannel<class Vector<float> > >",
          "Specification<MultiChannel<Vector<float>>>" },
        { "class velmora::MultiMonoAlgorithmWrapper<class Vector<float>,class Vector<float> >",
          "MultiMonoAlgorithmWrapper<Vector<float>,Vector<float>>" },
        { "velmora::FrequencyAzimuthSeparator", "FrequencyAzimuthSeparator" },
        { "unsigned int", "unsignedint" },
        { "std::vector<int, std::allocator<int> >", "std::vector<int,std::allocator<int>>" },
        // A removal that forms a new occurrence: it goes as well.
        { "velvelmora::mora::X", "X" },
        { "clstruct ass Y", "Y" },
        { "", "" },
    };
    for (const auto& [input, expected] : cases)
    {
        // prettifyTypeName edits its argument in place, so it works on a copy and the input stays
        // intact for the failure message.
        std::string name = input;
        AE::prettifyTypeName (name);
        EXPECT_EQ (name, expected) << input;
    }
}

TEST (AlgorithmExceptions, FormatMessageJoinsOnlyPresentParts)
{
    // Each separator depends on its neighbours: the space follows a type name, and the colon
    // appears only between a message and a detail. Nothing dangles when a part is empty.
    EXPECT_EQ (AE::formatMessage ("T", "m", "d"), "[T] m: d");
    EXPECT_EQ (AE::formatMessage ("T", "m", ""), "[T] m");
    EXPECT_EQ (AE::formatMessage ("", "m", "d"), "m: d");
    EXPECT_EQ (AE::formatMessage ("T", "", "d"), "[T] d");
    EXPECT_EQ (AE::formatMessage ("", "", ""), "");
}

TEST (TypeNames, DemangledNamesAreReadable)
{
    // Unlike prettifyTypeName, readableTypeName keeps the namespaces and spaces, including the one
    // in "> >".
    EXPECT_EQ (readableTypeName (typeid (int)), "int");
    EXPECT_EQ (readableTypeName (typeid (void)), "void");
    EXPECT_EQ (readableTypeName (typeid (unsigned int)), "unsigned int");
    EXPECT_EQ (readableTypeName (typeid (Specification<MultiChannel<Vector<float>>>)),
               "velmora::Specification<velmora::MultiChannel<Vector<float> > >");
}
} // namespace
