// The tutorial video list: reading answers of every shape, the built-in list, and the content client's
// bounds on size, nesting and time, against a loopback server and hostile cache files.
#include "app/DynamicContent.h"
#include "app/DynamicContentClient.h"
#include "app/OutsideApplications.h"
#include "app/Overlays/TutorialVideos.h"

#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using lirado::test::LoopbackHttpServer;
using velmora::DynamicContentClient;
using velmora::Lirado::TutorialVideos;

// Sums the items over all groups; a group without items adds nothing. The cast keeps the result an
// int, so it compares with TutorialVideos::maxItems and plain literals without mixing signedness.
int countItems (const std::vector<TutorialVideos::Group>& groups)
{
    int count = 0;
    for (const auto& group : groups)
        count += static_cast<int> (group.items.size());
    return count;
}

/** A list with a callback counter. */
struct CountingList
{
    // The callback captures this, so a CountingList must stay where it was built; the tests keep
    // it as a local and neither copy nor move it. Tests that call readValue directly leave the
    // endpoint empty.
    explicit CountingList (juce::ThreadPool& pool, const juce::String& endpoint = {})
        : list (pool, endpoint, [this] { ++numUpdates; })
    {
    }

    // Declared before the list, so the counter is initialised before the list exists and outlives
    // it: the callback finds a live counter even while the list is being built or destroyed.
    int numUpdates = 0;
    TutorialVideos list;
};

TEST (TutorialVideosTest, AnswersThatAreNoArrayGiveTheBuiltInList)
{
    // Declared ahead of the lists that refer to it, so it is destroyed after them.
    juce::ThreadPool pool (1);

    for (const auto* answer : { "{\"title\": \"x\"}", "\"some text\"", "12", "" })
    {
        // A fresh list for each answer, so a count of exactly 1 and the groups below come from
        // this answer and not from the one before.
        CountingList counting (pool);
        counting.list.readValue (juce::JSON::parse (answer));
        EXPECT_EQ (counting.numUpdates, 1) << answer;

        const auto& groups = counting.list.getGroups();
        // Fatal, because the checks below index groups 0 to 2.
        ASSERT_EQ (groups.size(), 3u) << answer;
        EXPECT_EQ (countItems (groups), 18);
        EXPECT_EQ (groups[0].title, "Getting started");
        EXPECT_EQ (groups[1].title, "Advanced Techniques");
        EXPECT_EQ (groups[2].title, "More stuff");
        EXPECT_EQ (groups[0].items[0].title, "Getting Started");
        EXPECT_EQ (groups[0].items[0].length, "1:02");
        EXPECT_EQ (groups[2].items[5].title, "How-to Playlist");
        EXPECT_EQ (groups[2].items[5].length, "-");

        for (const auto& group : groups)
            for (const auto& item : group.items)
            {
                EXPECT_EQ (item.type, "Video");
                // Stricter than the rule for served items, where plain http is accepted too: the
                // built-in addresses must be https.
                EXPECT_TRUE (item.address.toString (true).startsWith ("https://")) << item.title;
            }
    }
}

TEST (TutorialVideosTest, AnEmptyArrayKeepsTheListAndCallsNothing)
{
    juce::ThreadPool pool (1);
    CountingList counting (pool);
    // On a list that holds nothing yet, an empty array does not bring in the built-in groups
    // either: they stay empty and no update is reported.
    counting.list.readValue (juce::JSON::parse ("[]"));
    EXPECT_EQ (counting.numUpdates, 0);
    EXPECT_TRUE (counting.list.getGroups().empty());

    // A default value is no array, so it loads the built-in list and counts one update. The empty
    // array after it must then leave both the three groups and the count of 1 alone.
    counting.list.readValue ({});
    ASSERT_EQ (counting.numUpdates, 1);
    counting.list.readValue (juce::JSON::parse ("[]"));
    EXPECT_EQ (counting.numUpdates, 1);
    EXPECT_EQ (counting.list.getGroups().size(), 3u);
}

