/*
 * Tests how block sizes and channel layouts are specified, checked and combined.
 * NumElementsSpecification is a closed range of counts with optional ends; Specification joins one
 * for the elements with a channel requirement, given either as a count range or as a named layout.
 * The tests build up from printing and validating ranges, through intersecting them and creating
 * vectors from them, to validating real blocks and merging two specifications. Failing operations
 * are checked for their exact text and for leaving the target as it was.
 */
#include "ExceptionText.h"
#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/ChannelInstances.h"
#include "dsp/framework/MultiChannel.h"
#include "dsp/framework/NumElementsSpecification.h"
#include "dsp/framework/BlockFormat.h"
#include "dsp/framework/SurroundChannelLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
namespace AE = velmora::AlgorithmExceptions;
using Spec = NumElementsSpecification;
using AudioSpec = Specification<MultiChannel<Vector<float>>>;
using Bound = std::optional<int>;

using velmora::test::textOf;

// ---- NumElementsSpecification ---------------------------------------------------------------------------

TEST (NumElementsSpecification, ConstructionAndPrintedForm)
{
    struct Case
    {
        Spec spec;
        const char* printed;
        bool fixed;
    };
    // One number gives a fixed range, and an absent bound prints as the matching int limit. An
    // absent single value therefore means unbounded, not zero.
    const Case cases[] = {
        { Spec(), "[-2147483648, 2147483647]", false },
        { Spec::unbounded(), "[-2147483648, 2147483647]", false },
        { Spec (512), "[512, 512]", true },
        { Spec (Bound (7)), "[7, 7]", true },
        { Spec (Bound()), "[-2147483648, 2147483647]", false },
        { Spec (4, 8), "[4, 8]", false },
        { Spec (10, 4), "[10, 10]", true }, // the maximum is raised to the minimum
        { Spec (3, std::nullopt), "[3, 2147483647]", false },
        { Spec (std::nullopt, 3), "[-2147483648, 3]", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.spec.toString(), c.printed);
        EXPECT_EQ (c.spec.isFixed(), c.fixed) << c.printed;
        // The stream operator must print the same text as toString, since other tests use it in
        // their failure messages.
        std::ostringstream stream;
        stream << c.spec;
        EXPECT_EQ (stream.str(), c.printed);
    }

    // The range counts as fixed after its maximum of 4 was raised to the minimum, so the value is
    // 10.
    EXPECT_EQ (Spec (10, 4).getFixedNumElements(), 10);
    EXPECT_EQ (textOf<AE::InvalidState> ([] { (void)Spec (1, 2).getFixedNumElements(); }),
               "[NumElementsSpecification] Instance is in an invalid state: the number of elements is not set to a "
               "fixed value");
}

TEST (NumElementsSpecification, ValidateChecksBothBounds)
{
    EXPECT_TRUE (Spec (512).validate (512).isValid());
    EXPECT_EQ (Spec (512).validate (511).getMessage(), "actual size: 511; specified size: [512, 512]");
    EXPECT_EQ (Spec (4, 8).validate (9).getMessage(), "actual size: 9; specified size: [4, 8]");
    // Without bounds even a negative count is accepted; the specification adds no lower limit of
    // zero by itself.
    for (const int count : { -5, 0, 1, 1 << 30 })
        EXPECT_TRUE (Spec().validate (count).isValid());
}

