/*
 * Turns enum keys into the texts a DynamicContentClient works with, and forwards fetches and cache
 * lookups to it. The constructor settles the thread pool first, the caller's or a private one with
 * a single thread, because the client is built on it.
 */
#include "app/DynamicContent.h"

#include "model/Settings.h"

#include <map>

namespace velmora::Lirado
{
namespace
{
const std::map<int, juce::String>& getKeyTexts()
{
    static const std::map<int, juce::String> texts { { DynamicContent::tutorialVideos, "LiradoTutorialVideos" },
                                                     { DynamicContent::latestVersion, "LiradoLatestVersion" } };
    return texts;
}
} // namespace

DynamicContent::DynamicContent (juce::ThreadPool* pool, const juce::String& endpoint)
{
    if (pool == nullptr)
        ownPool = std::make_unique<juce::ThreadPool> (1);

    client = std::make_unique<DynamicContentClient> (pool != nullptr ? *pool : *ownPool,
                                                     "Lirado",
                                                     productId,
                                                     getCacheDirectory(),
                                                     endpoint);
}

DynamicContent::~DynamicContent()
{
    // The client goes first because it was given a reference to the pool. With a caller's pool,
    // ownPool is empty and that pool is left alone.
    client.reset();
    ownPool.reset();
}

void DynamicContent::fetch (Key key, DynamicContentClient::Callback callback)
{
    client->fetch (getKeyText (key), std::move (callback));
}

juce::var DynamicContent::getCachedValue (Key key) const
{
    return client->getCachedValue (getKeyText (key));
}

juce::String DynamicContent::getKeyText (Key key)
{
    const auto& texts = getKeyTexts();
    const auto found = texts.find (static_cast<int> (key));
    // A key without an entry gives an empty text, which fetch and getCachedValue pass on
    // unchecked.
    return found != texts.end() ? found->second : juce::String();
}

juce::File DynamicContent::getCacheDirectory()
{
    return Model::Settings::getApplicationDataDirectory().getChildFile ("Dynamic Content");
}
} // namespace velmora::Lirado
