// The message-thread cost of a beat-grid correction on a song at 200 bpm (by default 10 minutes: 2000
// beats, 500 chords, 40 sections; chords and sections scale with the beat count) whose stored analysis state has the size of a real one (the stored state of the
// 62 s test song, each binary property repeated ten times): per downbeat shift, the request (which copies
// the stored state), the completion (which applies beats, sections, chords and the stored state as one
// undo step) and its Undo, each until the grids the metronome and the views read have been read
// again. The re-analysis entry itself is a stand-in that returns a shifted grid at once, so only the
// controller's own work is timed.
//
// Peer: a bare juce::ValueTree with the same children and a juce::UndoManager doing what the completion
// of a downbeat shift does to the tree: every beat and section child removed and the same number
// appended again, one by one, and the stored state's node swapped for another of its size, in one
// transaction (the chords, which a downbeat shift leaves alone, are there but untouched); then that
// transaction undone, the peer of the completion's Undo.
//
// A timed step ends as soon as the messages it needs have been handled, not at the message loop's
// next millisecond. Every timed step starts on a settled heap: the allocator's deferred merging of
// the blocks freed before it (the peer's whole tree and history go at the end of each operation) is
// done outside the timings, so neither side pays for the other's frees.
//
//   reanalysis_apply_bench [BEATS [OPERATIONS]]     (defaults 2000 and 10)
//
// Prints one line per operation (copy, completion, undo in ms, the peer's change and undo), then
// "ratio R undo ratio U slowest S ms": R = median completion / median peer, U = median undo / median
// peer undo, S = the slowest single step; last one line per goal, "goal <name> <measured> <limit>
// <met|missed>": each ratio at most 1. A step that does not end within a minute ends the bench with 1.

#include "controllers/ControllerEngine.h"
#include "controllers/EditController.h"
#include "model/Model.h"
#include "processors/BeatsSectionsAndChordsIdentifiers.h"

#include "BenchTiming.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace velmora::Lirado;
using Clock = std::chrono::steady_clock;
using lirado::bench::median;
using lirado::bench::millisecondsSince;
using RT = juce::RelativeTime;
namespace MTh = velmora::MusicTheory;

int numBeats = 2000;
int numChords = 500;
int numSections = 40;
constexpr double beatSeconds = 0.3;

class BenchHost : public ControllerHost
{
public:
    ~BenchHost() override
    {
        pool.removeAllJobs (true, 60000);
        controllers.clear();
    }

    Model::Model& getModel() override { return model; }
    juce::ThreadPool& getThreadPool() override { return pool; }
    juce::OwnedArray<ControllerBase>& getControllers() override { return controllers; }
    juce::AudioFormatManager& getAudioFormatManager() override { return formats; }
    juce::AudioFormatManager& getReaderFormatManager() override { return formats; }
    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    juce::Component& getMainWindowComponent() override { return window; }
    juce::ApplicationCommandManager& getCommandManager() override { return commands; }
    void showMessage (const juce::String&, const juce::String&, const juce::String&) override {}
    void showQuestion (const juce::String&, const juce::String&, velmora::Function<void (bool)>, const juce::String&, const juce::String&) override {}
    void showWarning (const juce::String&, const juce::String&) override {}
    void showWarningQuestion (const juce::String&, const juce::String&, velmora::Function<void (bool)>, const juce::String&,
                              const juce::String&) override {}
    void showErrorMessage (const juce::String& message) override { std::fprintf (stderr, "error: %s\n", message.toRawUTF8()); }
    juce::UndoManager& getUndoManager() override { return undo; }
    ControllerEngine& getControllerEngine() override { return engine; }

    struct SilentEngine : ControllerEngine
    {
        void setPosition (RT) override {}
        juce::AudioDeviceManager& getDeviceManager() override { return devices; }
        juce::AudioDeviceManager devices;
    };

    juce::UndoManager undo;
    Model::Model model { &undo };
    juce::ThreadPool pool { 1 };
    juce::OwnedArray<ControllerBase> controllers;
    juce::AudioFormatManager formats;
    juce::Component window;
    juce::ApplicationCommandManager commands;
    SilentEngine engine;
};

/** Lets the allocator merge the small blocks freed so far now rather than inside the next timed
    step: glibc defers that merging until a large request, which would otherwise be the first one
    a timed step makes. */
