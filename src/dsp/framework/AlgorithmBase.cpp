/*
 * Runs the life cycle of a tree of algorithms: each step works on one node and recurses through
 * its list of children. A parameter set is checked across the whole tree before anything is
 * prepared, then children are prepared ahead of their parent, and a failure on the way undoes the
 * work. The prepared flag gates reset, process parameters and aux-output checks, while the options
 * recorded for a child decide whether parameters travel down to it and aux outputs come up from
 * it. Derived classes plug into the virtual hooks, whose defaults stand at the end.
 */
#include "dsp/framework/AlgorithmBase.h"

#include "dsp/framework/AlgorithmExceptions.h"
#include "dsp/framework/AlgorithmUtils.h"

#include <algorithm>
#include <exception>
#include <sstream>

namespace velmora
{
AlgorithmBase::AlgorithmBase (const std::string& typeId, const std::string& instanceName)
    : storedTypeId (typeId), storedInstanceName (instanceName)
{
    if (storedInstanceName.empty())
    {
        // Two unnamed instances alive at the same time have different addresses and therefore get
        // different names.
        std::ostringstream stream;
        stream << static_cast<const void*> (this);
        storedInstanceName = stream.str();
    }
}

AlgorithmBase::~AlgorithmBase() = default;

const AlgorithmBase::ChildOptions* AlgorithmBase::getChildOptions (const AlgorithmBase& child) const noexcept
{
    // The map is keyed by non-const pointers; the cast serves the lookup only and the child is not
    // modified.
    const auto position = childOptions.find (const_cast<AlgorithmBase*> (&child));
    return position != childOptions.end() ? &position->second : nullptr;
}

void AlgorithmBase::addChild (AlgorithmBase& child, ChildOptions options, int position)
{
    childOptions[&child] = options;
    child.parent = this;

    const auto count = static_cast<int> (children.size());
    if (position < 0 || count == 0)
    {
        children.push_back (&child);
        return;
    }

    // No caller passes a position past the end; such a child is appended rather than written out of range.
    const int index = std::min (std::max (position, count - 1), count);
    children.insert (children.begin() + index, &child);
}

void AlgorithmBase::addChild (AlgorithmBase* child, ChildOptions options, int position)
{
    if (child == nullptr)
        throw AlgorithmExceptions::InvalidArgument (this, "child must not be null");
    addChild (*child, options, position);
}

void AlgorithmBase::removeChild (AlgorithmBase& child)
{
    childOptions.erase (&child);
    const auto position = std::find (children.begin(), children.end(), &child);
    if (position != children.end())
        children.erase (position);
}

ValidationResult AlgorithmBase::checkPrepareParameters (const Parameters& parameters)
{
    if (prepared)
        return ValidationResult (false, "was already prepared");

    try
    {
        ValidationResult collected (true);
        collected.merge (validatePrepareParameters (parameters));
        // A child runs this same function on its derived set, so its messages already carry its
        // own description before this one is put in front. A child that is still prepared fails
        // here, which means the whole tree has to be unprepared first.
        for (auto* child : children)
            collected.merge (validateChildPrepareParameters (parameters, *child));

        ValidationResult result (true);
        result.merge (AlgorithmUtils::getDescription (*this), collected);
        return result;
    }
    catch (const std::exception& error)
    {
        return ValidationResult (false, error.what());
    }
    catch (...)
    {
        return ValidationResult (false, "unknown exception");
    }
}

void AlgorithmBase::prepare (const Parameters& parameters, bool reset)
{
    const auto check = checkPrepareParameters (parameters);
    if (! check.isValid())
        throw AlgorithmExceptions::CannotPrepare (this, check.getMessage());

    try
    {
        // Each child repeats the check for its own subtree, so a grandchild is checked three times
        // in one prepare of the root. Children come first so that onPrepare can rely on them being
        // ready.
        for (auto* child : children)
            prepareChild (parameters, *child);

        onPrepare (parameters);

        // getPrepareParameters hands out a reference to this member, so the caller may have passed
        // the stored set itself; there is nothing to copy then.
        if (&parameters != &preparedParameters)
            preparedParameters = parameters;

        // Set before the reset below, so an overridden reset already sees a prepared algorithm
        // with its stored set. The default reset needs that set, because it runs onPrepare a
        // second time.
        prepared = true;

        if (reset)
        {
            // prepareChild passes no reset, so the tree is reset once from the top. If every level
            // reset on its own, a grandchild would be reset three times.
            for (auto* child : children)
                child->resetRecursive();
            this->reset();
        }
    }
    catch (...)
    {
        rollBackPrepare();
        // Rethrows the first failure; whatever rollBackPrepare met was swallowed there.
        throw;
    }
}

void AlgorithmBase::rollBackPrepare() noexcept
{
    // Every child was unprepared when the check passed, so whatever is prepared now was prepared by this
    // call. Only a class's own releaseResources could throw here; the caller hears of the first failure.
    prepared = false;
    processCalled = false;
    preparedParameters.clear();
    for (auto* child : children)
    {
        // Each child has its own try block, so one that throws does not keep the rest prepared.
        // Children that were not reached, or that rolled themselves back, return from unprepare at
        // once.
        try
        {
            child->unprepare();
        }
        catch (...)
        {
        }
    }
    try
    {
        // Runs even when onPrepare stopped halfway or was not reached, so an override must cope
        // with resources that were not allocated.
        releaseResources();
    }
    catch (...)
    {
    }
}

void AlgorithmBase::unprepare()
{
    if (! prepared)
        return;

    // The flags fall before any resource is released, so an exception from releaseResources still
    // leaves this algorithm marked as unprepared.
    prepared = false;
    processCalled = false;
    preparedParameters.clear();
    for (auto* child : children)
        child->unprepare();
    releaseResources();
}

void AlgorithmBase::resetRecursive()
{
    if (! prepared)
        return;

    for (auto* child : children)
        child->resetRecursive();
    reset();
}

ValidationResult AlgorithmBase::setProcessParameter (const std::string& name, const any& value)
{
    if (! prepared)
        return ValidationResult (false, "is not prepared");

    // Starts as true so that an override that leaves it untouched still lets the children be
    // asked.
    bool forward = true;
    auto accepted = onSetProcessParameter (name, value, forward);
    // Only on this path does the caller receive the algorithm's own message; the result built at
    // the end carries just yes or no.
    if (! forward)
        return accepted;

    bool anyAccepted = accepted.isValid();
    for (auto* child : children)
    {
        // With three forwarding children of which the second accepts, the third is not asked.
        if (anyAccepted)
            break;
        const auto* options = getChildOptions (*child);
        // An entry without recorded options counts as forwarding nothing.
        if (options != nullptr && options->forwardProcessParameters)
            anyAccepted = child->setProcessParameter (name, value).isValid();
    }
    return ValidationResult (anyAccepted);
}

std::vector<ParameterInfo> AlgorithmBase::getAuxOutputInfos() const
{
    std::vector<ParameterInfo> infos (auxOutputInfos);
    for (auto* child : children)
    {
        const auto* options = getChildOptions (*child);
        if (options != nullptr && options->forwardAuxOutputs)
        {
            const auto childInfos = child->getAuxOutputInfos();
            infos.insert (infos.end(), childInfos.begin(), childInfos.end());
        }
    }
    return infos;
}

// Searches in the order of getAuxOutputInfos but builds no list, which keeps the check usable on
// the audio thread. A matching name with another value type does not count.
bool AlgorithmBase::declaresAuxOutput (const std::string& name, const std::type_info& type) const noexcept
{
    for (const auto& info : auxOutputInfos)
        if (info.getName() == name && info.getType() == type)
            return true;

    for (auto* child : children)
    {
        const auto* options = getChildOptions (*child);
        if (options != nullptr && options->forwardAuxOutputs && child->declaresAuxOutput (name, type))
            return true;
    }
    return false;
}

ValidationResult AlgorithmBase::checkAuxOutput (const std::string& name, const std::type_info* type, bool& found) const
{
    // The null test comes first because the type is dereferenced right after it. From here on
    // `found` stays true even when a flag check fails, so the recursive search stops with that
    // message.
    found = type != nullptr && declaresAuxOutput (name, *type);
    if (! found)
        return ValidationResult (false, "requested aux output is not supported");
    if (! prepared)
        return ValidationResult (false, "was not prepared");
    if (! processCalled)
        return ValidationResult (false, "process() was not called yet");
    return ValidationResult (true);
}

ValidationResult AlgorithmBase::checkAuxOutputRecursive (const std::string& name, const std::type_info* type,
                                                         bool& found) const
{
    auto result = checkAuxOutput (name, type, found);
    if (found)
        return result;

    // The default checkAuxOutput has already searched the declarations of forwarding children, so
    // this loop finds something only where an override answers differently.
    for (auto* child : children)
    {
        const auto* options = getChildOptions (*child);
        if (options == nullptr || ! options->forwardAuxOutputs)
            continue;

        auto childResult = child->checkAuxOutputRecursive (name, type, found);
        if (found)
            return childResult;
    }

    found = false;
    return ValidationResult (false, "requested aux output is not supported");
}

ValidationResult AlgorithmBase::checkAuxOutputRecursive (const std::string& name, const std::type_info& type) const
{
    bool found = false;
    return checkAuxOutputRecursive (name, &type, found);
}

// Checks neither the flags nor the value type, so callers need checkAuxOutputRecursive beforehand.
// An empty value means the search goes on.
any AlgorithmBase::computeAuxOutputRecursive (const std::string& name)
{
    auto value = computeAuxOutput (name);
    if (value.has_value())
        return value;

    for (auto* child : children)
    {
        const auto* options = getChildOptions (*child);
        if (options == nullptr || ! options->forwardAuxOutputs)
            continue;

        auto childValue = child->computeAuxOutputRecursive (name);
        if (childValue.has_value())
            return childValue;
    }
    return {};
}

void AlgorithmBase::addPrepareParameter (const ParameterBase& parameter)
{
    prepareParameterInfos.emplace_back (parameter, this);
}

void AlgorithmBase::addProcessParameter (const ParameterBase& parameter)
{
    processParameterInfos.emplace_back (parameter, this);
}

void AlgorithmBase::addAuxOutput (const ParameterBase& parameter) { auxOutputInfos.emplace_back (parameter, this); }

ValidationResult AlgorithmBase::validatePrepareParameter (const ParameterBase& parameter,
                                                          const Parameters& parameters) const
{
    const auto position = parameters.find (parameter.getName(), this);
    if (position == parameters.end())
    {
        if (parameter.isRequired())
            return ValidationResult (false, "Missing required parameter: " + parameter.getName());
        return ValidationResult (true);
    }
    return parameter.validate (position->second);
}

ValidationResult AlgorithmBase::validatePrepareParameters (const Parameters& parameters)
{
    ValidationResult result (true);
    // Does not stop at the first failure: two missing required parameters are both reported.
    for (const auto& info : prepareParameterInfos)
        result.merge (validatePrepareParameter (info, parameters));
    return result;
}

ValidationResult AlgorithmBase::validateChildPrepareParameters (const Parameters& parameters, AlgorithmBase& child)
{
    return child.checkPrepareParameters (deriveChildParameters (parameters, child));
}

void AlgorithmBase::prepareChild (const Parameters& parameters, AlgorithmBase& child)
{
    child.prepare (deriveChildParameters (parameters, child), false);
}

// Used for both the check and the preparation of a child, so an override must give the same set
// each time, or a child is prepared with values that the parent's check did not see.
Parameters AlgorithmBase::deriveChildParameters (const Parameters& parameters, const AlgorithmBase&)
{
    return parameters;
}

void AlgorithmBase::onPrepare (const Parameters&) {}

ValidationResult AlgorithmBase::onSetProcessParameter (const std::string&, const any&, bool& forward)
{
    forward = true;
    return ValidationResult (false);
}

any AlgorithmBase::computeAuxOutput (const std::string&) { return {}; }

void AlgorithmBase::reset()
{
    // Released first so that onPrepare starts from the same state as in a fresh prepare.
    releaseResources();
    // The stored set is passed as it is: a copy would allocate on every reset.
    onPrepare (preparedParameters);
}

void AlgorithmBase::releaseResources() {}
} // namespace velmora
