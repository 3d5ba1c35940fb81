/*
 * Checks how algorithms linked into a parent-child tree are prepared, processed, reset and
 * released together, and how parameters and aux outputs travel between them. Spy algorithms write
 * their calls to a shared log and can be told to fail, accept or reject, so the tests compare
 * whole call sequences and exact messages. A typical test builds a tree, steers single spies
 * through their public fields, prepares the root and then inspects the log or the spies.
 * Processing, process parameters and aux output queries need a prepared algorithm, and the
 * refusals given before that are pinned too.
 */
#include "ExceptionText.h"
#include "AllocationGuard.h"
#include "SpyAlgorithms.h"

#include "dsp/framework/AlgorithmUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
namespace AE = velmora::AlgorithmExceptions;

using velmora::test::textOf;

// The key is bare, not scoped to a type or an instance, so the same value reaches each spy of the
// tree.
Parameters withGain (int gain)
{
    Parameters parameters;
    parameters.set ("gain", gain);
    return parameters;
}

// root -> { a -> { a1 }, b }
struct SpyTree
{
    // The spies receive the address of log, and parent and child refer to each other by address,
    // so a SpyTree has to stay where it was constructed. Without logging they get a null log
    // pointer.
    explicit SpyTree (bool logging = true)
        : root ("root", logging ? &log : nullptr),
          a ("a", logging ? &log : nullptr),
          a1 ("a1", logging ? &log : nullptr),
          b ("b", logging ? &log : nullptr)
    {
        // Sibling order matters: a is added before b, and the expected logs and the parameter
        // search follow that order. a1 may join a after a is already in the tree.
        root.addChild (a);
        root.addChild (b);
        a.addChild (a1);
    }

    [[nodiscard]] std::vector<const SpyAlgorithm*> all() const { return { &root, &a, &a1, &b }; }

    // Declared ahead of the spies, so it is constructed before and destroyed after the objects
    // that point to it.
    SpyLog log;
    SpyAlgorithm root;
    SpyAlgorithm a;
    SpyAlgorithm a1;
    SpyAlgorithm b;
};

TEST (AlgorithmProtocol, PrepareResetAndUnprepareWalkTheTreeInOrder)
{
    struct Case
    {
        const char* what;
        std::function<void (SpyTree&)> run;
        SpyLog expected;
    };
    const Case cases[] = {
        { "prepare without reset: children first, in order, no reset",
          [] (SpyTree& t) { t.root.prepare ({}, false); },
          { "a1.onPrepare", "a.onPrepare", "b.onPrepare", "root.onPrepare" } },
        { "prepare with reset: then the resets, deepest first, the root last",
          [] (SpyTree& t) { t.root.prepare ({}, true); },
          { "a1.onPrepare", "a.onPrepare", "b.onPrepare", "root.onPrepare", "a1.reset", "a.reset", "b.reset",
            "root.reset" } },
        { "resetRecursive of a prepared tree",
          [] (SpyTree& t)
          {
              // The entries written by prepare are cleared, leaving just the step under test in
              // the log.
              t.root.prepare ({}, false);
              t.log.clear();
              t.root.resetRecursive();
          },
          { "a1.reset", "a.reset", "b.reset", "root.reset" } },
        { "unprepare: children in order, each releasing after its own children",
          [] (SpyTree& t)
          {
              t.root.prepare ({}, false);
              t.log.clear();
              t.root.unprepare();
              t.root.unprepare(); // a second one does nothing
              t.root.resetRecursive(); // nor does a reset of an unprepared tree
          },
          { "a1.releaseResources", "a.releaseResources", "b.releaseResources", "root.releaseResources" } },
        { "the base reset releases and prepares again with the stored set",
          [] (SpyTree& t)
          {
              // Only a1 takes the base path. Its release and second onPrepare therefore appear
              // between its own reset and that of a, which shows that one algorithm finishes its
              // reset before the walk goes on.
              t.a1.useBaseReset = true;
              t.root.prepare ({}, false);
              t.log.clear();
              t.root.resetRecursive();
          },
          { "a1.reset(base)", "a1.releaseResources", "a1.onPrepare", "a.reset", "b.reset", "root.reset" } },
    };

    for (const auto& c : cases)
    {
        // A fresh tree for each case, because a prepared tree refuses a second prepare and the log
        // would carry over.
        SpyTree tree;
        c.run (tree);
        EXPECT_EQ (tree.log, c.expected) << c.what;
    }

    SpyTree tree;
    // The parameter set given to the root is stored by every spy, including the grandchild, even
    // though none of them declares "gain" as required here.
    tree.root.prepare (withGain (2), true);
    for (const auto* spy : tree.all())
    {
        EXPECT_TRUE (spy->isPrepared()) << spy->getInstanceName();
        EXPECT_EQ (any_cast<int> (spy->getPrepareParameters().find ("gain")->second), 2);
    }
    tree.root.unprepare();
    for (const auto* spy : tree.all())
    {
        EXPECT_FALSE (spy->isPrepared()) << spy->getInstanceName();
        // Unprepare also drops the stored set, so nothing of the earlier preparation is left to
        // read.
        EXPECT_TRUE (spy->getPrepareParameters().empty());
    }
}

