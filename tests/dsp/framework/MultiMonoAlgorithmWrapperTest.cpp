/*
 * Exercises a wrapper that runs single-channel algorithms over a multi-channel block, with one
 * list entry per channel and sharing allowed between neighbours. setAlgorithms makes the distinct
 * entries children and settles who deletes them, prepare takes the channel layout and prepares the
 * children, and process hands each channel's section to its algorithm. Spies serve where
 * bookkeeping is checked, and Hopping where the sample history of a channel matters. Problems
 * found by the wrapper and its children are joined into one exception text. Children are inserted
 * at the front, so those texts and the forwarding of process parameters follow the reverse of the
 * list order.
 */
#include "ExceptionText.h"
#include "AllocationGuard.h"
#include "SpyAlgorithms.h"

#include "dsp/framework/AlgorithmUtils.h"
#include "dsp/framework/Hopping.h"
#include "dsp/framework/MultiMonoAlgorithmWrapper.h"
#include "dsp/framework/SurroundChannelLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
namespace AE = velmora::AlgorithmExceptions;
using Wrapper = MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>>;
using Block = MultiChannel<Vector<float>>;
using LayoutRef = ReferenceWrapper<const MultiChannelLayout>;

// Exceptions start with the type including its template arguments, while the problem descriptions
// inside them use the short form [MultiMonoAlgorithmWrapper] followed by the instance name. The
// expected texts below combine both.
const std::string wrapperType = "[MultiMonoAlgorithmWrapper<Vector<float>,Vector<float>>] ";

using velmora::test::textOf;

// The parameter holds a reference to the layout and not a copy, so the layout has to outlive the
// parameters and whatever is prepared with them. The callers pass the named surround layouts or
// the ones from getDefault.
Parameters layoutParameters (const MultiChannelLayout& layout)
{
    Parameters parameters;
    parameters.set ("channelLayout", LayoutRef (layout));
    return parameters;
}

// Comparing names instead of pointers makes a failed comparison readable. The entries must not be
// null.
std::vector<std::string> namesOf (const std::vector<Wrapper::ChannelAlgorithm*>& algorithms)
{
    std::vector<std::string> names;
    for (const auto* algorithm : algorithms)
        names.push_back (algorithm->getInstanceName());
    return names;
}

TEST (MultiMonoAlgorithmWrapper, DistinctAlgorithmsBecomeTheChildren)
{
    SpyAlgorithm a ("A", nullptr), b ("B", nullptr), c ("C", nullptr);
    struct Case
    {
        std::vector<Wrapper::ChannelAlgorithm*> algorithms;
        std::vector<std::string> distinct;
    };
    // Repeated neighbours collapse to one: A, A, B, B gives two distinct algorithms and two
    // children, while getAlgorithms still returns four entries, one per channel.
    const Case cases[] = {
        { { &a, &a }, { "A" } },
        { { &a, &a, &b, &b }, { "A", "B" } },
        { { &a, &b, &c }, { "A", "B", "C" } },
        { { &c }, { "C" } },
    };
    for (const auto& testCase : cases)
    {
        Wrapper wrapper ("mm");
        // The spies live on the stack and serve in several wrappers one after the other, so
        // ownership stays with the test.
        wrapper.setAlgorithms (testCase.algorithms, false);
        EXPECT_EQ (namesOf (wrapper.getDistinctAlgorithms()), testCase.distinct);
        EXPECT_EQ (wrapper.getAlgorithms().size(), testCase.algorithms.size());
        ASSERT_EQ (wrapper.getChildren().size(), testCase.distinct.size());
        for (auto* algorithm : wrapper.getDistinctAlgorithms())
        {
            // Each distinct algorithm is registered as a child that receives process parameters
            // and passes on its auxiliary outputs.
            ASSERT_NE (wrapper.getChildOptions (*algorithm), nullptr);
            EXPECT_TRUE (wrapper.getChildOptions (*algorithm)->forwardProcessParameters);
            EXPECT_TRUE (wrapper.getChildOptions (*algorithm)->forwardAuxOutputs);
            EXPECT_EQ (algorithm->getParent(), &wrapper);
        }
    }

    // Refused lists change nothing.
    Wrapper wrapper ("mm");
    wrapper.setAlgorithms ({ &a, &b }, false);
    // A, B, A is refused because the channels of A would not be adjacent, whereas A, A, B is not
    // affected by this rule.
    const std::pair<std::vector<Wrapper::ChannelAlgorithm*>, std::string> refused[] = {
        { {}, "You must set at least one algorithm!" },
        { { &a, &b, &a }, "an algorithm may serve only neighbouring channels" },
        { { &a, nullptr }, "algorithms must not be null" },
    };
    for (const auto& [algorithms, detail] : refused)
    {
        // Ownership is offered here, yet a refused list must not be taken over: a and b are stack
        // objects, and deleting them would be fatal. The previous list stays in force, as the
        // checks below show.
        EXPECT_EQ (textOf<AE::InvalidArgument> ([&] { wrapper.setAlgorithms (algorithms, true); }),
                   wrapperType + "Invalid argument(s) given: " + detail);
        EXPECT_EQ (namesOf (wrapper.getAlgorithms()), (std::vector<std::string> { "A", "B" }));
        EXPECT_EQ (wrapper.getChildren().size(), 2u);
    }

    wrapper.clearAlgorithms();
    EXPECT_TRUE (wrapper.getAlgorithms().empty());
    EXPECT_TRUE (wrapper.getChildren().empty());
}

