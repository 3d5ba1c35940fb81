/*
 * Stores a chord sequence in two parallel lists and hands out heap copies through the abstract
 * interface, so callers hold no reference into the lists. append is the one place that grows the
 * lists and keeps them equally long, which lets both accessors check an index against the entry
 * count alone.
 */
#include "dsp/harmony/FerloResult.h"

#include "dsp/vector/VectorOperations.h"

#include <new>

bool FerloResultIf::CreateInstance (FerloResultIf*& out)
{
    vmrfInitDispatch (-1);
    out = new (std::nothrow) FerloResult();
    return out != nullptr;
}

void FerloResultIf::DestroyInstance (FerloResultIf*& result)
{
    delete result;
    result = nullptr;
}

int FerloResult::GetNumEntries()
{
    return static_cast<int> (entries.size());
}

std::unique_ptr<FerloResultEntry> FerloResult::GetEntry (int index)
{
    if (index < 0 || index >= GetNumEntries())
        return std::make_unique<FerloResultEntry>();
    return std::make_unique<FerloResultEntry> (entries[static_cast<size_t> (index)]);
}

std::vector<std::unique_ptr<FerloResultEntry>> FerloResult::GetAlternatives (int index)
{
    std::vector<std::unique_ptr<FerloResultEntry>> copies;
    if (index < 0 || index >= GetNumEntries())
        return copies;
    for (const auto& alternative : alternativesOfEntries[static_cast<size_t> (index)])
        copies.push_back (std::make_unique<FerloResultEntry> (alternative));
    return copies;
}

void FerloResult::append (const FerloResultEntry& entry, std::vector<FerloResultEntry> alternatives)
{
    entries.push_back (entry);
    // Takes back the first push when the second throws; otherwise later indices would pair entries
    // with the wrong alternatives.
    try
    {
        alternativesOfEntries.push_back (std::move (alternatives));
    }
    catch (...)
    {
        entries.pop_back();
        throw;
    }
}
