/*
 * Checks a client that fetches JSON values by key from a web service, keeps them as files and
 * delivers one answer per fetch on the message thread. The fixture tests put a loopback server, a
 * scratch cache folder and a client together, fetch, pump messages until the callback comes, then
 * compare the value, the cache file and the server's request log. Cache files are written before
 * the fetch, because their modification time decides whether a request goes out. Plain tests cover
 * the address and reply rules, and the last one destroys a holder while its request is pending.
 */
#include "app/DynamicContent.h"
#include "app/DynamicContentClient.h"

#include "LoopbackHttpServer.h"
#include "MessagePump.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace
{
using lirado::test::LoopbackHttpServer;
using velmora::DynamicContentClient;

// Builds the reply the client accepts. The value is spliced in as raw JSON, so a text has to bring
// its own quotes: "\"new\"" becomes "value": "new", while an object or number goes in as it is.
std::string okReply (const std::string& key, const std::string& valueJson)
{
    return "{\"status\": \"ok\", \"key\": \"" + key + "\", \"value\": " + valueJson + "}";
}

LoopbackHttpServer::Response makeResponse (int status, const std::string& body,
                                          std::vector<std::pair<std::string, std::string>> headers = {})
{
    LoopbackHttpServer::Response response;
    response.status = status;
    response.body = body;
    response.headers = std::move (headers);
    return response;
}

// Gives values a form that can be compared. Two juce::var objects are equal only when they refer
// to the same object, so two separately parsed trees with the same contents would differ; their
// one-line texts match.
juce::String oneLine (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

/** A client on a scratch cache folder, and a helper that fetches and waits for the one answer. */
class DynamicContentClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's cache.
        // Since ids are reused, a folder left by an aborted run is deleted before the test starts.
        cacheFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("lirado content test " + juce::String (::getpid()));
        cacheFolder.deleteRecursively();
    }

    void TearDown() override { cacheFolder.deleteRecursively(); }

    std::unique_ptr<DynamicContentClient> makeClient (const std::string& endpoint)
    {
        return std::make_unique<DynamicContentClient> (pool, "Lirado", "{ID}", cacheFolder, juce::String (endpoint));
    }

    /** The value delivered for `key`, or nothing when no callback came within the bound. */
    std::optional<juce::var> fetchAndWait (DynamicContentClient& client, const juce::String& key)
    {
        // Starts empty so that the caller can tell two outcomes apart: no callback at all leaves
        // it empty, while a callback that reports failure fills it with a void value.
        std::optional<juce::var> delivered;
        int numCalls = 0;
        client.fetch (key, [&] (const juce::var& value) { delivered = value; ++numCalls; });
        // The answer arrives through the message loop, so blocking this thread would keep it from
        // ever coming. Pumping stops at the first call or when the bound runs out.
        lirado::test::pumpMessagesUntil ([&] { return numCalls > 0; }, 15000);
        // A second call is an error here, but no call is left to the test, which sees it as an
        // empty result.
        EXPECT_LE (numCalls, 1);
        return delivered;
    }

    // Places a cache file of a chosen age. It holds just the value's JSON, not the reply around
    // it, under the key's name plus ".json".
    void writeCache (const juce::String& key, const juce::String& json, double ageInHours)
    {
        const auto file = cacheFolder.getChildFile (key + ".json");
        ASSERT_TRUE (cacheFolder.createDirectory());
        ASSERT_TRUE (file.replaceWithText (json));
        // Has to come after the text is written, because writing sets the modification time to
        // now. An age of 25.0 dates the file 25 hours back.
        ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (ageInHours)));
    }

    // Outlives the clients, which are local to the test bodies and so are gone before the
    // fixture's members are destroyed.
    juce::ThreadPool pool { 2 };
    juce::File cacheFolder;
};
} // namespace