TEST (MultiMonoAlgorithmWrapper, OwnedAlgorithmsAreDeletedOnceAndOnlyWhenOwned)
{
    int deleted = 0;
    // Each spy counts its own destruction in the shared counter, which is declared before the
    // wrappers and so outlives them.
    const auto makeSpy = [&] (const char* name)
    {
        auto* spy = new SpyAlgorithm (name, nullptr);
        spy->destructions = &deleted;
        return spy;
    };

    {
        Wrapper wrapper ("mm");
        auto* shared = makeSpy ("shared");
        // The list names one object twice. Deletion has to go by distinct algorithm, since going
        // by entry would free it twice.
        wrapper.setAlgorithms ({ shared, shared }, true);

        auto* left = makeSpy ("left");
        auto* right = makeSpy ("right");
        wrapper.setAlgorithms ({ left, right }, true);
        EXPECT_EQ (deleted, 1) << "the replaced shared algorithm is deleted once";

        // Given again, an owned algorithm survives its own replacement.
        wrapper.setAlgorithms ({ left, right }, true);
        EXPECT_EQ (deleted, 1);
        // Reading the name touches the object, so this also shows that the wrapper did not free
        // the old list before looking at the new one.
        EXPECT_EQ (left->getInstanceName(), "left");
    }
    // The count runs from 1 for the shared spy to 3 when the wrapper goes out of scope and deletes
    // left and right.
    EXPECT_EQ (deleted, 3) << "the destructor deletes the owned ones";

    // This spy is on the stack and is destroyed only when the test ends, after the last check of
    // the counter.
    SpyAlgorithm kept ("kept", nullptr);
    kept.destructions = &deleted;
    {
        Wrapper wrapper ("mm");
        wrapper.setAlgorithms ({ &kept, &kept }, false);
        // Ownership belongs to each setAlgorithms call: the list given with false is released
        // without deletion, and the new spy is owned and goes with the wrapper, which makes the
        // count 4.
        wrapper.setAlgorithms ({ makeSpy ("x") }, true);
        EXPECT_EQ (deleted, 3) << "algorithms that were not owned stay alive";
        EXPECT_EQ (kept.getParent(), &wrapper);
        // A replaced algorithm is no longer a child, so it has no child options any more.
        EXPECT_EQ (wrapper.getChildOptions (kept), nullptr);
    }
    EXPECT_EQ (deleted, 4);
}