// Every combination of bounds drawn from {absent, 0, ..., 6}, checked against brute force over the counts:
// two ranges are compatible when they share a count, and their intersection is exactly the shared counts.
TEST (NumElementsSpecification, CompatibilityAndIntersectionAgreeWithBruteForce)
{
    std::vector<Bound> bounds{ std::nullopt };
    for (int b = 0; b <= 6; ++b)
        bounds.emplace_back (b);

    // Reads the bounds directly instead of calling validate, so the reference does not lean on the
    // comparison code of the class. An absent bound lets any count pass.
    const auto contains = [] (const Spec& s, int n)
    {
        return (! s.getMinNumElements() || n >= *s.getMinNumElements()) &&
               (! s.getMaxNumElements() || n <= *s.getMaxNumElements());
    };

    int combinations = 0;
    for (const auto& aMin : bounds)
        for (const auto& aMax : bounds)
            for (const auto& bMin : bounds)
                for (const auto& bMax : bounds)
                {
                    const Spec a (aMin, aMax);
                    const Spec b (bMin, bMax);
                    std::vector<int> shared;
                    // The window of -20 to 20 is enough because each stated bound lies in 0 to 6:
                    // if two ranges meet at all, they share a count from that span.
                    for (int n = -20; n <= 20; ++n)
                        if (contains (a, n) && contains (b, n))
                            shared.push_back (n);

                    const auto compatibility = a.isCompatibleWith (b);
                    ASSERT_EQ (compatibility.isValid(), ! shared.empty()) << a << " and " << b;
                    ++combinations;

                    if (shared.empty())
                    {
                        EXPECT_EQ (compatibility.getMessage(),
                                   "size: " + a.toString() + "; other size: " + b.toString());
                        // An empty overlap has no range to stand for it, so intersection throws
                        // where isCompatibleWith only reports.
                        EXPECT_THROW ((void)a.intersection (b), AE::InvalidArgument);
                        continue;
                    }

                    const Spec overlap = a.intersection (b);
                    // Comparing membership count by count also catches an overlap that is too
                    // wide, not just one that misses shared counts.
                    for (int n = -20; n <= 20; ++n)
                        ASSERT_EQ (contains (overlap, n), contains (a, n) && contains (b, n))
                            << a << " and " << b << " at " << n;
                }
    // Guards against loops that silently skip work: the absent bound and 0 to 6 make eight choices
    // for each of four bounds.
    EXPECT_EQ (combinations, 8 * 8 * 8 * 8);
}

TEST (NumElementsSpecification, IntersectionCasesAndMessages)
{
    // Both ends are inclusive, so ranges that touch at 8 share exactly that count; [4, 7] and [8,
    // 16] share none.
    EXPECT_EQ (Spec (4, 8).intersection (Spec (8, 16)).toString(), "[8, 8]");
    EXPECT_EQ (Spec (4, 7).isCompatibleWith (Spec (8, 16)).getMessage(), "size: [4, 7]; other size: [8, 16]");
    EXPECT_FALSE (Spec (5, std::nullopt).isCompatibleWith (Spec (std::nullopt, 3)).isValid());
    EXPECT_TRUE (Spec (3, std::nullopt).isCompatibleWith (Spec (std::nullopt, 3)).isValid());

    // intersectWith narrows the object itself, so a refusal must come before either bound is
    // written; the range is read again below.
    Spec narrowed (4, 7);
    EXPECT_EQ (textOf<AE::InvalidArgument> ([&] { narrowed.intersectWith (Spec (8, 16)); }),
               "[NumElementsSpecification] Invalid argument(s) given: these specifications are not compatible: "
               "size: [4, 7]; other size: [8, 16]");
    EXPECT_EQ (narrowed.toString(), "[4, 7]");
}

// ---- createInstance / initializeInstance -----------------------------------------------------------------

TEST (ChannelInstances, CreateAndInitializeFromTheMaximum)
{
    // The maximum decides the size: [0, 6] gives six zeroed elements.
    const auto vector = createInstance<Vector<float>> (Spec (0, 6));
    ASSERT_EQ (vector->size, 6);
    EXPECT_TRUE (vector->ownsData);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (vector->data[i], 0.0f);

    // A size of 0 is valid and yields a vector with a null pointer that owns nothing.
    const auto empty = createInstance<Vector<float>> (Spec (0));
    EXPECT_EQ (empty->size, 0);
    EXPECT_EQ (empty->data, nullptr);
    EXPECT_FALSE (empty->ownsData);

    const auto spectrum = createInstance<ComplexVector> (Spec (5));
    EXPECT_EQ (spectrum->size(), 5);

    // A minimum alone is not enough, because there is no maximum to take the size from.
    EXPECT_EQ (textOf<AE::InvalidState> ([] { (void)createInstance<Vector<float>> (Spec (3, std::nullopt)); }),
               "Instance is in an invalid state: cannot create an instance with an unbounded number of elements");

    Vector<float> target (3);
    target.data[0] = 9.0f;
    // Initialising an existing vector resizes it and clears old content: the 9 written above must
    // be gone.
    initializeInstance (Spec (4), target);
    ASSERT_EQ (target.size, 4);
    EXPECT_EQ (target.data[0], 0.0f);
    initializeInstance (Spec (0), target);
    EXPECT_EQ (target.size, 0);

    ComplexVector complexTarget (2);
    initializeInstance (Spec (7), complexTarget);
    EXPECT_EQ (complexTarget.size(), 7);
    EXPECT_EQ (textOf<AE::InvalidState> ([&] { initializeInstance (Spec(), complexTarget); }),
               "Instance is in an invalid state: cannot initialize an instance with an unbounded number of elements");
    // The refused call must not have resized the target.
    EXPECT_EQ (complexTarget.size(), 7);
}

