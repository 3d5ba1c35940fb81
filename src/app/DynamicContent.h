#pragma once

#include "app/DynamicContentClient.h"

#include <memory>

namespace velmora::Lirado
{
/** The application's holder of one content client: it maps the application's content keys to their
    key texts and supplies the product name ("Lirado"), the product identifier and the cache folder
    (the application data folder / "Dynamic Content"). It owns a one-thread pool when it is given none.
    Destroying it drops every pending result without calling back. [message thread] */
class DynamicContent
{
public:
    /** Content the application asks the service for. */
    enum Key : int
    {
        tutorialVideos = 0,
        latestVersion = 2
    };

    /** The product identifier sent with every request (and given to crash reports). */
    static constexpr const char* productId = "{AC3B93F7-CD4B-4E25-8147-D5B877AA7864}";

    /** @param pool      runs the requests; null makes the holder own a one-thread pool
        @param endpoint  the content service's address (https); empty means no requests
        [message thread] Allocates. */
    DynamicContent (juce::ThreadPool* pool, const juce::String& endpoint);

    /** Cancels pending requests without calling back, then waits for the own pool's job to end.
        [message thread] */
    ~DynamicContent();

    DynamicContent (const DynamicContent&) = delete;
    DynamicContent& operator= (const DynamicContent&) = delete;

    /** DynamicContentClient::fetch with the key's text. [message thread] */
    void fetch (Key key, DynamicContentClient::Callback callback);

    /** DynamicContentClient::getCachedValue with the key's text. [calling thread] */
    juce::var getCachedValue (Key key) const;

    /** "LiradoTutorialVideos", "LiradoLatestVersion", or empty for a key without text. [any thread] */
    static juce::String getKeyText (Key key);

    /** The folder of the cache files: the application data folder / "Dynamic Content". [any thread] */
    static juce::File getCacheDirectory();

private:
    // Declared in this order so that the client goes first and the own pool last.
    std::unique_ptr<juce::ThreadPool> ownPool;
    std::unique_ptr<DynamicContentClient> client;
};
} // namespace velmora::Lirado