TEST (TutorialVideosTest, ItemsWithoutTitleOrWebAddressAreDroppedAndValuesReadAsText)
{
    const auto value = juce::JSON::parse (R"json([
      { "title": "Group A", "items": [
          { "title": "kept", "url": "https://example.org/a", "type": "Video", "length": 62 },
          { "title": "no url", "type": "Video", "length": "1:00" },
          { "title": "", "url": "https://example.org/b" },
          { "title": "local file", "url": "file:///etc/passwd" },
          { "title": "file upper", "url": "FILE:///home/x" },
          { "title": "javascript", "url": "javascript:alert(1)" },
          { "title": "relative", "url": "/etc/passwd" },
          { "title": "plain http", "url": "http://example.org/c", "extra": true } ] },
      { "title": "No items" },
      { "title": "Items not an array", "items": { "title": "x" } },
      { "items": [ { "title": "untitled group", "url": "https://example.org/d" } ] },
      { "title": 7, "items": [] }
    ])json");

    // parseGroups is static, so the filtering is tested without a pool, a list or a callback.
    const auto groups = TutorialVideos::parseGroups (value);
    ASSERT_EQ (groups.size(), 5u);
    // Of the eight items only the first and the last remain. The others lack an address or a
    // title, or have an address that is relative or uses the file or javascript scheme, in
    // whatever case it is written.
    ASSERT_EQ (groups[0].items.size(), 2u);
    EXPECT_EQ (groups[0].items[0].title, "kept");
    // A number is turned into text as it stands: 62 becomes "62", not a time such as "1:02".
    EXPECT_EQ (groups[0].items[0].length, "62");
    EXPECT_EQ (groups[0].items[1].title, "plain http");
    // A missing type reads as empty text and does not drop the item; nor does the unknown "extra"
    // property.
    EXPECT_EQ (groups[0].items[1].type, "");

    // Groups without items stay in the list, empty; an untitled group loses its items.
    EXPECT_EQ (groups[1].title, "No items");
    EXPECT_TRUE (groups[1].items.empty());
    EXPECT_TRUE (groups[2].items.empty());
    // The item in this group has both a title and a web address, so it is the group's missing
    // title that costs it its place.
    EXPECT_TRUE (groups[3].items.empty());
    EXPECT_EQ (groups[4].title, "7");
}

TEST (TutorialVideosTest, AtMostTwoHundredItemsAreKept)
{
    juce::String json ("[");
    // Sends 900 items, three to a group. With a limit of 200 the cut falls inside a group: 66 full
    // groups give 198 items, and the next one may add only two.
    for (int g = 0; g < 300; ++g)
    {
        json << (g > 0 ? "," : "") << "{\"title\": \"G" << g << "\", \"items\": [";
        for (int i = 0; i < 3; ++i)
            json << (i > 0 ? "," : "") << "{\"title\": \"T\", \"url\": \"https://example.org/" << i << "\"}";
        json << "]}";
    }
    json << "]";

    const auto groups = TutorialVideos::parseGroups (juce::JSON::parse (json));
    EXPECT_EQ (countItems (groups), TutorialVideos::maxItems);
    // Groups without items are normally kept, so a limit on items alone would let all 300 groups
    // through; the number of groups has to be bounded as well.
    EXPECT_LE (static_cast<int> (groups.size()), TutorialVideos::maxItems);
}

TEST (TutorialVideosTest, OnlyWebAddressesAreOpened)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://example.org/watch?v=1", true }, { "http://example.org", true },   { "HTTPS://example.org", true },
        { "file:///etc/passwd", false },           { "https:///etc/passwd", false }, { "ftp://example.org", false },
        { "https://", false },                     { " https://example.org", false }, { "https://exa mple.org", false },
        { "-https://example.org", false },         { "", false },
    };

    for (const auto& [address, expected] : cases)
        EXPECT_EQ (velmora::isWebAddress (address), expected) << address;

    // Only a refused address is passed here, since an accepted one would really be opened on the
    // machine running the test.
    EXPECT_FALSE (velmora::openWebAddress ("file:///etc/passwd"));
}

