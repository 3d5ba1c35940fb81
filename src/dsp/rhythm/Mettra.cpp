/*
 * Supplies the parts of the tracker interface that need no live instance: releasing one, which
 * also nulls the caller's pointer, and fixed version and build-date answers.
 */
#include "dsp/rhythm/Mettra.h"

#include "dsp/rhythm/MettraCodes.h"

int CMettra_If::DestroyInstance (CMettra_If*& p)
{
    if (p == nullptr)
        return MettraCodes::kInvalidArgument;
    delete p;
    p = nullptr;
    return MettraCodes::kOk;
}

int CMettra_If::GetVersion (int part)
{
    switch (part)
    {
        case 1: return 2;
        case 2: return 9;
        case 3: return 27672;
        default: return 3;
    }
}

const char* CMettra_If::GetBuildDate()
{
    return "Jun 17 2021";
}
