#pragma once

#include "model/ModelPropertyListener.h"

namespace velmora::Lirado
{
class Application;

/** Has the settings file written (without the message thread waiting for it) whenever the last
    opened song changes, so that a start after a crash reopens that song instead of counting as a
    first start; after a quit was asked for, the quit writes them. [message thread] */
class LastProjectSettingsWriter : private velmora::ModelPropertyListener
{
public:
    /** Listens to the setting `lastOpenedProjectLibraryId` of `application`, whose settings
        controller writes the file. */
    explicit LastProjectSettingsWriter (Application& application);

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

    Application& app;
};
} // namespace velmora::Lirado