TEST (MultiMonoAlgorithmWrapper, PrepareChecksTheLayoutAgainstTheAlgorithms)
{
    SpyAlgorithm a ("a", nullptr), b ("b", nullptr), c ("c", nullptr);
    Hopping h0 ("h0"), h1 ("h1");

    struct Case
    {
        const char* what;
        std::vector<Wrapper::ChannelAlgorithm*> algorithms;
        Parameters parameters;
        std::string expected;
    };
    // The right name with a plain int in place of a layout reference must be reported as a type
    // error, not as a missing parameter.
    Parameters wrongType;
    wrongType.set ("channelLayout", 2);
    // The h1:: prefix addresses the block size to the child of that name. h1 then lacks only its
    // hop size, while h0 lacks both values.
    Parameters stereoHopping = layoutParameters (SurroundChannelLayout::Stereo);
    stereoHopping.set ("h1::blockSize", 4);

    // An empty expected text means that prepare must succeed. Otherwise the text lists all
    // problems found, joined by semicolons, so one failed prepare reports on both hoppings.
    const Case cases[] = {
        { "no algorithms", {}, layoutParameters (SurroundChannelLayout::Stereo),
          "[MultiMonoAlgorithmWrapper] mm: no algorithm was set" },
        { "three algorithms for two channels", { &a, &b, &c }, layoutParameters (SurroundChannelLayout::Stereo),
          "[MultiMonoAlgorithmWrapper] mm: invalid number of channels: 2; expected: 3" },
        { "no layout", { &a }, {}, "[MultiMonoAlgorithmWrapper] mm: Missing required parameter: channelLayout" },
        { "a layout of the wrong type", { &a }, wrongType,
          "[MultiMonoAlgorithmWrapper] mm: invalid type: int; "
          "expected: velmora::ReferenceWrapper<velmora::MultiChannelLayout const>" },
        { "the children's own parameters", { &h0, &h1 }, stereoHopping,
          // Each algorithm is added at position 0: h1 lands before h0.
          "[MultiMonoAlgorithmWrapper] mm: [Hopping] h1: Missing required parameter: hopSize; "
          "[MultiMonoAlgorithmWrapper] mm: [Hopping] h0: Missing required parameter: blockSize; "
          "[MultiMonoAlgorithmWrapper] mm: [Hopping] h0: Missing required parameter: hopSize" },
        { "one algorithm per channel of a generic layout", { &a, &b, &c },
          layoutParameters (MultiChannelLayout::getDefault (3)), "" },
    };
    for (const auto& testCase : cases)
    {
        Wrapper wrapper ("mm");
        // setAlgorithms refuses an empty list itself, so that row leaves the wrapper untouched and
        // lets prepare report the missing algorithms.
        if (! testCase.algorithms.empty())
            wrapper.setAlgorithms (testCase.algorithms, false);
        if (testCase.expected.empty())
        {
            wrapper.prepare (testCase.parameters, true);
            // Preparing the wrapper must reach each algorithm in the list, and unprepare must undo
            // it for all of them.
            for (auto* algorithm : testCase.algorithms)
                EXPECT_TRUE (algorithm->isPrepared()) << testCase.what;
            wrapper.unprepare();
            for (auto* algorithm : testCase.algorithms)
                EXPECT_FALSE (algorithm->isPrepared()) << testCase.what;
        }
        else
        {
            EXPECT_EQ (textOf<AE::CannotPrepare> ([&] { wrapper.prepare (testCase.parameters, true); }),
                       wrapperType + "Cannot prepare instance: " + testCase.expected)
                << testCase.what;
        }
    }
}

