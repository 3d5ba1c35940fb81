#pragma once

#include "controllers/ControllerBase.h"
#include "model/ModelPropertyListener.h"

namespace velmora::Lirado
{
class Application;

/** Writes the settings file whenever the last opened song changes, so that a start after a crash
    reopens that song instead of counting as a first start. The writes of one burst of changes are
    combined into one. [message thread] */
class LastProjectSettingsWriter : public ControllerBase,
                                  private velmora::ModelPropertyListener,
                                  private juce::AsyncUpdater
{
public:
    explicit LastProjectSettingsWriter (Application& application);
    ~LastProjectSettingsWriter() override;

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void handleAsyncUpdate() override;
};
} // namespace velmora::Lirado