// ---- multichannel specifications ----------------------------------------------------------------------------

TEST (Specification, ConstructionFromGenericAndNamedLayouts)
{
    // A generic layout is stored as a fixed channel count with no layout pinned. getLayout then
    // leads back to the shared default object, which is why addresses are compared.
    const AudioSpec generic (MultiChannelLayout::getDefault (2), Spec (64));
    EXPECT_EQ (generic.channels.toString(), "[2, 2]");
    EXPECT_FALSE (generic.layout.has_value());
    EXPECT_EQ (&generic.getLayout(), &MultiChannelLayout::getDefault (2));

    // A named layout is pinned instead, and the channel count stays open. The cast to the base
    // type gives both sides of the comparison the same pointer type.
    const AudioSpec stereo (SurroundChannelLayout::Stereo, Spec (64));
    EXPECT_FALSE (stereo.channels.isFixed());
    ASSERT_TRUE (stereo.layout.has_value());
    EXPECT_EQ (&stereo.getLayout(), static_cast<const MultiChannelLayout*> (&SurroundChannelLayout::Stereo));

    // A fixed channel count wins over a pinned layout.
    AudioSpec both (SurroundChannelLayout::Stereo, Spec (64));
    both.channels = Spec (2);
    EXPECT_EQ (&both.getLayout(), &MultiChannelLayout::getDefault (2));

    const Specification<MultiChannel<ComplexVector>> unconstrained;
    // With neither a fixed count nor a pinned layout there is nothing to return.
    EXPECT_THROW ((void)unconstrained.getLayout(), AE::InvalidState);
}

TEST (Specification, ValidateBlocks)
{
    const auto& generic2 = MultiChannelLayout::getDefault (2);
    const auto& generic3 = MultiChannelLayout::getDefault (3);
    const AudioSpec byCount (generic2, Spec (64));
    const AudioSpec byLayout (SurroundChannelLayout::Stereo, Spec (64));
    // The Empty layout works as a wildcard here: the 5.1 block below passes, and just its length
    // is still checked.
    const AudioSpec anyEmpty (SurroundChannelLayout::Empty, Spec (64));

    struct Case
    {
        const AudioSpec* spec;
        const MultiChannelLayout* blockLayout;
        int frames;
        std::string expected; // empty: valid
    };
    // A specification by count accepts any layout with two channels, while one by layout refuses a
    // generic two-channel block. Errors are collected, not cut off at the first: three channels of
    // 63 frames give one channel message and then one size message per channel, joined by "; ".
    const std::vector<Case> cases{
        { &byCount, &SurroundChannelLayout::Stereo, 64, "" },
        { &byCount, &generic2, 64, "" },
        { &byLayout, &SurroundChannelLayout::Stereo, 64, "" },
        { &byLayout, &generic2, 64, "actual channel layout: 2-channel; specified channel layout: Stereo" },
        { &anyEmpty, &SurroundChannelLayout::FivePointOne, 64, "" },
        { &byCount, &generic3, 63,
          "actual number of channels: 3; specified number of channels: [2, 2]; "
          "actual size: 63; specified size: [64, 64]; actual size: 63; specified size: [64, 64]; "
          "actual size: 63; specified size: [64, 64]" },
        { &byLayout, &SurroundChannelLayout::Stereo, 32,
          "actual size: 32; specified size: [64, 64]; actual size: 32; specified size: [64, 64]" },
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        MultiChannel<Vector<float>> block;
        block.allocate (*cases[i].blockLayout, Spec (cases[i].frames));
        const auto result = cases[i].spec->validate (block);
        EXPECT_EQ (result.isValid(), cases[i].expected.empty()) << "case " << i;
        EXPECT_EQ (result.getMessage(), cases[i].expected) << "case " << i;
    }

    // The section, not the whole channel, is checked.
    MultiChannel<Vector<float>> block;
    block.allocate (SurroundChannelLayout::Stereo, Spec (128));
    // The channels hold 128 samples, but the section starting at 10 has the 64 that are asked for.
    EXPECT_TRUE (byLayout.validate (block.getSection (10, 64)).isValid());
}