TEST (MultiMonoAlgorithmWrapper, LatencyIsTheCommonLatencyOfItsAlgorithms)
{
    LatencySpy ten ("ten", 10), otherTen ("otherTen", 10), twenty ("twenty", 20);
    // These spies declare no latency, which counts as 0: two of them together give 0, and one
    // beside a latency of 10 is a mismatch.
    SpyAlgorithm none ("none", nullptr), otherNone ("otherNone", nullptr);

    struct Case
    {
        std::vector<Wrapper::ChannelAlgorithm*> algorithms;
        int expected; // -1: refused
    };
    // The channels leave the wrapper as one block and must line up in time, so differing latencies
    // are refused and not averaged or maximised.
    const Case cases[] = {
        { { &ten, &otherTen }, 10 },
        { { &ten, &ten }, 10 },
        { { &ten, &twenty }, -1 },
        { { &none, &otherNone }, 0 },
        { { &none, &ten }, -1 },
    };
    for (const auto& testCase : cases)
    {
        Wrapper wrapper ("mm");
        wrapper.setAlgorithms (testCase.algorithms, false);
        if (testCase.expected >= 0)
            EXPECT_EQ (wrapper.getLatency(), testCase.expected);
        else
            EXPECT_EQ (textOf<AE::InvalidState> ([&] { (void) wrapper.getLatency(); }),
                       wrapperType + "Instance is in an invalid state: all algorithms must have the same latency");
    }

    // The hoppings are owned by the wrapper. The block and hop sizes carry no child prefix, so
    // they reach both.
    Wrapper hoppings ("hopping");
    hoppings.setAlgorithms ({ new Hopping ("left"), new Hopping ("right") }, true);
    Parameters parameters = layoutParameters (SurroundChannelLayout::Stereo);
    parameters.set ("blockSize", 8);
    parameters.set ("hopSize", 2);
    hoppings.prepare (parameters, true);
    // The latency of a hopping is its block size minus its hop size, 8 - 2 = 6, and both channels
    // agree on it.
    EXPECT_EQ (hoppings.getLatency(), 6);
    // The generic query must find the wrapper's latency too, as other code may know it only as an
    // algorithm.
    EXPECT_EQ (AlgorithmExtensions::getLatencyOf (hoppings), 6);
}