void settleHeap()
{
#if defined(__GLIBC__)
    static void* volatile block = nullptr;
    block = std::malloc (64 * 1024);
    std::free (block);
#endif
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto start = Clock::now();

    while (! done())
    {
        if (millisecondsSince (start) > timeoutMs)
            return false;

        // One message at a time: asked to run for a millisecond, the loop would keep going (and
        // sleep when nothing is pending) until the clock's next millisecond, which the step would
        // then count as its own time.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }

    return true;
}

/** The stored state of the test song with every binary property repeated ten times. */
juce::ValueTree makeStoredState()
{
    juce::FileInputStream file (juce::File (LIRADO_ANALYSED_SONG_STATE));
    juce::GZIPDecompressorInputStream in (&file, false, juce::GZIPDecompressorInputStream::gzipFormat);
    auto node = juce::ValueTree::readFromStream (in);

    if (! node.isValid())
        node = juce::ValueTree (BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor);

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);

        if (const auto* block = node[name].getBinaryData())
        {
            juce::MemoryBlock bigger;
            for (int copy = 0; copy < 10; ++copy)
                bigger.append (block->getData(), block->getSize());
            node.setProperty (name, bigger, nullptr);
        }
    }

    return node;
}

void fillGrid (int downbeat, BeatsSectionsAndChordsProcessor::Result& result)
{
    result.tempo = Model::Tempo (200.0);

    for (int i = 0; i < numBeats; ++i)
        result.beats[RT (i * beatSeconds)] = ((i - downbeat) % 8 + 8) % 8;

    for (int i = 0; i < numSections; ++i)
        result.sections[RT (i * numBeats * beatSeconds / numSections)] = { i % 4, juce::String::charToString ((juce::juce_wchar) ('A' + i % 4)) };
}

/** The peer's times, in ms. */
struct PeerTimes
{
    double change = 0.0, undo = 0.0;
};

/** The bare peer: remove and append the same beats and sections, one by one, and swap the stored
    state's node, in one transaction; then undo it. */
PeerTimes runPeer (const juce::ValueTree& storedState)
{
    juce::UndoManager undo;
    juce::ValueTree root ("FILE");
    juce::ValueTree results ("INTERMEDIATE_RESULTS");
    juce::ValueTree lists[3] = { juce::ValueTree ("BEATS"), juce::ValueTree ("PARTS"), juce::ValueTree ("CHORDS") };
    const int counts[3] = { numBeats, numSections, numChords };

    root.appendChild (results, nullptr);
    results.appendChild (storedState.createCopy(), nullptr);
    const auto nextStoredState = storedState.createCopy();

    for (int l = 0; l < 3; ++l)
    {
        root.appendChild (lists[l], nullptr);
        for (int i = 0; i < counts[l]; ++i)
            lists[l].appendChild (juce::ValueTree ("ITEM").setProperty ("timestamp", i * beatSeconds, nullptr).setProperty ("index", i % 8, nullptr), nullptr);
    }

    settleHeap();
    auto start = Clock::now();
    undo.beginNewTransaction();
    results.removeChild (0, &undo);
    results.appendChild (nextStoredState, &undo);

    // Beats and sections only: a downbeat shift leaves the chords alone.
    for (int l = 0; l < 2; ++l)
    {
        while (lists[l].getNumChildren() > 0)
            lists[l].removeChild (lists[l].getNumChildren() - 1, &undo);

        for (int i = 0; i < counts[l]; ++i)
            lists[l].appendChild (juce::ValueTree ("ITEM").setProperty ("timestamp", i * beatSeconds, nullptr).setProperty ("index", (i + 1) % 8, nullptr), &undo);
    }

    PeerTimes times;
    times.change = millisecondsSince (start);

    settleHeap();
    start = Clock::now();
    undo.undo();
    times.undo = millisecondsSince (start);
    return times;
}