//==============================================================================
TEST (TutorialVideosTest, NestingIsMeasuredOutsideStrings)
{
    // The limit is inclusive: three levels pass a limit of 3, four do not.
    EXPECT_FALSE (DynamicContentClient::nestsDeeperThan ("[[[]]]", 3));
    EXPECT_TRUE (DynamicContentClient::nestsDeeperThan ("[[[[]]]]", 3));
    // Objects and arrays count alike: object, array, object, array makes four levels.
    EXPECT_TRUE (DynamicContentClient::nestsDeeperThan ("{\"a\": [{\"b\": [1]}]}", 3));
    // Only the outer array counts, giving depth 1. The second string starts with an escaped quote;
    // taken for the string's end, it would expose the four brackets after it.
    EXPECT_FALSE (DynamicContentClient::nestsDeeperThan ("[\"[[[[[[\", \"\\\"[[[[\"]", 1));

    // The JSON parser recurses for each level, so text this deep must be refused before parsing or
    // it could exhaust the stack.
    const auto deep = juce::String::repeatedString ("[", 100000);
    EXPECT_TRUE (DynamicContentClient::parseBoundedJson (deep).isVoid());
    const auto sixtyFour = juce::String::repeatedString ("[", 64) + juce::String::repeatedString ("]", 64);
    EXPECT_TRUE (DynamicContentClient::parseBoundedJson (sixtyFour).isArray());
    // Balanced and well-formed, so only the nesting limit can refuse it. Together with the 64
    // levels accepted above, this pins the limit at exactly 64.
    const auto sixtyFive = juce::String::repeatedString ("[", 65) + juce::String::repeatedString ("]", 65);
    EXPECT_TRUE (DynamicContentClient::parseBoundedJson (sixtyFive).isVoid());

    // The two quotes take the text two bytes over the limit.
    const auto big = "\"" + juce::String::repeatedString ("x", DynamicContentClient::maxContentBytes) + "\"";
    EXPECT_TRUE (DynamicContentClient::parseBoundedJson (big).isVoid());
}

/** The tutorial list against a hostile service and cache, in a scratch home folder. */
class TutorialVideosServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folders;
        // the deletion that follows clears what an earlier process with the same id left.
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lirado tutorial home " + juce::String (::getpid()));
        home.deleteRecursively();
        ASSERT_TRUE (home.createDirectory());
        // HOME must be replaced before the cache directory is asked for, so that the path lands in
        // the scratch home. The assertion below stops the test otherwise, before it could
        // overwrite the user's own cache.
        homeVariable = std::make_unique<lirado::test::ScopedEnvironmentVariable> ("HOME", home.getFullPathName());
        cacheFile = velmora::Lirado::DynamicContent::getCacheDirectory().getChildFile ("LiradoTutorialVideos.json");
        ASSERT_TRUE (cacheFile.isAChildOf (home));
    }

    void TearDown() override
    {
        // The limit is static and outlives the fixture, so a test that shortened it would
        // otherwise shorten it for the tests after it.
        DynamicContentClient::setRequestTimeLimitMs (30000);
        homeVariable.reset();
        home.deleteRecursively();
    }

    void writeStaleCache (const juce::String& text)
    {
        ASSERT_TRUE (cacheFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (cacheFile.replaceWithText (text));
        // Set last, because writing the text renews the file's time.
        ASSERT_TRUE (cacheFile.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (3)));
    }

    /** Asks for the list and waits for its first update; returns the groups. */
    std::vector<TutorialVideos::Group> requestList (const std::string& endpoint, int timeoutMs = 20000)
    {
        // Lives only for this call, so the groups are returned by value. If no update arrives in
        // time, the failure is recorded but the caller still gets whatever the list holds.
        CountingList counting (pool, juce::String (endpoint));
        counting.list.request();
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return counting.numUpdates > 0; }, timeoutMs));
        return counting.list.getGroups();
    }

    juce::ThreadPool pool { 2 };
    juce::File home, cacheFile;
    std::unique_ptr<lirado::test::ScopedEnvironmentVariable> homeVariable;
};