TEST (MultiMonoAlgorithmWrapper, RequirementsCombineTheLayoutWithEveryAlgorithm)
{
    using Range = NumElementsSpecification;
    struct Case
    {
        const char* what;
        std::vector<Range> ranges; // one spy per entry, all four requirements set to it
        const char* expected;      // the combined element range, or null when refused
    };
    // The wrapper accepts only lengths that suit all algorithms, so ranges are intersected: 100 to
    // 300 with 200 and above gives 200 to 300. 4 to 7 and 8 to 16 share no length and are refused.
    const Case cases[] = {
        { "exactly 256 and 128 to 512", { Range (256), Range (128, 512) }, "[256, 256]" },
        { "overlapping ranges", { Range (100, 300), Range (200, std::nullopt) }, "[200, 300]" },
        { "disjoint ranges", { Range (4, 7), Range (8, 16) }, nullptr },
        { "a single algorithm is taken as it is", { Range (4, 7) }, "[4, 7]" },
    };
    // The entries are in the order of the queries below. The last two are equal because both
    // output queries use the same wording.
    const char* conflicts[] = {
        "all algorithms must have compatible maximum input specifications",
        "all algorithms must have compatible input specifications",
        "all algorithms must have compatible output specifications",
        "all algorithms must have compatible output specifications",
    };

    for (const auto& testCase : cases)
    {
        // The spies are declared before the wrapper, so they are destroyed after it and its child
        // pointers stay valid throughout.
        std::vector<std::unique_ptr<SpyAlgorithm>> spies;
        std::vector<Wrapper::ChannelAlgorithm*> algorithms;
        for (const auto& range : testCase.ranges)
        {
            spies.push_back (std::make_unique<SpyAlgorithm> ("spy", nullptr));
            spies.back()->inputRequirement = range;
            spies.back()->outputRequirement = range;
            algorithms.push_back (spies.back().get());
        }
        Wrapper wrapper ("mm");
        wrapper.setAlgorithms (algorithms, false);
        // The layout gets as many channels as there are algorithms, since prepare would refuse
        // another count.
        wrapper.prepare (layoutParameters (MultiChannelLayout::getDefault (static_cast<int> (algorithms.size()))),
                         true);

        const std::function<Specification<Block>()> queries[] = {
            [&] { return wrapper.getMaxInputRequirements(); },
            [&] { return wrapper.getInputRequirements(); },
            [&] { return wrapper.getMaxOutputRequirements(); },
            [&] { return wrapper.getOutputRequirements(); },
        };
        // All four queries are checked against the same range, because each spy states it for
        // input and output alike.
        for (std::size_t q = 0; q < 4; ++q)
        {
            if (testCase.expected != nullptr)
                EXPECT_EQ (queries[q]().elements.toString(), testCase.expected) << testCase.what << ", query " << q;
            else
                EXPECT_EQ (textOf<AE::InvalidState> ([&] { (void) queries[q](); }),
                           wrapperType + "Instance is in an invalid state: " + conflicts[q])
                    << testCase.what << ", query " << q;
        }
    }

    // The layout: a generic one fixes the channel count and pins nothing; a named one is pinned.
    SpyAlgorithm a ("a", nullptr), b ("b", nullptr), c ("c", nullptr), d ("d", nullptr);
    Wrapper quad ("quad");
    quad.setAlgorithms ({ &a, &b, &c, &d }, false);
    // getDefault gives a layout that stands only for a number of channels, so any layout with four
    // channels may be passed in later. The requirement therefore has a fixed count but no layout.
    quad.prepare (layoutParameters (MultiChannelLayout::getDefault (4)), true);
    const auto quadInput = quad.getInputRequirements();
    EXPECT_EQ (quadInput.channels.toString(), "[4, 4]");
    EXPECT_FALSE (quadInput.layout.has_value());

    SpyAlgorithm left ("left", nullptr), right ("right", nullptr);
    Wrapper stereo ("stereo");
    stereo.setAlgorithms ({ &left, &right }, false);
    stereo.prepare (layoutParameters (SurroundChannelLayout::Stereo), true);
    const auto stereoInput = stereo.getInputRequirements();
    ASSERT_TRUE (stereoInput.layout.has_value());
    // The address is compared because the requirement must refer to the very layout given to
    // prepare.
    EXPECT_EQ (&stereoInput.layout->get(), &SurroundChannelLayout::Stereo);

    // With no algorithms there is nothing to combine, so the queries are refused instead of
    // returning an open range or a latency of 0.
    Wrapper empty ("empty");
    const std::string noAlgorithms = wrapperType + "Instance is in an invalid state: no algorithms were set";
    EXPECT_EQ (textOf<AE::InvalidState> ([&] { (void) empty.getInputRequirements(); }), noAlgorithms);
    EXPECT_EQ (textOf<AE::InvalidState> ([&] { (void) empty.getMaxOutputRequirements(); }), noAlgorithms);
    EXPECT_EQ (textOf<AE::InvalidState> ([&] { (void) empty.getLatency(); }), noAlgorithms);
}

