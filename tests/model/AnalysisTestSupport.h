#pragma once

#include "model/Grid.h"
#include "model/ModelPropertySpec.h"

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

// Helpers shared by the tests of chords, sections, notes and the analysis model.
namespace analysis_test
{
/** A grid whose points lie at the given seconds (no metric positions). */
inline velmora::Lirado::Model::Grid makeGrid (std::initializer_list<double> seconds)
{
    std::vector<velmora::Lirado::Model::Grid::Point> points;

    for (auto s : seconds)
        points.emplace_back (juce::RelativeTime (s));

    return velmora::Lirado::Model::Grid (std::move (points));
}

/** The "timestamp" values of the children of `listNode`, in child order, read from the tree itself. */
inline std::vector<double> storedTimes (const juce::ValueTree& listNode)
{
    std::vector<double> result;

    for (const auto& child : listNode)
        result.push_back (static_cast<double> (child.getProperty ("timestamp")));

    return result;
}

/** The names of the properties of `node`, in the node's order. */
inline std::vector<std::string> propertyNames (const juce::ValueTree& node)
{
    std::vector<std::string> result;

    for (int i = 0; i < node.getNumProperties(); ++i)
        result.push_back (node.getPropertyName (i).toString().toStdString());

    return result;
}

/** Seconds as the shortest text ("2", "1.5"). */
inline std::string formatSeconds (double seconds)
{
    std::ostringstream text;
    text << seconds;
    return text.str();
}

/** Records the calls a list makes on its listeners as short texts, e.g. "added 1.5",
    "removed 2", "property timestamp 3", "list". The owning test registers it. */
struct CallLog
{
    void add (const std::string& kind, double seconds)
    {
        calls.push_back (kind + " " + formatSeconds (seconds));
    }

    void addProperty (const velmora::ModelPropertySpec& spec, double seconds)
    {
        calls.push_back ("property " + spec.getName().toString().toStdString() + " " + formatSeconds (seconds));
    }

    void addListChange() { calls.push_back ("list"); }

    int count (const std::string& prefix) const
    {
        int n = 0;

        for (const auto& call : calls)
            if (call.rfind (prefix, 0) == 0)
                ++n;

        return n;
    }

    std::vector<std::string> calls;
};
} // namespace analysis_test
