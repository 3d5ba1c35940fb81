#pragma once

#include "library/LibraryProvider.h"

#include <memory>
#include <vector>

namespace velmora::Lirado
{
/** The registered library providers, in registration order. Providers registered as owned are
    deleted with the list (after the list of all providers has been cleared); the others belong to
    whoever registered them and must outlive the list. [message thread] */
class LibraryProviderList
{
public:
    LibraryProviderList() = default;
    ~LibraryProviderList();

    LibraryProviderList (const LibraryProviderList&) = delete;
    LibraryProviderList& operator= (const LibraryProviderList&) = delete;

    /** Appends `provider`; with `owned` the list deletes it when the list is destroyed. A null
        provider is ignored. */
    void add (LibraryProvider* provider, bool owned);

    /** Every registered provider, in registration order (not owning). */
    const std::vector<LibraryProvider*>& getProviders() const noexcept { return providers; }

private:
    std::vector<LibraryProvider*> providers;
    std::vector<std::unique_ptr<LibraryProvider>> ownedProviders;
};
} // namespace velmora::Lirado