void printGoal (const char* name, double measured, double limit)
{
    std::printf ("goal %-24s %8.2f %8.2f %s\n", name, measured, limit, measured <= limit ? "met" : "missed");
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    numBeats = argc > 1 ? std::max (16, std::atoi (argv[1])) : 2000;
    numChords = numBeats / 4;
    numSections = std::max (2, numBeats / 50);
    const auto operations = argc > 2 ? std::max (1, std::atoi (argv[2])) : 10;

    BenchHost host;
    auto& file = host.model.getFile();
    file.setLoadState (Model::File::State::opening);
    file.length = RT (numBeats * beatSeconds);

    BeatsSectionsAndChordsProcessor::Result initial;
    fillGrid (0, initial);
    for (const auto& [time, index] : initial.beats)
        file.analysis.beats.addBeat (time, index);
    for (const auto& [time, section] : initial.sections)
        file.analysis.sections.addSection (time, section.index, section.label);
    for (int i = 0; i < numChords; ++i)
        file.analysis.chords.addChord (RT (i * 4 * beatSeconds), MTh::Chord (i % 2 == 0 ? MTh::PitchClass::C : MTh::PitchClass::G, MTh::ChordType::major));

    const auto storedState = makeStoredState();
    file.analysis.getIntermediateResultsTree().appendChild (storedState.createCopy(), nullptr);
    file.updateGrids();
    file.setLoadState (Model::File::State::opened);
    host.undo.clearUndoHistory();

    std::atomic<int> finishedRuns { 0 };
    EditController::Entries entries;
    entries.shiftDownbeat = [&finishedRuns] (juce::ValueTree node, int shift, const MTh::TimeSignature&, BeatsSectionsAndChordsProcessor::Result& result) {
        const auto downbeat = (((int) node.getProperty ("firstDownBeatIndex", 0) + shift) % 8 + 8) % 8;
        node.setProperty ("firstDownBeatIndex", downbeat, nullptr);
        if (const auto* block = node["mettraResult"].getBinaryData())
        {
            juce::MemoryBlock changed (*block);
            if (changed.getSize() > 0)
                changed[0] = (char) (changed[0] + 1);
            node.setProperty ("mettraResult", changed, nullptr);
        }
        result.beatsPerBar = 8;
        fillGrid (downbeat, result);
        ++finishedRuns;
    };

    auto* controller = new EditController (host, entries);
    host.controllers.add (controller);

    // The running program's metronome and views read these grids when told of a change: the
    // completion and the undo are timed until they have been read again.
    struct GridReader : Model::Grids::Listener
    {
        explicit GridReader (Model::Grids& g) : grids (g) { grids.addListener (this); }
        ~GridReader() { grids.removeListener (this); }

        void gridsChanged() override
        {
            using R = Model::Grid::Resolution;
            for (auto resolution : { R::eighth, R::thirtysecond, R::bar, R::part })
                grids.getGrid (resolution, Model::Grid::TupletMode::straight, 0, 1);
            ++changes;
        }

        Model::Grids& grids;
        int changes = 0;
    } gridReader (file.grids);

    std::vector<double> copies, completions, undos, peers, peerUndos;
    const auto timedOut = [] (const char* step)
    {
        std::printf ("timed out: the %s did not end within a minute\n", step);
        return 1;
    };
    double slowest = 0.0;

    for (int op = 0; op < operations; ++op)
    {
        host.undo.beginNewTransaction();
        const auto runsBefore = finishedRuns.load();

        settleHeap();
        auto start = Clock::now();
        controller->shiftDownbeat (1);
        const auto copy = millisecondsSince (start);

        // The run goes on without the message loop, so that its posted completion is still waiting.
        while (finishedRuns.load() <= runsBefore || host.pool.getNumJobs() > 0)
            juce::Thread::sleep (1);

        settleHeap();
        start = Clock::now();
        auto changesBefore = gridReader.changes;
        if (! pumpUntil ([&] { return ! controller->isBusy() && gridReader.changes > changesBefore; }, 60000))
            return timedOut ("completion");
        const auto completion = millisecondsSince (start);

        settleHeap();
        start = Clock::now();
        changesBefore = gridReader.changes;
        host.undo.undo();
        if (! pumpUntil ([&] { return gridReader.changes > changesBefore; }, 60000))
            return timedOut ("undo");
        const auto undo = millisecondsSince (start);
        host.undo.redo();
        changesBefore = gridReader.changes;
        if (! pumpUntil ([&] { return gridReader.changes > changesBefore; }, 60000))
            return timedOut ("redo");

        const auto peer = runPeer (storedState);
        copies.push_back (copy);
        completions.push_back (completion);
        undos.push_back (undo);
        peers.push_back (peer.change);
        peerUndos.push_back (peer.undo);
        slowest = std::max ({ slowest, copy, completion, undo });
        std::printf ("operation %d copy %.2f ms completion %.2f ms undo %.2f ms peer %.2f ms peer undo %.2f ms\n", op + 1, copy, completion, undo,
                     peer.change, peer.undo);
    }

    std::printf ("beats %d chords %d sections %d\n", file.analysis.beats.size(), file.analysis.chords.size(), file.analysis.sections.size());
    const auto ratio = median (completions) / std::max (1e-9, median (peers));
    const auto undoRatio = median (undos) / std::max (1e-9, median (peerUndos));
    std::printf ("ratio %.2f undo ratio %.2f slowest %.2f ms\n", ratio, undoRatio, slowest);
    printGoal ("completion-per-peer", ratio, 1.0);
    printGoal ("undo-per-peer-undo", undoRatio, 1.0);
    return 0;
}