TEST_F (TutorialVideosServiceTest, AServedListReplacesTheBuiltInOne)
{
    LoopbackHttpServer server ([] (const auto&) {
        LoopbackHttpServer::Response response;
        response.body = R"({"status": "ok", "key": "LiradoTutorialVideos", "value": [{"title": "Served", "items": [{"title": "One", "url": "https://example.org/1", "type": "Video", "length": "0:10"}]}]})";
        return response;
    });

    const auto groups = requestList (server.getAddress());
    ASSERT_EQ (groups.size(), 1u);
    EXPECT_EQ (groups[0].title, "Served");
    // The home was empty at the start and no cache was written by the test, so the file can only
    // come from this reply.
    EXPECT_TRUE (cacheFile.existsAsFile());
}

TEST_F (TutorialVideosServiceTest, AHugeOrDeepReplyGivesTheBuiltInListAndLeavesTheCache)
{
    const std::string prefix = R"({"status": "ok", "key": "LiradoTutorialVideos", "value": )";
    // The first body is well-formed and fails on size alone. The last is well-formed too, but its
    // 100 arrays inside the outer object make 101 levels, over the limit of 64.
    const std::pair<const char*, std::string> cases[] = {
        { "100 MB", prefix + "[\"" + std::string (100 * 1024 * 1024, 'x') + "\"]}" },
        { "deep", prefix + std::string (100000, '[') },
        { "deep and closed", prefix + std::string (100, '[') + std::string (100, ']') + "}" },
    };

    for (const auto& [name, body] : cases)
    {
        writeStaleCache ("{\"not\": \"a list\"}");
        // The structured binding is captured through an initialiser, as C++17 does not allow
        // capturing it by name. The reference holds because the body outlives the server.
        LoopbackHttpServer server ([&body = body] (const auto&) {
            LoopbackHttpServer::Response response;
            response.body = body;
            return response;
        });

        const auto groups = requestList (server.getAddress());
        EXPECT_EQ (groups.size(), 3u) << name;
        EXPECT_EQ (countItems (groups), 18) << name;
        // The old text must survive unchanged: neither the refused reply nor the built-in list
        // shown in its place may be written over it.
        EXPECT_EQ (cacheFile.loadFileAsString(), "{\"not\": \"a list\"}") << name;
    }
}

TEST_F (TutorialVideosServiceTest, AHostileCacheFileIsNeverParsed)
{
    for (const auto& text : { juce::String::repeatedString ("[", 100000),
                              "[\"" + juce::String::repeatedString ("x", DynamicContentClient::maxContentBytes) + "\"]" })
    {
        writeStaleCache (text);

        // No service: the stale cache is all there is.
        const auto groups = requestList ("http://127.0.0.1:1");
        EXPECT_EQ (countItems (groups), 18);
        // The 18 items would also appear if the cache had been parsed and then found to be no
        // usable list. Asking a second object for the cached value shows that nothing was taken
        // from the file.
        EXPECT_TRUE (velmora::Lirado::DynamicContent (&pool, {}).getCachedValue (velmora::Lirado::DynamicContent::tutorialVideos).isVoid());
    }
}

TEST_F (TutorialVideosServiceTest, ASlowOrSilentServerIsGivenUpAfterTheTimeLimit)
{
    // Checks the default before changing it, which relies on TearDown having restored it after any
    // earlier test.
    EXPECT_EQ (DynamicContentClient::getRequestTimeLimitMs(), 30000);
    DynamicContentClient::setRequestTimeLimitMs (1500);

    for (const bool silent : { false, true })
    {
        LoopbackHttpServer server ([silent] (const auto&) {
            LoopbackHttpServer::Response response;
            response.body = R"({"status": "ok", "key": "LiradoTutorialVideos", "value": []})";
            // The body is 60 bytes long, so at one byte a second it would take a minute.
            response.millisecondsPerByte = 1000;
            response.hold = silent;
            return response;
        });

        const auto started = juce::Time::getMillisecondCounter();
        // Waits longer than the 10 seconds allowed below, so giving up after 12 seconds, say,
        // fails on the measured time and not on a missing update.
        const auto groups = requestList (server.getAddress(), 15000);
        EXPECT_EQ (countItems (groups), 18) << (silent ? "silent" : "slow");
        // Bounded by the limit (plus the reader's one-second poll), far below the reply's 60 s.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 10000u);
    }
}
} // namespace