TEST (AlgorithmProtocol, PrepareChecksTheWholeTreeAndNamesEveryAlgorithm)
{
    SpyLog log;
    // The third argument makes the spy declare its parameters, "gain" being required; the spy
    // named "plain" below leaves it out and accepts an empty set.
    SpyAlgorithm root ("root", &log, true);
    SpyAlgorithm child ("child", &log, true);
    SpyAlgorithm grandchild ("grandchild", &log, true);
    root.addChild (child);
    child.addChild (grandchild);

    // A message gains one description for each level it passes on its way up: the grandchild's
    // text carries its own, the child's and the root's. The check does not stop at the first
    // failure but collects the whole tree.
    const std::string gainMissing =
        "[Spy] root: Missing required parameter: gain; "
        "[Spy] root: [Spy] child: Missing required parameter: gain; "
        "[Spy] root: [Spy] child: [Spy] grandchild: Missing required parameter: gain";
    EXPECT_EQ (root.checkPrepareParameters ({}).getMessage(), gainMissing);
    // prepare runs the same check first and wraps the joined text in its exception, so callers see
    // the very messages checkPrepareParameters returns.
    EXPECT_EQ (textOf<AE::CannotPrepare> ([&] { root.prepare ({}, true); }),
               "[SpyAlgorithm] Cannot prepare instance: " + gainMissing);
    EXPECT_TRUE (log.empty()) << "nothing is prepared when the check fails";

    // One failure per level. The root reads the bare gain of 0, which violates > 0. The child
    // prefers its own key, whose float is rejected rather than converted to int. The grandchild
    // has no gain of its own and falls back to the bare 0, while its offset of 3 passes without a
    // message.
    Parameters wrong;
    wrong.set ("gain", 0);
    wrong.set ("child::gain", 2.0f);
    wrong.set ("grandchild::offset", 3);
    EXPECT_EQ (root.checkPrepareParameters (wrong).getMessage(),
               "[Spy] root: value: 0; violated condition: > 0; "
               "[Spy] root: [Spy] child: invalid type: float; expected: int; "
               "[Spy] root: [Spy] child: [Spy] grandchild: value: 0; violated condition: > 0");

    // Instance-scoped keys win over type-scoped ones, which win over bare keys.
    Parameters scoped;
    // The root has no instance key, so the type-scoped 3 beats the bare 4, and the child reads its
    // own 2. The grandchild reads 3, not 2: an instance key applies to the algorithm it names and
    // is not inherited by that algorithm's children.
    scoped.set ("gain", 4);
    scoped.set ("Spy::gain", 3);
    scoped.set ("child::gain", 2);
    scoped.set ("grandchild::offset", 7);
    root.prepare (scoped, false);
    EXPECT_EQ (root.gainRead, 3);
    EXPECT_EQ (child.gainRead, 2);
    EXPECT_EQ (grandchild.gainRead, 3);
    EXPECT_EQ (grandchild.offsetRead, 7);
    EXPECT_EQ (root.offsetRead, 0) << "the optional parameter's default";

    // A second prepare is refused, and the message is not prefixed.
    EXPECT_EQ (root.checkPrepareParameters (scoped).getMessage(), "was already prepared");
    EXPECT_EQ (textOf<AE::CannotPrepare> ([&] { root.prepare (scoped, false); }),
               "[SpyAlgorithm] Cannot prepare instance: was already prepared");

    // An algorithm that declares nothing accepts an empty set.
    SpyAlgorithm plain ("plain", nullptr);
    EXPECT_TRUE (plain.checkPrepareParameters ({}).isValid());
}