TEST (DynamicContentAddressTest, OnlyHttpsOrLoopbackHttp)
{
    const struct
    {
        const char* address;
        bool allowed;
    } cases[] = {
        { "https://content.example.com/api", true },  { "HTTPS://content.example.com", true },
        { "http://127.0.0.1:8080/x", true },          { "http://[::1]:8080/x", true },
        { "http://localhost:8080/x", false },         { "http://content.example.com/api", false },
        { "http://127.0.0.1@evil.example/x", false }, { "http://127.0.0.1.evil.example/x", false },
        { "ftp://content.example.com/x", false },     { "https://", false },
        { "", false },                                { "file:///etc/passwd", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DynamicContentClient::isAllowedAddress (c.address), c.allowed) << c.address;
}

// A reply counts when it is an object whose status is exactly "ok", whose key is the one asked for
// and which has a value. A null value is present and passes, a missing one does not. The HTML text
// fails to parse and reaches the check as a void var, which must be refused like the array.
TEST (DynamicContentAddressTest, AcceptedReplies)
{
    const struct
    {
        const char* json;
        bool accepted;
    } cases[] = {
        { "{\"status\":\"ok\",\"key\":\"K\",\"value\":1}", true },
        { "{\"status\":\"ok\",\"key\":\"K\",\"value\":null}", true },
        { "{\"status\":\"ok\",\"key\":\"other\",\"value\":1}", false },
        { "{\"status\":\"OK\",\"key\":\"K\",\"value\":1}", false },
        { "{\"status\":\"error\",\"key\":\"K\",\"value\":1}", false },
        { "{\"status\":\"ok\",\"key\":\"K\"}", false },
        { "{\"key\":\"K\",\"value\":1}", false },
        { "[1,2]", false },
        { "<html>error</html>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DynamicContentClient::isAcceptedReply (juce::JSON::parse (c.json), "K"), c.accepted) << c.json;
}

TEST_F (DynamicContentClientTest, NoCacheAndNoServerGivesVoid)
{
    std::string closedAddress;
    {
        // The server lives just for this inner scope. What remains is a well-formed address where
        // it no longer listens, so the request fails at the connection and not at the address
        // check.
        LoopbackHttpServer server ([] (const auto&) { return LoopbackHttpServer::Response {}; });
        closedAddress = server.getAddress();
    }

    // Runs the same expectations for a failed connection and for an empty endpoint, to which no
    // request can be sent.
    for (const auto& endpoint : { closedAddress, std::string() })
    {
        auto client = makeClient (endpoint);
        const auto value = fetchAndWait (*client, "LiradoLatestVersion");
        // The callback has to come even when there is nothing to deliver; a caller waiting for it
        // would otherwise hang. This is checked before the value is read.
        ASSERT_TRUE (value.has_value()) << endpoint;
        EXPECT_TRUE (value->isVoid()) << endpoint;
        // A failed fetch must not leave a file behind, since a new file would be taken for a fresh
        // answer the next time.
        EXPECT_FALSE (cacheFolder.getChildFile ("LiradoLatestVersion.json").exists());
    }
}

TEST_F (DynamicContentClientTest, CacheYoungerThanADayIsUsedWithoutRequest)
{
    LoopbackHttpServer server ([] (const auto&)
                               { return makeResponse (200, okReply ("LiradoLatestVersion", "\"new\"")); });
    // One client and one server serve both rounds, so the request counts in the table are running
    // totals, not counts per round.
    auto client = makeClient (server.getAddress());

    // The two ages lie on either side of the 24-hour limit: at 23 hours the file answers and the
    // server sees nothing, at 25 hours the server is asked once and its value wins.
    const struct
    {
        double ageInHours;
        const char* expected;
        size_t requestsAfter;
    } cases[] = { { 23.0, "old", 0 }, { 25.0, "new", 1 } };

    for (const auto& c : cases)
    {
        // Rewritten in each round, so both start from "old" and differ in age alone.
        writeCache ("LiradoLatestVersion", "\"old\"", c.ageInHours);
        const auto value = fetchAndWait (*client, "LiradoLatestVersion");
        ASSERT_TRUE (value.has_value()) << c.ageInHours;
        EXPECT_EQ (value->toString(), c.expected) << c.ageInHours;
        EXPECT_EQ (server.getNumRequests(), c.requestsAfter) << c.ageInHours;
    }

    // The successful fetch renewed the cache: fresh again, no further request.
    EXPECT_EQ (fetchAndWait (*client, "LiradoLatestVersion")->toString(), "new");
    // Still the one request of the 25-hour round, which shows that the new value came from the
    // renewed file.
    EXPECT_EQ (server.getNumRequests(), 1u);
}

// The cache is 30 hours old, so a request does go out. The reply is well formed but carries
// another key; the client drops it and falls back on the outdated value, as an old answer is
// better than none.
TEST_F (DynamicContentClientTest, ReplyForAnotherKeyIsRefusedAndCacheUntouched)
{
    LoopbackHttpServer server ([] (const auto&)
                               { return makeResponse (200, okReply ("SomethingElse", "\"intruder\"")); });
    auto client = makeClient (server.getAddress());
    writeCache ("LiradoLatestVersion", "\"old\"", 30.0);
    const auto file = cacheFolder.getChildFile ("LiradoLatestVersion.json");
    // Read after writeCache has dated the file back. If a refused reply renewed this time, the
    // outdated value would pass as fresh for another day and no request would be made.
    const auto modifiedBefore = file.getLastModificationTime();

    const auto value = fetchAndWait (*client, "LiradoLatestVersion");
    ASSERT_TRUE (value.has_value());
    EXPECT_EQ (value->toString(), "old");
    EXPECT_EQ (server.getNumRequests(), 1u);
    EXPECT_EQ (file.loadFileAsString(), "\"old\"");
    EXPECT_EQ (file.getLastModificationTime(), modifiedBefore);
}

TEST_F (DynamicContentClientTest, CachedObjectIsIndentedWithCrLfAndReadsBackEqual)
{
    // Mixes what a round trip through text could damage: escaped quotes, an ampersand, whole,
    // fractional and negative numbers, a nested object, a boolean and a ratio with fifteen
    // decimals.
    const std::string valueJson = "{\"version\": \"1.3.0\", \"url\": \"https://example.com/d?a=1&b=\\\"x\\\"\", "
                                  "\"sizes\": [1, 2.5, -3], \"nested\": {\"ratio\": 0.123456789012345, \"on\": true}}";
    LoopbackHttpServer server ([&] (const auto&)
                               { return makeResponse (200, okReply ("LiradoTutorialVideos", valueJson)); });
    auto client = makeClient (server.getAddress());

    const auto value = fetchAndWait (*client, "LiradoTutorialVideos");
    ASSERT_TRUE (value.has_value());
    const auto expected = juce::JSON::parse (valueJson);
    EXPECT_EQ (oneLine (*value), oneLine (expected));

    const auto text = cacheFolder.getChildFile ("LiradoTutorialVideos.json").loadFileAsString();
    // The three checks together pin the line ends: there is at least one CR LF, no line feed
    // remains once the pairs are removed, and no carriage return is doubled, as would happen if
    // line ends were converted twice.
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
    EXPECT_FALSE (text.contains ("\r\r"));
    EXPECT_EQ (oneLine (client->getCachedValue ("LiradoTutorialVideos")), oneLine (expected));

    // The request carried the form parameters in order.
    ASSERT_EQ (server.getNumRequests(), 1u);
    EXPECT_EQ (server.getRequests()[0].method, "POST");
    // The braces of the product id "{ID}" arrive percent-encoded as %7B and %7D. The comparison is
    // on the whole body, so a changed order or an added parameter fails it.
    EXPECT_EQ (server.getRequests()[0].body, "prod=Lirado&prodId=%7BID%7D&key=LiradoTutorialVideos&language=en");
}

// At one hour old the file is young enough to be used, so its broken text alone makes the value
// void. The empty endpoint rules out a server's answer taking its place.
TEST_F (DynamicContentClientTest, UnreadableCacheGivesVoid)
{
    writeCache ("LiradoLatestVersion", "{ not json", 1.0);
    auto client = makeClient ({});
    EXPECT_TRUE (client->getCachedValue ("LiradoLatestVersion").isVoid());
    EXPECT_TRUE (fetchAndWait (*client, "LiradoLatestVersion")->isVoid());
}

TEST_F (DynamicContentClientTest, RedirectsAreFollowedUpToFiveAndOnlyToAllowedAddresses)
{
    // "/hop/N" redirects to "/hop/N-1"; "/hop/0" answers. "/away" redirects off the machine over plain http.
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request& request)
                               {
                                   if (request.path == "/away")
                                       return makeResponse (307, {}, { { "Location", "http://content.example.com/x" } });

                                   // Skips the five characters of "/hop/", so "/hop/6" gives 6.
                                   const int hops = std::stoi (request.path.substr (5));

                                   if (hops == 0)
                                       return makeResponse (200, okReply ("K", "\"arrived\""));

                                   // The location is a bare path, so the client has to resolve it
                                   // against the address it has just asked.
                                   return makeResponse (307, {}, { { "Location", "/hop/" + std::to_string (hops - 1) } });
                               });

    // "/hop/5" is asked for 5, 4, 3, 2, 1 and 0: six requests with five redirects between them.
    // "/hop/6" also makes six requests, 6 down to 1, and gives up at the sixth redirect. "/away"
    // stops after one, because the redirect's target breaks the address rule.
    const struct
    {
        std::string path;
        bool arrives;
        size_t requests;
    } cases[] = { { "/hop/5", true, 6 }, { "/hop/6", false, 6 }, { "/away", false, 1 } };

    for (const auto& c : cases)
    {
        const size_t requestsBefore = server.getNumRequests();
        // The first case stores "arrived" under the same key. Left in place, that fresh file would
        // answer the next cases without a request.
        cacheFolder.deleteRecursively();
        auto client = makeClient (server.getAddress() + c.path);
        const auto value = fetchAndWait (*client, "K");
        ASSERT_TRUE (value.has_value()) << c.path;
        // A failed fetch delivers a void value, whose text is empty.
        EXPECT_EQ (value->toString(), c.arrives ? "arrived" : "") << c.path;
        EXPECT_EQ (server.getNumRequests() - requestsBefore, c.requests) << c.path;

        // 307 repeats the POST with its parameters.
        EXPECT_EQ (server.getRequests().back().method, "POST") << c.path;
        EXPECT_NE (server.getRequests().back().body.find ("key=K"), std::string::npos) << c.path;
    }
}

TEST (DynamicContentTest, KeyTexts)
{
    using velmora::Lirado::DynamicContent;
    EXPECT_EQ (DynamicContent::getKeyText (DynamicContent::tutorialVideos), "LiradoTutorialVideos");
    EXPECT_EQ (DynamicContent::getKeyText (DynamicContent::latestVersion), "LiradoLatestVersion");
    // A number that is none of the named keys has to give an empty text.
    EXPECT_EQ (DynamicContent::getKeyText (static_cast<DynamicContent::Key> (1)), "");
}

// Destroying the holder while its request is under way has to end the connection and drop the
// callback, which refers to objects the caller may no longer have.
TEST (DynamicContentTest, HolderDestroyedMidRequestGetsNoCallback)
{
    // The holder's cache lives in the application data folder: point the home folder at a scratch one.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("lirado content home " + juce::String (::getpid()));
    home.deleteRecursively();
    ASSERT_TRUE (home.createDirectory());
    const lirado::test::ScopedEnvironmentVariable homeVariable ("HOME", home.getFullPathName());
    // Makes sure the changed home folder is in effect before the holder is created, so the test
    // cannot touch the user's real cache.
    ASSERT_TRUE (velmora::Lirado::DynamicContent::getCacheDirectory().isAChildOf (home));

    LoopbackHttpServer server ([] (const auto&)
                               {
                                   LoopbackHttpServer::Response response;
                                   // The server takes the request but sends no answer, which keeps
                                   // the client waiting until the connection is dropped.
                                   response.hold = true;
                                   return response;
                               });

    int numCalls = 0;
    {
        velmora::Lirado::DynamicContent content (nullptr, server.getAddress());
        content.fetch (velmora::Lirado::DynamicContent::latestVersion, [&] (const juce::var&) { ++numCalls; });
        // Waits until the request has reached the server. Leaving the scope earlier could destroy
        // the holder before there was anything to interrupt.
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return server.isHolding(); }, 10000));
    }

    // Destroying the holder hung up on the server.
    EXPECT_TRUE (lirado::test::pollUntil ([&] { return ! server.isHolding(); }, 10000));
    EXPECT_EQ (server.getRequests().at (0).body,
               "prod=Lirado&prodId=%7BAC3B93F7-CD4B-4E25-8147-D5B877AA7864%7D&key=LiradoLatestVersion&language=en");

    // Whatever the request's job posted has been delivered once this later message runs.
    bool markerRan = false;
    juce::MessageManager::callAsync ([&] { markerRan = true; });
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return markerRan; }, 10000));
    // Checked after the marker and not right after the scope, when a late callback could still be
    // waiting in the message queue.
    EXPECT_EQ (numCalls, 0);

    home.deleteRecursively();
}