// Runs a stereo signal block by block through per-channel hoppings and compares every channel with a
// hopping of its own.
TEST (MultiMonoAlgorithmWrapper, EachChannelGoesThroughItsOwnAlgorithm)
{
    constexpr int blockSize = 16;
    constexpr int hopSize = 4;
    Wrapper wrapper ("hopping");
    wrapper.setAlgorithms ({ new Hopping ("left"), new Hopping ("right") }, true);
    Parameters parameters = layoutParameters (SurroundChannelLayout::Stereo);
    parameters.set ("blockSize", blockSize);
    parameters.set ("hopSize", hopSize);
    wrapper.prepare (parameters, true);

    // The references get the same parameters as the wrapper, including the channel layout, which
    // does not stop a Hopping from being prepared.
    Hopping referenceLeft ("referenceLeft"), referenceRight ("referenceRight");
    referenceLeft.prepare (parameters, true);
    referenceRight.prepare (parameters, true);

    Block input;
    input.allocate (SurroundChannelLayout::Stereo, 64);
    Block output;
    output.allocate (SurroundChannelLayout::Stereo, blockSize);
    Vector<float> expected (blockSize);

    // The fixed seed makes the signal the same on each run, so a failing call number can be
    // reproduced.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    // The start moves by 5 and wraps at 60: call 11 reads frames 55 to 58 and call 12 starts at 0
    // again. 20 hops of 4 frames pass 80 frames through a history of 16, so the history is
    // replaced several times.
    for (int call = 0; call < 20; ++call)
    {
        // Hops are taken from varying places of a larger block, so sections are honoured.
        const auto hop = input.getSection ((call * 5) % (64 - hopSize), hopSize);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < hopSize; ++i)
                hop.getChannelSection (channel).data[i] = sample (random);

        wrapper.process (hop, output);
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& reference = channel == 0 ? referenceLeft : referenceRight;
            // The reference sees the same section exactly once per call. Its history then advances
            // in step with the wrapper's, and the outputs can be compared without a tolerance.
            reference.process (hop.getChannelSection (channel), expected);
            for (int k = 0; k < blockSize; ++k)
                ASSERT_EQ (output.getChannel (channel).data[k], expected.data[k]) << "call " << call << ", channel " << channel;
        }
    }

    // Blocks that do not fit are refused, naming the wrapper or the channel's algorithm.
    Block mono;
    // This block has the right length but the wrong layout, which the wrapper reports once for the
    // whole block.
    mono.allocate (SurroundChannelLayout::Mono, hopSize);
    Block wrongLength;
    // Here the layout fits and the length does not: 5 frames instead of 4. The length is checked
    // by the algorithms, so the same message appears once per channel.
    wrongLength.allocate (SurroundChannelLayout::Stereo, hopSize + 1);
    EXPECT_EQ (textOf<AE::CannotProcess> ([&] { wrapper.process (mono, output); }),
               wrapperType + "Instance cannot process: invalid input buffer: actual channel layout: Mono; "
                             "specified channel layout: Stereo");
    EXPECT_EQ (textOf<AE::CannotProcess> ([&] { wrapper.process (wrongLength, output); }),
               wrapperType + "Instance cannot process: invalid input buffer: actual size: 5; specified size: [4, 4]; "
                             "invalid input buffer: actual size: 5; specified size: [4, 4]");
}

TEST (MultiMonoAlgorithmWrapper, OneAlgorithmForSeveralChannelsKeepsOneHistory)
{
    Hopping shared ("shared");
    Wrapper wrapper ("hopping");
    // Two list entries but one object, so there is one child and one state for both channels.
    wrapper.setAlgorithms ({ &shared, &shared }, false);
    ASSERT_EQ (wrapper.getChildren().size(), 1u);

    Parameters parameters = layoutParameters (SurroundChannelLayout::Stereo);
    parameters.set ("blockSize", 4);
    parameters.set ("hopSize", 2);
    wrapper.prepare (parameters, true);
    // Block size 4 minus hop size 2.
    EXPECT_EQ (wrapper.getLatency(), 2);

    Block input;
    input.allocate (SurroundChannelLayout::Stereo, 2);
    Block output;
    output.allocate (SurroundChannelLayout::Stereo, 4);
    // The hopping serves channel 0 first. Its history is still zero, so the output is 0, 0, 1, 2.
    // It then takes 10, 20 for channel 1 with 1, 2 still in its history and gives 1, 2, 10, 20.
    input.getChannel (0).data[0] = 1;
    input.getChannel (0).data[1] = 2;
    input.getChannel (1).data[0] = 10;
    input.getChannel (1).data[1] = 20;
    wrapper.process (input, output);

    // Copies the four samples into a vector, so that whole channels are compared and printed at
    // once.
    const auto channel = [&] (int c) { return std::vector<float> (output.getChannel (c).data, output.getChannel (c).data + 4); };
    EXPECT_EQ (channel (0), (std::vector<float> { 0, 0, 1, 2 }));
    EXPECT_EQ (channel (1), (std::vector<float> { 1, 2, 10, 20 })) << "channel 1 continues channel 0's history";
}