TEST (AlgorithmProtocol, ExceptionsDuringTheCheckBecomeItsOnlyMessage)
{
    SpyAlgorithm root ("root", nullptr, true);
    SpyAlgorithm child ("child", nullptr);
    root.addChild (child);

    // The child's own check turns its exception into its only message, without its own prefix; the root
    // prefixes it as any other.
    child.failInValidation = SpyAlgorithm::Failure::standardException;
    // getMessages keeps the entries apart, where getMessage joins them with "; ". The root's own
    // failure comes first, then the child's, so the child's exception did not cost the root its
    // earlier message.
    EXPECT_EQ (root.checkPrepareParameters ({}).getMessages(),
               (std::vector<std::string> { "[Spy] root: Missing required parameter: gain", "[Spy] root: validator broke" }));

    // An exception escaping the root's own collection drops what was collected so far.
    child.failInValidation = SpyAlgorithm::Failure::none;
    root.failInChildValidation = SpyAlgorithm::Failure::standardException;
    EXPECT_EQ (root.checkPrepareParameters ({}).getMessages(), std::vector<std::string> { "validator broke" });

    // This exception offers no text to take over, so a fixed wording stands in for it; prepare
    // still reports it as CannotPrepare.
    root.failInChildValidation = SpyAlgorithm::Failure::otherException;
    EXPECT_EQ (root.checkPrepareParameters ({}).getMessages(), std::vector<std::string> { "unknown exception" });
    EXPECT_EQ (textOf<AE::CannotPrepare> ([&] { root.prepare ({}, false); }),
               "[SpyAlgorithm] Cannot prepare instance: unknown exception");
}

// A failing onPrepare must not leave part of the tree prepared. In the expected log the root
// releases its resources although its own onPrepare never ran, so releaseResources has to cope
// with resources that were never set up.
TEST (AlgorithmProtocol, FailedPrepareLeavesTheWholeTreeUnprepared)
{
    SpyTree tree;
    // b is the second child, so the branch of a and a1 is already prepared when the failure
    // strikes and the root is not yet.
    tree.b.throwInOnPrepare = true;

    // The exception from onPrepare reaches the caller with its own text, unlike a failed check,
    // which is turned into CannotPrepare.
    EXPECT_EQ (textOf<std::runtime_error> ([&] { tree.root.prepare ({}, true); }), "prepare failed");
    for (const auto* spy : tree.all())
        EXPECT_FALSE (spy->isPrepared()) << spy->getInstanceName();
    // b releases what its failed onPrepare left; then the root unprepares the children prepared before b.
    EXPECT_EQ (tree.log, (SpyLog { "a1.onPrepare", "a.onPrepare", "b.onPrepare", "b.releaseResources",
                                   "a1.releaseResources", "a.releaseResources", "root.releaseResources" }));

    // After the rollback the same tree can be prepared again without being rebuilt.
    tree.b.throwInOnPrepare = false;
    tree.root.prepare ({}, true);
    for (const auto* spy : tree.all())
        EXPECT_TRUE (spy->isPrepared()) << spy->getInstanceName();

    // The root's own onPrepare failing rolls its children back as well.
    tree.root.unprepare();
    tree.root.throwInOnPrepare = true;
    EXPECT_THROW (tree.root.prepare ({}, false), std::runtime_error);
    for (const auto* spy : tree.all())
        EXPECT_FALSE (spy->isPrepared()) << spy->getInstanceName();
}

