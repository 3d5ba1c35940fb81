/*
 * Keeps four focus properties on one tree node and passes their changes on to registered
 * listeners. The properties report to this object first, and modelPropertyChanged hands the same
 * property on, so reset and copyFrom notify by the same path as a direct write. The state is saved
 * as text taken from a table.
 */
#include "model/Focus.h"

#include "model/ListenerCalls.h"
#include "model/StateIdentifiers.h"

namespace velmora::Lirado::Model
{
namespace
{
using velmora::MusicTheory::Frequency;

juce::Range<Frequency> zeroFrequencyRange()
{
    return { Frequency (0.0), Frequency (0.0) };
}
} // namespace

Focus::Focus (juce::ValueTree focusNode, juce::UndoManager* undo)
    : ModelObject (std::move (focusNode), undo),
      state (getTree(), StateIDs::state, undo, State::disabled),
      frequencyRange (getTree(), StateIDs::frequencyRange, undo, zeroFrequencyRange()),
      untransposedFrequencyRange (getTree(), StateIDs::untransposedFrequencyRange, undo, getDefaultUntransposedFrequencyRange()),
      azimuthRange (getTree(), StateIDs::azimuthRange, undo, juce::Range<double> (-1.0, 1.0))
{
    // Without this subscription modelPropertyChanged would not be called for these properties, and
    // the focus listeners would hear nothing.
    listenTo (state, frequencyRange, untransposedFrequencyRange, azimuthRange);
}

Focus::~Focus() = default;

bool Focus::isEnabled() const
{
    // Compared with disabled rather than enabled, so that enabledInverted counts as enabled too.
    return state.get() != State::disabled;
}

bool Focus::isInverted() const
{
    return state.get() == State::enabledInverted;
}

void Focus::reset()
{
    state.resetToDefault();
    frequencyRange.resetToDefault();
    untransposedFrequencyRange.resetToDefault();
    azimuthRange.resetToDefault();
}

void Focus::copyFrom (const juce::ValueTree& storedFocus)
{
    getTree().copyPropertiesFrom (storedFocus, getUndoManager());
}

void Focus::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Focus::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

juce::Range<Frequency> Focus::getDefaultUntransposedFrequencyRange()
{
    // Built once, on the first call, then returned by copy; the constructor uses it as the
    // property's default.
    static const juce::Range<Frequency> range (Frequency (50.0), Frequency (8000.0));
    return range;
}

void Focus::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    velmora::callListenersLastFirst (listeners, [&property] (Listener& listener) { listener.focusPropertyChanged (property); });
}
} // namespace velmora::Lirado::Model

namespace velmora
{
namespace
{
// The order must match the numbers of Focus::State, because the enum value is used as the
// position: enabledInverted is 2 and its text stands at index 2.
const std::initializer_list<const char*> focusStateTexts { "disabled", "enabled", "enabledInverted" };
}

juce::var StoredForm<Lirado::Model::Focus::State>::toVar (Lirado::Model::Focus::State value)
{
    return writeEnumerationText (static_cast<int> (value), focusStateTexts);
}

Lirado::Model::Focus::State StoredForm<Lirado::Model::Focus::State>::fromVar (const juce::var& stored)
{
    return static_cast<Lirado::Model::Focus::State> (readEnumerationText (stored, focusStateTexts));
}
} // namespace velmora