TEST (MultiMonoAlgorithmWrapper, UnpreparedAlgorithmsAndMissingChannelsAreReported)
{
    SpyAlgorithm left ("left", nullptr), right ("right", nullptr);
    Wrapper wrapper ("mm");
    wrapper.setAlgorithms ({ &left, &right }, false);

    Block stereo;
    stereo.allocate (SurroundChannelLayout::Stereo, 8);
    Block lcr;
    lcr.allocate (SurroundChannelLayout::LCR, 8);

    // Before prepare the wrapper states no layout: the channels' own checks speak.
    EXPECT_EQ (textOf<AE::CannotProcess> ([&] { wrapper.process (stereo, stereo); }),
               wrapperType + "Instance cannot process: was not prepared; was not prepared");
    // The channel count is compared with the number of algorithms even before prepare, because
    // each channel needs an entry in the list. Only then would the channels' own checks follow.
    // The output block is held to the same count.
    EXPECT_EQ (textOf<AE::CannotProcess> ([&] { wrapper.process (lcr, stereo); }),
               wrapperType + "Instance cannot process: invalid number of channels: 3; expected: 2");
    EXPECT_EQ (textOf<AE::CannotProcess> ([&] { wrapper.process (stereo, lcr); }),
               wrapperType + "Instance cannot process: invalid number of channels: 3; expected: 2");

    // A process parameter reaches the first child that accepts it, and no other. Each algorithm was added
    // at position 0, so the right one comes first.
    left.acceptedProcessParameter = "gain";
    // Both spies accept the same name, so the order of the children alone decides which one
    // receives the value.
    right.acceptedProcessParameter = "gain";
    wrapper.prepare (layoutParameters (SurroundChannelLayout::Stereo), true);
    ASSERT_EQ (wrapper.getChildren().front(), &right);
    // The call is valid as soon as one child takes the parameter. The left spy would take it too,
    // but the search has already stopped at the right one.
    EXPECT_TRUE (wrapper.setProcessParameter ("gain", any (3)).isValid());
    EXPECT_TRUE (right.lastProcessParameter.has_value());
    EXPECT_FALSE (left.lastProcessParameter.has_value());
}

// A per-channel spectrum stage: bin k of the output holds input sample k as its real part.
class SpectrumSpy : public Algorithm<Vector<float>, ComplexVector>
{
public:
    SpectrumSpy() : Algorithm ("SpectrumSpy", "") {}

protected:
    void processImpl (const Vector<float>& input, ComplexVector& output) override
    {
        // The imaginary part holds the negated sample, so the way back can tell whether both parts
        // arrived. The loop stops at the shorter of the two buffers.
        for (int k = 0; k < output.size() && k < input.size; ++k)
        {
            *output.getElementPointers (k).re = input.data[k];
            *output.getElementPointers (k).im = -input.data[k];
        }
    }
};

// Reverses SpectrumSpy up to a factor of 2: it subtracts the imaginary from the real part, and x -
// (-x) = 2x. If the imaginary part were lost on the way, only x would come out.
class InverseSpy : public Algorithm<ComplexVector, Vector<float>>
{
public:
    InverseSpy() : Algorithm ("InverseSpy", "") {}

protected:
    void processImpl (const ComplexVector& input, Vector<float>& output) override
    {
        for (int k = 0; k < output.size && k < input.size(); ++k)
            output.data[k] = *input.getElementPointers (k).re - *input.getElementPointers (k).im;
    }
};