TEST (AlgorithmProtocol, ProcessChecksItsBlocks)
{
    SpyAlgorithm spy ("spy", nullptr);
    // A single number means an exact size, printed as [4, 4]; two numbers are an inclusive range,
    // printed as [2, 8].
    spy.inputRequirement = NumElementsSpecification (4);
    spy.outputRequirement = NumElementsSpecification (2, 8);

    Vector<float> four (4);
    Vector<float> three (3);
    Vector<float> nine (9);

    // Both blocks have acceptable sizes, 4 for the input and 4 within [2, 8] for the output, so
    // the missing preparation is the sole reason for the refusal.
    EXPECT_EQ (textOf<AE::CannotProcess> ([&] { spy.process (four, four); }),
               "[SpyAlgorithm] Instance cannot process: was not prepared");

    spy.prepare ({}, true);
    struct Case
    {
        const Vector<float>* input;
        Vector<float>* output;
        const char* expected;
    };
    // The last case breaks both requirements and expects both messages: the output is checked even
    // when the input has already failed.
    const Case cases[] = {
        { &three, &four, "[SpyAlgorithm] Instance cannot process: invalid input: actual size: 3; specified size: [4, 4]" },
        { &four, &nine, "[SpyAlgorithm] Instance cannot process: invalid output: actual size: 9; specified size: [2, 8]" },
        { &three, &nine,
          "[SpyAlgorithm] Instance cannot process: invalid input: actual size: 3; specified size: [4, 4]; "
          "invalid output: actual size: 9; specified size: [2, 8]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textOf<AE::CannotProcess> ([&] { spy.process (*c.input, *c.output); }), c.expected);

    EXPECT_EQ (spy.processCount, 0) << "refused blocks never reach processImpl";
    EXPECT_FALSE (spy.wasProcessCalled());

    // The vector of 3 that was refused as input is a valid output, since 3 lies within [2, 8].
    spy.process (four, three);
    EXPECT_EQ (spy.processCount, 1);
    EXPECT_TRUE (spy.wasProcessCalled());
}

TEST (AlgorithmProtocol, ProcessParametersReachTheFirstAcceptorInPreOrder)
{
    const std::string selection = "selection";
    struct Case
    {
        const char* what;
        std::function<void (SpyTree&)> steer;
        bool accepted;
        const char* receiver; // null: nobody
        std::vector<std::string> messages;
    };
    // The search visits root, a, a1, b. Each case sets up who would accept and names the single
    // spy that should end up with the value, or none.
    const Case cases[] = {
        { "a grandchild comes before a later sibling",
          [&] (SpyTree& t)
          {
              t.a1.acceptedProcessParameter = selection;
              t.b.acceptedProcessParameter = selection;
          },
          true, "a1", {} },
        { "the root itself keeps what it accepts",
          [&] (SpyTree& t)
          {
              t.root.acceptedProcessParameter = selection;
              t.a1.acceptedProcessParameter = selection;
          },
          true, "root", {} },
        { "a child without the forwarding option is not asked",
          [&] (SpyTree& t)
          {
              // a is put back with aux output forwarding alone. Position 0 places it in front of b
              // again; behind b, the value would go to b by order alone and the case would not
              // show that a is skipped.
              t.root.removeChild (t.a);
              t.root.addChild (t.a, AlgorithmBase::ChildOptions::none.setForwardAuxOutputs(), 0);
              t.a1.acceptedProcessParameter = selection;
              t.b.acceptedProcessParameter = selection;
          },
          true, "b", {} },
        { "nobody accepts: a failed result without the children's messages",
          [&] (SpyTree& t)
          {
              // Both children reject with a message, yet the root's result has none. A failed
              // result can thus be without text, so callers have to test isValid rather than look
              // for messages.
              t.a.rejectWithMessage = true;
              t.b.rejectWithMessage = true;
          },
          false, nullptr, {} },
        { "an algorithm that stops forwarding answers alone, with its own message",
          [&] (SpyTree& t)
          {
              // b would accept the value, but the root no longer asks its children and its own
              // rejection message is kept.
              t.root.forwardProcessParameters = false;
              t.root.rejectWithMessage = true;
              t.b.acceptedProcessParameter = selection;
          },
          false, nullptr, { "not mine" } },
    };

    for (const auto& c : cases)
    {
        SpyTree tree;
        // The tree's shape and options are settled before it is prepared.
        c.steer (tree);
        tree.root.prepare ({}, true);

        const auto result = tree.root.setProcessParameter (selection, any (SpySelection { 100.0f, 2000.0f, -0.5f, 0.5f }));
        EXPECT_EQ (result.isValid(), c.accepted) << c.what;
        EXPECT_EQ (result.getMessages(), c.messages) << c.what;
        for (const auto* spy : tree.all())
        {
            // The null test comes first because comparing a string with a null character pointer
            // is undefined. Looking at all four spies proves that nobody besides the receiver kept
            // the value.
            const bool isReceiver = c.receiver != nullptr && spy->getInstanceName() == c.receiver;
            EXPECT_EQ (spy->lastProcessParameter.has_value(), isReceiver) << c.what << ": " << spy->getInstanceName();
        }
    }

    SpyAlgorithm unprepared ("unprepared", nullptr);
    EXPECT_EQ (unprepared.setProcessParameter (selection, any (true)).getMessage(), "is not prepared");
}

TEST (AlgorithmProtocol, AuxOutputsFollowTheForwardingChildrenAndTheAskedAlgorithmsState)
{
    SpyTree tree;
    tree.a1.declarePoints();
    // The requested type is the exact pointer type, const included; further down, the same pointer
    // without const is refused as unsupported.
    const auto& pointsType = typeid (const std::vector<int>*);

    // A valid result has an empty message, so comparing with "" below means that the output is
    // available.
    const auto check = [&] (const std::type_info& type, const std::string& name = "points")
    { return tree.root.checkAuxOutputRecursive (name, type).getMessage(); };

    EXPECT_EQ (check (pointsType), "was not prepared");
    tree.root.prepare ({}, true);
    EXPECT_EQ (check (pointsType), "process() was not called yet");

    Vector<float> block (4);
    // Processing a1 directly gives the owner its state, but the root, which is the one being
    // asked, has not processed yet.
    tree.a1.process (block, block);
    EXPECT_EQ (check (pointsType), "process() was not called yet") << "the flags of the algorithm asked count";
    tree.root.process (block, block);
    EXPECT_EQ (check (pointsType), "");
    EXPECT_TRUE (tree.root.checkAuxOutputRecursive ("points", pointsType).isValid());
    tree.root.resetRecursive();
    EXPECT_EQ (check (pointsType), "") << "a reset keeps the processed state";

    EXPECT_EQ (check (typeid (std::vector<int>*)), "requested aux output is not supported");
    EXPECT_EQ (check (pointsType, "peaks"), "requested aux output is not supported");

    bool found = false;
    // This overload takes the type by pointer and reports through found whether an output matched,
    // separately from whether it can be delivered.
    EXPECT_FALSE (tree.root.checkAuxOutputRecursive ("points", nullptr, found).isValid());
    EXPECT_FALSE (found) << "an unknown type matches nothing";
    EXPECT_TRUE (tree.root.checkAuxOutputRecursive ("points", &pointsType, found).isValid());
    EXPECT_TRUE (found);

    // The value is the address of a1's own vector, not a copy of its contents, so the reader looks
    // straight into the owning algorithm's storage.
    const auto value = tree.root.computeAuxOutputRecursive ("points");
    EXPECT_EQ (any_cast<const std::vector<int>*> (value), &tree.a1.points);
    // An unknown name gives an empty value here instead of an exception.
    EXPECT_FALSE (tree.root.computeAuxOutputRecursive ("peaks").has_value());

    const auto infos = tree.root.getAuxOutputInfos();
    ASSERT_EQ (infos.size(), 1u);
    EXPECT_EQ (infos[0].getName(), "points");
    EXPECT_EQ (infos[0].getOwner(), &tree.a1);

    tree.root.unprepare();
    EXPECT_EQ (check (pointsType), "was not prepared");

    // A child that does not forward its aux outputs hides them.
    tree.root.removeChild (tree.a);
    tree.root.addChild (tree.a, AlgorithmBase::ChildOptions::none.setForwardProcessParameters());
    tree.root.prepare ({}, false);
    // Without this call the answer would be that process() was not called yet, which would mask
    // the one under test.
    tree.root.process (block, block);
    EXPECT_EQ (check (pointsType), "requested aux output is not supported");
    EXPECT_TRUE (tree.root.getAuxOutputInfos().empty());
    EXPECT_FALSE (tree.root.computeAuxOutputRecursive ("points").has_value());
}

TEST (AlgorithmProtocol, ChildrenAreInsertedWhereThePositionSays)
{
    SpyAlgorithm parent ("parent", nullptr);
    SpyAlgorithm a ("a", nullptr), b ("b", nullptr), c ("c", nullptr), d ("d", nullptr), e ("e", nullptr);
    // Joins the one-letter instance names, so a short string shows the child order.
    const auto names = [&]
    {
        std::string text;
        for (const auto* child : parent.getChildren())
            text += child->getInstanceName();
        return text;
    };

    parent.addChild (a, AlgorithmBase::ChildOptions::all, 0);
    EXPECT_EQ (names(), "a");
    parent.addChild (b, AlgorithmBase::ChildOptions::all, 0); // max (0, 0)
    EXPECT_EQ (names(), "ba");
    // Position 0 does not mean the front of the list once there are two children: with b and a
    // present, c goes to index 1, just before the last child.
    parent.addChild (c, AlgorithmBase::ChildOptions::all, 0); // max (0, 1)
    EXPECT_EQ (names(), "bca");
    // A negative position appends, as does one past the end.
    parent.addChild (d, AlgorithmBase::ChildOptions::all, -1);
    EXPECT_EQ (names(), "bcad");
    parent.addChild (e, AlgorithmBase::ChildOptions::all, 99);
    EXPECT_EQ (names(), "bcade") << "past the end appends";
    EXPECT_EQ (a.getParent(), &parent);

    // Without a position the child is appended. Options are kept per child, not per list entry, so
    // both entries of a now share the restrictive set.
    parent.addChild (a, AlgorithmBase::ChildOptions::none);
    EXPECT_EQ (names(), "bcadea") << "a child added twice is listed twice";
    ASSERT_NE (parent.getChildOptions (a), nullptr);
    EXPECT_FALSE (parent.getChildOptions (a)->forwardAuxOutputs) << "the later options replace the earlier";

    parent.removeChild (a);
    EXPECT_EQ (names(), "bcdea") << "the first occurrence goes";
    // The options vanish with the first removal even though a is still listed once.
    EXPECT_EQ (parent.getChildOptions (a), nullptr);
    EXPECT_EQ (a.getParent(), &parent) << "the parent is left as it is";

    SpyAlgorithm stranger ("x", nullptr);
    // Removing an algorithm that is not a child changes nothing and raises no error.
    parent.removeChild (stranger);
    EXPECT_EQ (names(), "bcdea");

    EXPECT_EQ (textOf<AE::InvalidArgument> ([&] { parent.addChild (nullptr); }),
               "[SpyAlgorithm] Invalid argument(s) given: child must not be null");

    // Value initialisation must leave every option off, so a child added with it exposes and
    // forwards nothing until options are set.
    const AlgorithmBase::ChildOptions valueInitialised {};
    EXPECT_FALSE (valueInitialised.exposePrepareParameters || valueInitialised.forwardProcessParameters ||
                  valueInitialised.forwardAuxOutputs);
    const auto all = AlgorithmBase::ChildOptions::all;
    EXPECT_TRUE (all.exposePrepareParameters && all.forwardProcessParameters && all.forwardAuxOutputs);
}

TEST (AlgorithmProtocol, DescriptionsAndLatency)
{
    SpyAlgorithm named ("left", nullptr);
    EXPECT_EQ (AlgorithmUtils::getDescription (named), "[Spy] left");

    // An empty name is replaced by a generated one that differs between instances, so descriptions
    // stay distinguishable.
    SpyAlgorithm unnamed ("", nullptr);
    SpyAlgorithm otherUnnamed ("", nullptr);
    EXPECT_FALSE (unnamed.getInstanceName().empty());
    EXPECT_NE (unnamed.getInstanceName(), otherUnnamed.getInstanceName());
    EXPECT_EQ (AlgorithmUtils::getDescription (unnamed), "[Spy] " + unnamed.getInstanceName());

    const LatencySpy delayed ("delayed", 10);
    EXPECT_EQ (AlgorithmExtensions::getLatencyOf (delayed), 10);
    // An algorithm that declares no latency counts as 0.
    EXPECT_EQ (AlgorithmExtensions::getLatencyOf (named), 0);
}

TEST (AlgorithmProtocol, AudioThreadCallsAllocateNothing)
{
    SpyTree tree (false); // the spies' log would allocate
    tree.a1.declarePoints();
    tree.a1.acceptedProcessParameter = "selection";
    tree.b.acceptedProcessParameter = "selectionShouldBeInverted";
    tree.root.prepare ({}, true);

    // The keys are built before the measured section. Passing literals inside the loop could
    // construct a temporary string per call, and a name as long as the second may need the heap.
    const std::string selectionKey = "selection";
    const std::string invertKey = "selectionShouldBeInverted";
    const std::string pointsKey = "points";
    const auto& pointsType = typeid (const std::vector<int>*);
    Vector<float> input (512);
    Vector<float> output (512);

    int blocksWithPoints = 0;
    // What the focus processor does on the audio thread for every block.
    const auto runBlocks = [&]
    {
        // Runs block 0 to 19, so the last selection ends at 100 * 19 = 1900 and the last invert
        // flag is 19 % 2 == 0, which is false. The final checks expect these two values.
        for (int block = 0; block < 20; ++block)
        {
            const SpySelection selection { 0.0f, 100.0f * static_cast<float> (block), -1.0f, 1.0f };
            (void) tree.root.setProcessParameter (selectionKey, any (selection));
            (void) tree.root.setProcessParameter (invertKey, any (block % 2 == 0));
            tree.root.process (input, output);
            // The output is queried after process and only computed when the check succeeds. Each
            // non-null pointer adds 1, which gives 20 in total.
            if (tree.root.checkAuxOutputRecursive (pointsKey, pointsType).isValid())
                blocksWithPoints +=
                    any_cast<const std::vector<int>*> (tree.root.computeAuxOutputRecursive (pointsKey)) != nullptr;
        }
        // The reset is part of the measured section too, so resetting the whole tree must also do
        // without allocations.
        tree.root.resetRecursive();
    };
    EXPECT_NO_ALLOCATION (runBlocks());
    EXPECT_EQ (blocksWithPoints, 20);
    EXPECT_EQ (any_cast<SpySelection> (tree.a1.lastProcessParameter).frequencyEnd, 1900.0f);
    EXPECT_FALSE (any_cast<bool> (tree.b.lastProcessParameter));
}
} // namespace
