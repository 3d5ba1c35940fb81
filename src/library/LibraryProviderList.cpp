/*
 * Records providers as plain pointers and additionally takes ownership of some.
 */
#include "library/LibraryProviderList.h"

namespace velmora::Lirado
{
LibraryProviderList::~LibraryProviderList()
{
    // Goes first so no dangling pointer remains while providers are destroyed.
    providers.clear();
    ownedProviders.clear();
}

void LibraryProviderList::add (LibraryProvider* provider, bool owned)
{
    if (provider == nullptr)
        return;
    providers.push_back (provider);
    if (owned)
        ownedProviders.emplace_back (provider);
}
} // namespace velmora::Lirado
