/*
 * Exercises keyed parameter storage, the typed declarations that read from it, and the validators
 * that judge the values. A declaration holds a name, an optional condition and possibly a default;
 * a read looks the name up in a scope, checks type and condition, and either returns the value or
 * throws. The tests compare complete message texts, so a change of wording, prefix or number
 * formatting fails here. Each test builds its own store and declarations, but within a test the
 * steps build on the entries set before them.
 */
#include "ExceptionText.h"
#include "ProbeAlgorithms.h"

#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/IsEqualTo.h"
#include "dsp/framework/IsGreaterThan.h"
#include "dsp/framework/IsGreaterThanOrEqual.h"
#include "dsp/framework/IsNoEmptyChannelLayout.h"
#include "dsp/framework/IsNotEqualTo.h"
#include "dsp/framework/OptionalParameter.h"
#include "dsp/framework/Parameter.h"
#include "dsp/framework/ParameterInfo.h"
#include "dsp/framework/Parameters.h"
#include "dsp/framework/SurroundChannelLayout.h"
#include "dsp/framework/WindowFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace
{
using namespace velmora;
using LayoutRef = ReferenceWrapper<const MultiChannelLayout>;
namespace AE = velmora::AlgorithmExceptions;

// Expected texts are built by streaming the same address as a const void pointer, because the
// printed form of a pointer, null included, depends on the standard library.
std::string pointerText (const void* pointer)
{
    std::ostringstream stream;
    stream << pointer;
    return stream.str();
}

// Only the address of this function matters to the tests below, which need a non-null
// WindowFunction to compare and print.
void fillOnes (Vector<float>& window)
{
    for (int i = 0; i < window.size; ++i)
        window.data[i] = 1.0f;
}

using velmora::test::textOf;

// ---- scoped lookup -------------------------------------------------------------------------------------

TEST (Parameters, ScopedLookupPrefersInstanceThenTypeThenPlainKey)
{
    // The first argument is the instance name and the second the type name; they form the prefixes
    // of "mainFft::blockSize" and "Fft::blockSize".
    const FrameworkProbe fft ("mainFft", "Fft");
    const FrameworkProbe other ("other", "Delay");
    const Parameter<int> blockSize ("blockSize");

    Parameters parameters;
    parameters.set ("blockSize", 512);
    EXPECT_EQ (blockSize.getValue (parameters, &fft), 512);

    // The type key now hides the plain one for the Fft probe, while the Delay probe still falls
    // through to 512.
    parameters.set ("Fft::blockSize", 1024);
    EXPECT_EQ (blockSize.getValue (parameters, &fft), 1024);
    EXPECT_EQ (blockSize.getValue (parameters, &other), 512);

    // Setting through a declaration and a scope writes the instance key, so the other two entries
    // stay and other scopes notice nothing.
    parameters.set (blockSize, 2048, fft);
    EXPECT_EQ (parameters.find ("mainFft::blockSize")->first, "mainFft::blockSize");
    EXPECT_EQ (blockSize.getValue (parameters, &fft), 2048);
    EXPECT_EQ (blockSize.getValue (parameters, &other), 512);

    // Without a scope only the plain key counts.
    EXPECT_EQ (blockSize.getValue (parameters, nullptr), 512);
    // Two scoped entries remain after this, yet a null scope matches neither of them, so the
    // required read has to throw.
    parameters.erase ("blockSize");
    EXPECT_THROW ((void)blockSize.getValue (parameters, nullptr), AE::MissingRequiredParameter);
    EXPECT_EQ (parameters.find ("blockSize", nullptr), parameters.end());
}

TEST (Parameters, TypedLookupPassesOverEntriesOfAnotherType)
{
    const FrameworkProbe probe ("probe");
    const Parameter<int> blockSize ("blockSize");

    Parameters parameters;
    // The more specific key holds a float, so an int read must skip it and go on to the plain key
    // instead of failing on the type.
    parameters.set ("probe::blockSize", 1.5f);
    parameters.set ("blockSize", 256);

    EXPECT_EQ (blockSize.getValue (parameters, &probe), 256);
    EXPECT_EQ (parameters.find<int> ("blockSize", &probe)->first, "blockSize");

    // The untyped lookup finds the float first, so the loose-value check reports its type.
    const auto position = parameters.find ("blockSize", &probe);
    ASSERT_NE (position, parameters.end());
    EXPECT_EQ (position->first, "probe::blockSize");
    EXPECT_EQ (blockSize.validate (position->second).getMessage(), "invalid type: float; expected: int");

    // With both entries now floats, the int lookup has no candidate left and returns the end
    // position.
    parameters.set ("blockSize", 1.0f);
    EXPECT_EQ (parameters.find<int> ("blockSize", &probe), parameters.end());
}

TEST (Parameters, SetReplacesValuesOfAnyTypeAndCopiesAreIndependent)
{
    Parameters parameters;
    parameters.set ("x", std::string ("text"));
    // The entry changes its type from string to int; the size of 1 shows it was replaced and not
    // added beside the old one.
    parameters.set ("x", 3);
    EXPECT_EQ (parameters.size(), 1u);
    EXPECT_EQ (any_cast<int> (parameters["x"]), 3);

    Parameters copy (parameters);
    parameters.set ("x", 4);
    EXPECT_EQ (any_cast<int> (copy["x"]), 3);

    // Indexing with an unknown key inserts an entry without a value, so a later find succeeds
    // although there is nothing to read.
    parameters["y"];
    EXPECT_FALSE (parameters.find ("y")->second.has_value());

    // Keys iterate in byte-wise order.
    parameters.set ("B", 1);
    // In byte order the upper-case B (0x42) comes before the lower-case a (0x61); x and y are left
    // from the steps above.
    parameters.set ("a", 1);
    std::string order;
    for (const auto& [key, value] : parameters)
        order += key + ",";
    EXPECT_EQ (order, "B,a,x,y,");
}

// ---- typed reads and checks ----------------------------------------------------------------------------

TEST (Parameters, RequiredAndOptionalReads)
{
    const FrameworkProbe probe ("probe");
    const Parameter<int> fftLength ("fftLength", std::make_unique<IsGreaterThan<int>> (0));
    const OptionalParameter<int> delay ("delayInSamples", 0, std::make_unique<IsGreaterThanOrEqual<int>> (0));
    // The default of -1 breaks the declaration's own condition. Construction accepts that, and the
    // conflict shows only when the default is used in a read.
    const OptionalParameter<int> badDefault ("badDefault", -1, std::make_unique<IsGreaterThanOrEqual<int>> (0));
    Parameters parameters;

    EXPECT_TRUE (fftLength.isRequired());
    EXPECT_FALSE (delay.isRequired());
    EXPECT_EQ (fftLength.getConditionDescription(), "> 0");
    EXPECT_EQ (Parameter<int> ("free").getConditionDescription(), "");
    // The default is handed out as a pointer, so it is checked for null before the next line
    // dereferences it.
    ASSERT_NE (delay.getDefaultValue(), nullptr);
    EXPECT_EQ (*delay.getDefaultValue(), 0);

    EXPECT_EQ (delay.getValue (parameters, &probe), 0);
    // The bracketed prefix is the type name of the scope, not its instance name, which is "probe"
    // here.
    EXPECT_EQ (textOf<AE::MissingRequiredParameter> ([&] { (void)fftLength.getValue (parameters, &probe); }),
               "[FrameworkProbe] Missing required parameter: fftLength");
    EXPECT_EQ (textOf<AE::InvalidParameterValue> ([&] { (void)badDefault.getValue (parameters, &probe); }),
               "[FrameworkProbe] Invalid parameter value: key: badDefault; value: -1; violated condition: >= 0");

    // The detail names the bare parameter, even when only scoped keys are around.
    parameters.set ("other::fftLength", 8);
    EXPECT_EQ (textOf<AE::MissingRequiredParameter> ([&] { (void)fftLength.getValue (parameters, &probe); }),
               "[FrameworkProbe] Missing required parameter: fftLength");

    // The scoped entry is found this time, and 0 > 0 is false, so the error changes from missing
    // to invalid.
    parameters.set ("probe::fftLength", 0);
    EXPECT_EQ (textOf<AE::InvalidParameterValue> ([&] { (void)fftLength.getValue (parameters, &probe); }),
               "[FrameworkProbe] Invalid parameter value: key: fftLength; value: 0; violated condition: > 0");
    // Without a scope the scoped entries do not count, and there is no source to name.
    EXPECT_EQ (textOf<AE::MissingRequiredParameter> ([&] { (void)fftLength.getValue (parameters, nullptr); }),
               "Missing required parameter: fftLength");
}

TEST (Parameters, CheckValueReportsInsteadOfThrowing)
{
    const FrameworkProbe probe ("probe");
    const Parameter<int> fftLength ("fftLength", std::make_unique<IsGreaterThan<int>> (0));
    const OptionalParameter<int> badDefault ("badDefault", -1, std::make_unique<IsGreaterThanOrEqual<int>> (0));
    Parameters parameters;

    // Unlike the texts of the thrown exceptions, these messages carry no bracketed source, and the
    // two about a violated condition leave out the key.
    EXPECT_EQ (fftLength.checkValue (parameters, &probe).getMessage(), "Missing required parameter: fftLength");
    EXPECT_EQ (badDefault.checkValue (parameters, &probe).getMessage(), "value: -1; violated condition: >= 0");
    parameters.set ("fftLength", 0);
    EXPECT_EQ (fftLength.checkValue (parameters, &probe).getMessage(), "value: 0; violated condition: > 0");
    parameters.set ("fftLength", 4);
    EXPECT_TRUE (fftLength.checkValue (parameters, &probe).isValid());
}

TEST (Parameters, LooseValueValidationChecksTypeThenCondition)
{
    const Parameter<int> blockSize ("blockSize", std::make_unique<IsGreaterThan<int>> (0));
    const Parameter<float> gainDb ("gainDb");

    // An empty any reports void as its type, so it fails the type check before the condition is
    // looked at.
    EXPECT_EQ (blockSize.validate (any()).getMessage(), "invalid type: void; expected: int");
    EXPECT_EQ (blockSize.validate (any (2.0f)).getMessage(), "invalid type: float; expected: int");
    EXPECT_EQ (blockSize.validate (any (-3)).getMessage(), "value: -3; violated condition: > 0");
    EXPECT_TRUE (blockSize.validate (any (3)).isValid());
    EXPECT_TRUE (gainDb.validate (any (-6.0f)).isValid());
    // The literal -6.0 is a double. The type must match exactly, with no numeric conversion, so a
    // float parameter rejects it.
    EXPECT_FALSE (gainDb.validate (any (-6.0)).isValid());
}

TEST (Parameters, ParameterInfoForwardsToTheDeclaration)
{
    FrameworkProbe owner ("owner");
    const Parameter<int> blockSize ("blockSize", std::make_unique<IsGreaterThan<int>> (0));
    const ParameterInfo info (blockSize, &owner);
    // This one starts with another type, name and owner, so anything the assignment failed to
    // carry over would show up in the loop.
    ParameterInfo assigned (Parameter<float> ("other"), nullptr);
    assigned = info;

    // The cast gives both list elements the same pointer type, which the deduced initializer list
    // needs.
    for (const ParameterInfo* i : { &info, static_cast<const ParameterInfo*> (&assigned) })
    {
        EXPECT_EQ (i->getName(), "blockSize");
        EXPECT_EQ (i->getType(), typeid (int));
        EXPECT_EQ (i->getOwner(), &owner);
        // Comparing addresses shows that the info refers to the declaration itself and holds no
        // copy, so the declaration must outlive it.
        EXPECT_EQ (&i->getParameter(), &blockSize);
        EXPECT_TRUE (i->isRequired());
        EXPECT_EQ (i->getConditionDescription(), "> 0");
        EXPECT_EQ (i->validate (any (0)).getMessage(), "value: 0; violated condition: > 0");
    }
}

// ---- validators -----------------------------------------------------------------------------------------

TEST (Validators, ComparisonsAndTheirMessages)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const IsGreaterThan<int> positive (0);
    const IsGreaterThan<float> aboveHalf (0.5f);
    const IsGreaterThanOrEqual<int> nonNegative (0);

    // The test results are computed while the table is built; the loop only compares them and
    // prints the case that failed.
    struct Case
    {
        bool passed;
        bool expected;
        const char* what;
    };
    // The limit itself fails the strict comparison and passes the inclusive one. NaN compares
    // false with any number, so it violates the condition.
    const Case cases[] = {
        { positive.test (1), true, "1 > 0" },           { positive.test (0), false, "0 > 0" },
        { aboveHalf.test (0.75f), true, "0.75 > 0.5" }, { aboveHalf.test (0.5f), false, "0.5 > 0.5" },
        { aboveHalf.test (nan), false, "NaN > 0.5" },   { nonNegative.test (0), true, "0 >= 0" },
        { nonNegative.test (-1), false, "-1 >= 0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.passed, c.expected) << c.what;

    EXPECT_EQ (positive.getDescription(), "> 0");
    EXPECT_EQ (aboveHalf.getDescription(), "> 0.5");
    EXPECT_EQ (nonNegative.getDescription(), ">= 0");
    EXPECT_EQ (positive.validate (0).getMessage(), "value: 0; violated condition: > 0");
    // A passing value yields a result with no messages at all, rather than one empty message.
    EXPECT_TRUE (positive.validate (1).getMessages().empty());
    // Six significant digits, as a default stream writes floats.
    EXPECT_EQ (aboveHalf.validate (0.123456789f).getMessage(), "value: 0.123457; violated condition: > 0.5");
}

TEST (Validators, LayoutIdentityAndEmptiness)
{
    // Same name and channels as the predefined layout, but a different object: the equality
    // condition goes by identity, so this one must fail it.
    const SurroundChannelLayout lookalike ("Stereo", { { "Left", "L" }, { "Right", "R" } }, {});
    const IsEqualTo<LayoutRef> isStereo (SurroundChannelLayout::Stereo);
    const IsNoEmptyChannelLayout notEmpty;

    EXPECT_TRUE (isStereo.test (SurroundChannelLayout::Stereo));
    EXPECT_FALSE (isStereo.test (lookalike));
    EXPECT_EQ (isStereo.getDescription(), "== " + pointerText (&SurroundChannelLayout::Stereo));
    EXPECT_EQ (isStereo.validate (lookalike).getMessage(),
               "value: " + pointerText (&lookalike) +
                   "; violated condition: == " + pointerText (&SurroundChannelLayout::Stereo));

    EXPECT_FALSE (notEmpty.test (MultiChannelLayout::emptyLayout));
    EXPECT_FALSE (notEmpty.test (SurroundChannelLayout::Empty));
    // The casts bring layouts of a derived type and the plain default layout into one list of base
    // pointers.
    for (const MultiChannelLayout* layout :
         { static_cast<const MultiChannelLayout*> (&SurroundChannelLayout::Mono),
           static_cast<const MultiChannelLayout*> (&SurroundChannelLayout::Stereo),
           static_cast<const MultiChannelLayout*> (&SurroundChannelLayout::FivePointOne),
           &MultiChannelLayout::getDefault (3) })
        EXPECT_TRUE (notEmpty.test (*layout)) << layout->getName();

    // The description starts with a blank, so the message has two after "condition:".
    EXPECT_EQ (notEmpty.validate (SurroundChannelLayout::Empty).getMessage(),
               "value: " + pointerText (&SurroundChannelLayout::Empty) +
                   "; violated condition:  is no empty channel layout");
}

TEST (Validators, WindowFunctionsArePrintedAsPointers)
{
    // A condition built from a null function pointer rejects exactly the unset window function,
    // which is how a required callback can be declared.
    const IsNotEqualTo<WindowFunction> notNull (nullptr);
    EXPECT_EQ (notNull.getDescription(), "!= " + pointerText (nullptr));
    EXPECT_TRUE (notNull.test (&fillOnes));
    EXPECT_FALSE (notNull.test (nullptr));
    EXPECT_EQ (notNull.validate (nullptr).getMessage(),
               "value: " + pointerText (nullptr) + "; violated condition: != " + pointerText (nullptr));

    const IsNotEqualTo<WindowFunction> notOnes (&fillOnes);
    // Function pointers do not convert implicitly to const void pointers, hence the cast; streamed
    // directly, one would print as a bool.
    EXPECT_EQ (notOnes.getDescription(), "!= " + pointerText (reinterpret_cast<const void*> (&fillOnes)));
    EXPECT_FALSE (notOnes.test (&fillOnes));
}
} // namespace