TEST (MultiMonoAlgorithmWrapper, SpectrumInstancesRunWithoutAllocating)
{
    MultiMonoAlgorithmWrapper<Vector<float>, ComplexVector> forward ("FFT");
    MultiMonoAlgorithmWrapper<ComplexVector, Vector<float>> inverse ("IFFT");
    forward.setAlgorithms ({ new SpectrumSpy(), new SpectrumSpy() }, true);
    inverse.setAlgorithms ({ new InverseSpy(), new InverseSpy() }, true);
    // Both wrappers are prepared and all buffers allocated ahead of the guarded part, so that only
    // process is measured.
    forward.prepare (layoutParameters (SurroundChannelLayout::Stereo), true);
    inverse.prepare (layoutParameters (SurroundChannelLayout::Stereo), true);

    Block signal;
    signal.allocate (SurroundChannelLayout::Stereo, 8);
    MultiChannel<ComplexVector> spectrum;
    // This block is the output of the forward wrapper and the input of the inverse one, so its
    // layout and length must suit both.
    spectrum.allocate (SurroundChannelLayout::Stereo, 8);
    Block result;
    result.allocate (SurroundChannelLayout::Stereo, 8);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            signal.getChannel (c).data[i] = static_cast<float> (10 * c + i);

    EXPECT_NO_ALLOCATION ({
        for (int call = 0; call < 10; ++call)
        {
            forward.process (signal, spectrum);
            inverse.process (spectrum, result);
        }
    });
    // The factor 2 comes from the pair of spies: channel 1, frame 3 holds 13 and must come back as
    // 26. Values that differ by channel also reveal swapped channels.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (result.getChannel (c).data[i], 2.0f * static_cast<float> (10 * c + i));
}

TEST (MultiMonoAlgorithmWrapper, ProcessingAllocatesNothing)
{
    Wrapper wrapper ("hopping");
    wrapper.setAlgorithms ({ new Hopping ("left"), new Hopping ("right") }, true);
    Parameters parameters = layoutParameters (SurroundChannelLayout::Stereo);
    parameters.set ("blockSize", 2048);
    parameters.set ("hopSize", 1024);
    wrapper.prepare (parameters, true);

    Block input;
    // The input has the length of a hop and the output that of a block, as the hoppings require.
    // Other lengths would be refused with an exception.
    input.allocate (SurroundChannelLayout::Stereo, 1024);
    Block output;
    output.allocate (SurroundChannelLayout::Stereo, 2048);
    // Resetting and asking for the latency are measured along with processing, as they too must be
    // usable between audio blocks.
    EXPECT_NO_ALLOCATION ({
        for (int call = 0; call < 32; ++call)
            wrapper.process (input, output);
        wrapper.resetRecursive();
        (void) wrapper.getLatency();
    });
}

TEST (MultiMonoAlgorithmWrapper, EveryInstanceDeclaresItsOwnLayoutParameter)
{
    // The declaration is a static member of the class template, so each combination of channel
    // types has an object of its own. They are gathered here through their common base.
    const ParameterBase* declarations[] = {
        &MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>>::channelLayoutParameter,
        &MultiMonoAlgorithmWrapper<Vector<float>, ComplexVector>::channelLayoutParameter,
        &MultiMonoAlgorithmWrapper<ComplexVector, Vector<float>>::channelLayoutParameter,
    };
    for (const auto* declaration : declarations)
    {
        EXPECT_EQ (declaration->getName(), "channelLayout");
        EXPECT_EQ (declaration->getType(), typeid (LayoutRef));
        EXPECT_TRUE (declaration->isRequired());
        EXPECT_EQ (declaration->getConditionDescription(), "");
    }
    // Equal contents are not enough: the three addresses must differ in pairs, or two instances
    // would share one declaration.
    EXPECT_NE (declarations[0], declarations[1]);
    EXPECT_NE (declarations[1], declarations[2]);
    EXPECT_NE (declarations[0], declarations[2]);

    const Wrapper wrapper ("hopping");
    ASSERT_EQ (wrapper.getPrepareParameterInfos().size(), 1u);
    // A wrapper with no algorithms already lists the channel layout as its only prepare parameter,
    // and the entry refers to the static declaration itself, not to a copy.
    EXPECT_EQ (&wrapper.getPrepareParameterInfos()[0].getParameter(), declarations[0]);
    // The description uses the type name without its template arguments, the same form that opens
    // the problem texts in the prepare test.
    EXPECT_EQ (AlgorithmUtils::getDescription (wrapper), "[MultiMonoAlgorithmWrapper] hopping");
}
} // namespace