TEST (Specification, MergeNarrowsByTheOtherSide)
{
    const auto& generic2 = MultiChannelLayout::getDefault (2);

    // A wrapped algorithm stating a generic two-channel count takes the frames' named layout.
    AudioSpec wrapped (generic2, Spec (0, 1024));
    // Elements intersect as usual, [0, 1024] with [512, 512]. The pinned layout replaces the fixed
    // count, so channels must be open again; otherwise getLayout would prefer the count and return
    // the generic layout.
    wrapped.merge (AudioSpec (SurroundChannelLayout::Stereo, Spec (512)));
    EXPECT_EQ (wrapped.elements.toString(), "[512, 512]");
    ASSERT_TRUE (wrapped.layout.has_value());
    EXPECT_EQ (&wrapped.layout->get(), static_cast<const MultiChannelLayout*> (&SurroundChannelLayout::Stereo));
    EXPECT_FALSE (wrapped.channels.isFixed());

    // An unconstrained side takes the other's channel count.
    AudioSpec open;
    open.merge (AudioSpec (generic2, Spec (256)));
    EXPECT_EQ (open.channels.toString(), "[2, 2]");
    EXPECT_FALSE (open.layout.has_value());
    EXPECT_EQ (open.elements.toString(), "[256, 256]");

    // A named layout keeps itself against a generic count of the same size.
    AudioSpec named (SurroundChannelLayout::Stereo, Spec (0, 512));
    named.merge (AudioSpec (generic2, Spec (128)));
    ASSERT_TRUE (named.layout.has_value());
    EXPECT_EQ (&named.layout->get(), static_cast<const MultiChannelLayout*> (&SurroundChannelLayout::Stereo));
    EXPECT_EQ (named.elements.toString(), "[128, 128]");

    // Neither side states channels: the channel ranges intersect.
    AudioSpec ranged;
    ranged.channels = Spec (1, 4);
    AudioSpec otherRange;
    otherRange.channels = Spec (3, 8);
    // [1, 4] and [3, 8] overlap in [3, 4], which stays a range because no side fixes a count.
    ranged.merge (otherRange);
    EXPECT_EQ (ranged.channels.toString(), "[3, 4]");
}

TEST (Specification, MergeRejectsIncompatibleSidesAndChangesNothing)
{
    const std::string notCompatible = "[Specification<MultiChannel<Vector<float>>>] Invalid argument(s) given: these "
                                      "specifications are not compatible";

    struct Case
    {
        AudioSpec self;
        AudioSpec other;
        const char* what;
    };
    // Each case conflicts in one respect and agrees in the other, so a refusal can be traced to
    // that check.
    const Case cases[] = {
        { AudioSpec (SurroundChannelLayout::Stereo, Spec (256)), AudioSpec (SurroundChannelLayout::Stereo, Spec (512)),
          "element counts" },
        { AudioSpec (MultiChannelLayout::getDefault (2), Spec (512)),
          AudioSpec (MultiChannelLayout::getDefault (3), Spec (512)), "channel counts" },
        { AudioSpec (SurroundChannelLayout::Stereo, Spec (512)), AudioSpec (SurroundChannelLayout::LCR, Spec (512)),
          "two layouts" },
    };
    for (const auto& c : cases)
    {
        // Merging works on a copy, which leaves c.self as the record of the state before the call.
        AudioSpec self = c.self;
        EXPECT_EQ (textOf<AE::InvalidArgument> ([&] { self.merge (c.other); }), notCompatible) << c.what;
        EXPECT_EQ (self.elements.toString(), c.self.elements.toString()) << c.what;
        EXPECT_EQ (self.channels.toString(), c.self.channels.toString()) << c.what;
    }

    // Disjoint channel ranges without a stated count fail in the narrowing, with the reason.
    AudioSpec ranged;
    ranged.channels = Spec (1, 2);
    AudioSpec otherRange;
    otherRange.channels = Spec (3, 4);
    EXPECT_EQ (textOf<AE::InvalidArgument> ([&] { ranged.merge (otherRange); }),
               "[NumElementsSpecification] Invalid argument(s) given: these specifications are not compatible: "
               "size: [1, 2]; other size: [3, 4]");
    // The narrowing that throws must not have written a partial result into the channel range.
    EXPECT_EQ (ranged.channels.toString(), "[1, 2]");
}
} // namespace
