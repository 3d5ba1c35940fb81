/*
 * Checks what the known plug-in list and its stored setting hold after a full rescan or an
 * AmpliTube search, when these succeed, are cancelled, fail or run out of time. Most tests merge
 * made-up old entries into the list first, run the scan over copied fixture bundles, and then see
 * which entries were replaced or kept. Rescans run on while the test thread pumps messages, so
 * results are read only after waitForRescans(). Options set through prepareOptions come before
 * makeController(), and onScanShown is set before the scan starts.
 */
#include "PluginTestSupport.h"

#include "overlays/PluginScanningProgressOverlay.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace
{
using namespace lirado::test;
using velmora::Lirado::AmplitubeScanResult;

// Two minutes, as an upper bound for a stuck scan; the waits end as soon as their condition holds.
constexpr int scanTimeoutMs = 120000;

/** Copies a fixture bundle under a new name, its module renamed to match (as a VST3 bundle must). */
juce::File installRenamed (const juce::File& vst3, const char* bundle, const juce::String& name)
{
    const juce::File source (bundle);
    const auto target = vst3.getChildFile (name + ".vst3");
    source.copyDirectoryTo (target);

    // The module sits in an architecture folder below Contents, hence the recursive search. For
    // "SecondGain" the result is SecondGain.vst3 with a SecondGain.so inside.
    for (const auto& module : target.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so"))
        module.moveFileTo (module.getSiblingFile (name + ".so"));

    return target;
}

// Describes a plug-in that was never scanned. Every fake shares one unique ID, so entries are told
// apart by their file, and two fakes for one file would count as duplicates.
juce::PluginDescription fakeType (const juce::String& name, const juce::String& file)
{
    juce::PluginDescription type;
    type.name = name;
    type.descriptiveName = name;
    type.pluginFormatName = "VST3";
    type.fileOrIdentifier = file;
    type.uniqueId = 4711;
    return type;
}

bool knows (juce::KnownPluginList& list, const juce::File& file)
{
    // Compares juce::File objects rather than raw strings, so the platform's rules for path case
    // apply.
    for (const auto& type : list.getTypes())
        if (juce::File (type.fileOrIdentifier) == file)
            return true;
    return false;
}

/** A plug-in format whose folder search fails: the rescan meets an exception while it lists files. */
struct FailingSearchFormat : juce::AudioPluginFormat
{
    juce::String getName() const override { return "FailingSearch"; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String&) override { return false; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return false; }
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override
    {
        // This text reappears in the log line that AFailedRescanKeepsTheWholeOldList expects.
        throw std::runtime_error ("folder unreadable");
    }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

protected:
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        callback (nullptr, "not a real format");
    }
};

class PluginRescanTest : public PluginFixture
{
protected:
    // Keeps dispatching messages while it waits, since a plain sleep would hold up whatever the
    // rescan needs from the message thread. Returns false if rescans are still running at the
    // limit.
    bool waitForRescans()
    {
        return pumpMessagesUntil ([this] { return controller->getNumRunningRescans() == 0; }, scanTimeoutMs);
    }

    // Runs the blocking search on a worker while this thread keeps pumping messages. The result is
    // assigned before done is set and read only after the join, so the two threads never touch it
    // at once.
    AmplitubeScanResult searchAmplitube()
    {
        AmplitubeScanResult result;
        std::atomic<bool> done { false };
        std::thread worker ([&] { result = controller->scanForAmplitube(); done = true; });
        const auto finished = pumpMessagesUntil ([&] { return done.load(); }, scanTimeoutMs);
        // Joined even when the wait timed out, because destroying a joinable std::thread ends the
        // program. The time-out is reported only afterwards.
        worker.join();
        EXPECT_TRUE (finished);
        return result;
    }
};

TEST_F (PluginRescanTest, RescanReplacesTheKnownList)
{
    const auto gainBundle = install (GAIN_FIXTURE);
    const auto instrumentBundle = install (INSTRUMENT_FIXTURE);
    const auto crashBundle = install (CRASH_FIXTURE);
    auto& plugins = makeController();

    // One known type and one blacklisted file, both for bundles that were never created, so a
    // rescan that replaces the list has to drop both.
    juce::KnownPluginList old;
    old.addType (fakeType ("Gone", home.getChildFile ("gone.vst3").getFullPathName()));
    old.addToBlacklist (home.getChildFile ("gone-broken.vst3").getFullPathName());
    plugins.mergeScanResult (old);

    struct Examined : velmora::PluginScanner::Listener
    {
        void pluginScanStarted (juce::String file) override { files.add (file); }
        juce::StringArray files;
    } examined;
    // The scanner only exists once the rescan starts, so the listener is attached from the hook
    // that hands it over.
    onScanShown = [&] (velmora::PluginScanner& scanner) { scanner.addListener (&examined); };

    plugins.scanSearchPaths();
    ASSERT_TRUE (waitForRescans());
    EXPECT_EQ (shownTitles.size(), 1);

    // Each bundle is examined once, as a VST3 plug-in; its module is not examined again as a VST one.
    EXPECT_EQ (std::count (examined.files.begin(), examined.files.end(), gainBundle.getFullPathName()), 1);
    for (const auto& file : examined.files)
        for (const auto& bundle : { gainBundle, instrumentBundle, crashBundle })
            EXPECT_FALSE (juce::File (file).isAChildOf (bundle)) << file;

    auto& known = plugins.getKnownPluginList();
    EXPECT_TRUE (knows (known, gainBundle));
    // The three bundles end in three ways: the gain effect is listed, the instrument is left out
    // and the crashing one is blacklisted.
    EXPECT_FALSE (knows (known, instrumentBundle));
    EXPECT_TRUE (known.getBlacklistedFiles().contains (crashBundle.getFullPathName()));
    EXPECT_FALSE (knows (known, home.getChildFile ("gone.vst3")));
    EXPECT_FALSE (known.getBlacklistedFiles().contains (home.getChildFile ("gone-broken.vst3").getFullPathName()));

    // Builds a second list from the stored XML to show that the setting was updated together with
    // the list in memory. Only the number of types is compared.
    auto xml = settings().knownPluginList.get().createXml();
    ASSERT_NE (xml, nullptr);
    juce::KnownPluginList fromSetting;
    fromSetting.recreateFromXml (*xml);
    EXPECT_EQ (fromSetting.getNumTypes(), known.getNumTypes());
}

TEST_F (PluginRescanTest, InstrumentsAreDroppedAndTheSettingFollows)
{
    install (INSTRUMENT_FIXTURE);
    prepareOptions = [] (auto& options) { options.scanner.processorCount = 1; };
    auto& plugins = makeController();
    // The old entry has to go even when the user's search path is empty.
    settings().pluginSearchPath = juce::FileSearchPath();

    juce::KnownPluginList old;
    old.addType (fakeType ("Gone", home.getChildFile ("gone.vst3").getFullPathName()));
    plugins.mergeScanResult (old);

    plugins.scanSearchPaths();
    ASSERT_TRUE (waitForRescans());

    for (const auto& type : plugins.getKnownPluginList().getTypes())
        EXPECT_FALSE (type.isInstrument);
    EXPECT_FALSE (knows (plugins.getKnownPluginList(), home.getChildFile ("gone.vst3")));

    auto xml = settings().knownPluginList.get().createXml();
    ASSERT_NE (xml, nullptr);
    juce::KnownPluginList fromSetting;
    fromSetting.recreateFromXml (*xml);
    EXPECT_EQ (fromSetting.getNumTypes(), plugins.getKnownPluginList().getNumTypes());
}

TEST_F (PluginRescanTest, CancelledRescanKeepsWhatItDidNotExamine)
{
    // Four bundles, so that a cancel after the first result can leave some of them unexamined.
    const juce::File bundles[] = { install (GAIN_FIXTURE), install (CRASH_FIXTURE), install (INSTRUMENT_FIXTURE),
                                   installRenamed (vst3, GAIN_FIXTURE, "SecondGain") };
    prepareOptions = [] (auto& options) { options.scanner.processorCount = 1; };
    auto& plugins = makeController();

    juce::KnownPluginList old;
    for (const auto& bundle : bundles)
        old.addType (fakeType ("Old " + bundle.getFileNameWithoutExtension(), bundle.getFullPathName()));
    plugins.mergeScanResult (old);

    struct Canceller : velmora::PluginScanner::Listener
    {
        void pluginScanned (juce::String file, juce::PluginDescription, int status) override
        {
            // A result with the cancelled status says nothing about the plug-in, so its file does
            // not count as examined.
            if (status != velmora::PluginScanStatus::cancelled)
                examined.add (file);
            if (scanner != nullptr)
            {
                auto* s = scanner;
                // Cleared before the call, so that results reported from within cancel() or after
                // it don't cancel a second time.
                scanner = nullptr;
                s->cancel();
            }
        }
        velmora::PluginScanner* scanner = nullptr;
        juce::StringArray examined;
    } canceller;

    onScanShown = [&] (velmora::PluginScanner& scanner)
    {
        canceller.scanner = &scanner;
        scanner.addListener (&canceller);
    };

    plugins.scanSearchPaths();
    ASSERT_TRUE (waitForRescans());

    int kept = 0;
    for (const auto& bundle : bundles)
    {
        // The promise covers only files the scan did not get to; an examined bundle may have had
        // its old entry replaced or dropped.
        if (canceller.examined.contains (bundle.getFullPathName()))
            continue;

        ++kept;
        bool foundOld = false;
        for (const auto& type : plugins.getKnownPluginList().getTypes())
            foundOld = foundOld || type.name == "Old " + bundle.getFileNameWithoutExtension();
        EXPECT_TRUE (foundOld) << bundle.getFullPathName();
    }
    // Without this the loop above could pass without checking anything. If one of the four bundles
    // was examined before the cancel took hold, kept is 3.
    EXPECT_GT (kept, 0);
    EXPECT_LT (canceller.examined.size(), 4);
}

TEST_F (PluginRescanTest, AFailedRescanKeepsTheWholeOldList)
{
    const auto gainBundle = install (GAIN_FIXTURE);
    auto& plugins = makeController();
    // The format manager takes ownership of the raw pointer.
    plugins.getFormatManager().addFormat (new FailingSearchFormat());

    juce::KnownPluginList old;
    old.addType (fakeType ("Gone", home.getChildFile ("gone.vst3").getFullPathName()));
    old.addToBlacklist (home.getChildFile ("gone-broken.vst3").getFullPathName());
    plugins.mergeScanResult (old);
    // Taken after the merge and before the rescan, as the reference for the comparison at the end.
    const auto settingBefore = settings().knownPluginList.get().createXml();
    ASSERT_NE (settingBefore, nullptr);

    LogCollector log;
    plugins.scanSearchPaths();
    ASSERT_TRUE (waitForRescans());

    EXPECT_TRUE (log.contains ("Plugin rescan failed: folder unreadable"));
    auto& known = plugins.getKnownPluginList();
    EXPECT_EQ (known.getNumTypes(), 1);
    EXPECT_TRUE (knows (known, home.getChildFile ("gone.vst3")));
    // The gain bundle is installed and could be found, so its absence shows that nothing from the
    // failed rescan reached the list.
    EXPECT_FALSE (knows (known, gainBundle));
    EXPECT_TRUE (known.getBlacklistedFiles().contains (home.getChildFile ("gone-broken.vst3").getFullPathName()));

    const auto settingAfter = settings().knownPluginList.get().createXml();
    ASSERT_NE (settingAfter, nullptr);
    EXPECT_TRUE (settingAfter->isEquivalentTo (settingBefore.get(), false));
}

TEST_F (PluginRescanTest, AFailedRescanTakesItsProgressOverlayAway)
{
    // The application's own progress overlay: it watches the scanner, which goes with the failed rescan.
    prepareOptions = [this] (auto& options)
    {
        options.showScanProgress = [this] (velmora::PluginScanner& scanner, const juce::String& title)
        { return velmora::Lirado::showPluginScanProgress (host, scanner, title); };
    };
    auto& plugins = makeController();
    plugins.getFormatManager().addFormat (new FailingSearchFormat());
    auto& window = host.getMainWindowComponent();
    window.setSize (1000, 700);

    const auto progressOverlays = [&window]
    {
        int found = 0;
        // A std::function, because the lambda has to call itself to walk the whole component tree
        // below the window.
        std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
        {
            found += dynamic_cast<velmora::Lirado::PluginScanningProgressOverlay*> (&component) != nullptr ? 1 : 0;
            for (auto* child : component.getChildren())
                visit (*child);
        };
        visit (window);
        return found;
    };

    plugins.scanSearchPaths();
    // Checked before any message is pumped, so the overlay must already be up when
    // scanSearchPaths() returns. This also keeps the final count of 0 from passing because nothing
    // was ever shown.
    EXPECT_EQ (progressOverlays(), 1);
    ASSERT_TRUE (waitForRescans());
    // Gives a removal that arrives by message after the rescan count has reached 0 time to happen.
    pumpMessagesFor (50);
    EXPECT_EQ (progressOverlays(), 0);
}

TEST_F (PluginRescanTest, AmplitubeSearch)
{
    prepareOptions = [] (auto& options) { options.scanner.processorCount = 1; };
    auto& plugins = makeController();

    // Unlike a rescan, the search adds to the list: this entry has no file behind it and must
    // still be there at the end.
    juce::KnownPluginList earlier;
    earlier.addType (fakeType ("Earlier", home.getChildFile ("earlier.vst3").getFullPathName()));
    plugins.mergeScanResult (earlier);

    // None installed.
    auto result = searchAmplitube();
    EXPECT_EQ (result.status, AmplitubeScanResult::notInstalled);
    EXPECT_FALSE (result.pluginDescription.hasValue());
    EXPECT_EQ (shownTitles[0], TRANS ("labelScanningForAmplitube"));

    // A crashing one alone.
    const auto broken = installRenamed (vst3, CRASH_FIXTURE, "amplitube broken");
    result = searchAmplitube();
    EXPECT_EQ (result.status, AmplitubeScanResult::installationDefect);
    EXPECT_TRUE (plugins.getKnownPluginList().getBlacklistedFiles().contains (broken.getFullPathName()));
    // Removed so that the next search meets only the two working copies.
    broken.deleteRecursively();

    // Two versions.
    const auto five = installRenamed (vst3, GAIN_FIXTURE, "AmpliTube 5");
    const auto plain = installRenamed (vst3, GAIN_FIXTURE, "amplitube");
    result = searchAmplitube();
    EXPECT_EQ (result.status, AmplitubeScanResult::found);
    ASSERT_TRUE (result.pluginDescription.hasValue());
    const juce::File first (result.pluginDescription.getValue().fileOrIdentifier);
    // Either copy is accepted as the answer, but both must end up in the known list.
    EXPECT_TRUE (first == five || first == plain);
    EXPECT_TRUE (knows (plugins.getKnownPluginList(), five));
    EXPECT_TRUE (knows (plugins.getKnownPluginList(), plain));
    EXPECT_TRUE (knows (plugins.getKnownPluginList(), home.getChildFile ("earlier.vst3")));
}

TEST_F (PluginRescanTest, AmplitubeSearchEndsAtItsLimitWhateverTheFilesDo)
{
    // Files that hang far longer than the limit, and a link loop in the folder: the search gives up
    // at its limit and says so, rather than "not installed" or "defect" for what it never examined.
    prepareOptions = [] (auto& options)
    {
        options.scanner.processorCount = 1;
        // Ten minutes per file against a search limit of 500 ms. The helper's own wait of two
        // minutes lies between them, so a search that waited for the file time-out would fail
        // there.
        options.scanner.timeOutMs = 600000;
        options.amplifierSearchLimitMs = 500;
    };
    auto& plugins = makeController();

    for (const auto* name : { "amplitube hang 1", "amplitube hang 2", "amplitube hang 3" })
        installRenamed (vst3, HANG_FIXTURE, name);

    ASSERT_TRUE (vst3.getChildFile ("loop/a").createDirectory());
    // Both links lead back to "loop", so a walk that follows them has two ways on at every pass:
    // after 10 passes that is 1024 paths, far too many to list before the limit.
    ASSERT_TRUE (vst3.getChildFile ("loop").createSymbolicLink (vst3.getChildFile ("loop/a/up"), true));
    ASSERT_TRUE (vst3.getChildFile ("loop").createSymbolicLink (vst3.getChildFile ("loop/a/up2"), true));

    const auto result = searchAmplitube();
    EXPECT_EQ (result.status, AmplitubeScanResult::stoppedAtTimeLimit);
    EXPECT_FALSE (result.pluginDescription.hasValue());
    // Files the search never finished examining must not be recorded as known plug-ins.
    EXPECT_EQ (plugins.getKnownPluginList().getNumTypes(), 0);
}
} // namespace
