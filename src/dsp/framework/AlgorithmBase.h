#pragma once

#include "dsp/framework/Any.h"
#include "dsp/framework/ParameterInfo.h"
#include "dsp/framework/Parameters.h"
#include "dsp/framework/Tree.h"
#include "dsp/framework/ValidationResult.h"

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace velmora
{
/** The part of every algorithm of the framework that does not depend on its block types: names, declared
    parameters, the tree of building blocks and the prepare / reset / unprepare protocol, process
    parameters and aux outputs. Algorithm<In, Out> adds blocks and processing.

    Use: construct; set wrapped algorithms of composites; prepare with reset; process blocks, with
    setProcessParameter between them and aux-output queries after them; resetRecursive to clear history;
    unprepare before preparing with other parameters; destroy. A tree serves one thread at a time: prepare,
    unprepare and the checks of prepare parameters allocate (message or worker thread); process,
    setProcessParameter with values stored inside `any`, resetRecursive of algorithms that clear their
    history in place, and the aux-output check and compute of a prepared algorithm allocate nothing when
    they succeed (audio thread).

    The tree does not own children: a concrete parent decides whether it deletes the children it added. */
class AlgorithmBase : public Tree::Node<AlgorithmBase>
{
public:
    /** How a parent treats one child. A value-initialised record has no flag set. */
    struct ChildOptions
    {
        /** The child's declared prepare parameters count as part of the parent's declaration
            (recorded only; nothing reads it). */
        bool exposePrepareParameters = false;
        /** setProcessParameter may pass a parameter on to the child. */
        bool forwardProcessParameters = false;
        /** The child's aux outputs are offered as the parent's (declarations, checks and values). */
        bool forwardAuxOutputs = false;

        /** All three flags: the usual options of a building block. */
        static const ChildOptions all;
        /** No flag set; build other options by chaining the setters on it. */
        static const ChildOptions none;

        /** A copy with forwardProcessParameters set. */
        [[nodiscard]] constexpr ChildOptions setForwardProcessParameters() const noexcept
        {
            auto options = *this;
            options.forwardProcessParameters = true;
            return options;
        }

        /** A copy with forwardAuxOutputs set. */
        [[nodiscard]] constexpr ChildOptions setForwardAuxOutputs() const noexcept
        {
            auto options = *this;
            options.forwardAuxOutputs = true;
            return options;
        }
    };

    /** For derived constructors: `typeId` names the concrete class ("Hopping", "PushWrapper", ...). An
        empty `instanceName` is replaced by this object's address as an output stream writes a pointer, so
        every instance has a non-empty name. Unprepared, no parent, no children. [any thread] Allocates. */
    AlgorithmBase (const std::string& typeId, const std::string& instanceName);

    /** Frees names, declarations and stored parameters; does not touch the children. */
    ~AlgorithmBase() override;

    /** The class identifier. [any thread] Allocates (a copy). */
    [[nodiscard]] std::string getTypeId() const { return storedTypeId; }

    /** The instance name, never empty. [any thread] Allocates (a copy). */
    [[nodiscard]] std::string getInstanceName() const { return storedInstanceName; }

    /** True between a successful prepare and unprepare. [any thread] */
    [[nodiscard]] bool isPrepared() const noexcept { return prepared; }

    /** True once a block was processed since the last prepare (cleared only by unprepare). [any thread] */
    [[nodiscard]] bool wasProcessCalled() const noexcept { return processCalled; }

    /** The parameter set of the last prepare (empty while unprepared). [any thread] */
    [[nodiscard]] const Parameters& getPrepareParameters() const noexcept { return preparedParameters; }

    /** The declared prepare parameters in declaration order. [any thread] */
    [[nodiscard]] const std::vector<ParameterInfo>& getPrepareParameterInfos() const noexcept
    {
        return prepareParameterInfos;
    }

    /** The declared process parameters in declaration order (a declaration only). [any thread] */
    [[nodiscard]] const std::vector<ParameterInfo>& getProcessParameterInfos() const noexcept
    {
        return processParameterInfos;
    }

    /** The options recorded for `child`, or null when it is not a child. [any thread] */
    [[nodiscard]] const ChildOptions* getChildOptions (const AlgorithmBase& child) const noexcept;

    /** Adds `child` to the children with `options` (replacing options recorded earlier) and makes this
        algorithm its parent. A negative position, or no children yet, appends; otherwise the child goes to
        index max (position, number of children - 1), and past the end it is appended. Adding a child twice
        leaves it twice in the list. [message thread] Allocates. */
    void addChild (AlgorithmBase& child, ChildOptions options = ChildOptions::all, int position = -1);

    /** As above for a pointer; null throws AlgorithmExceptions::InvalidArgument "child must not be null".
        [message thread] Allocates. */
    void addChild (AlgorithmBase* child, ChildOptions options = ChildOptions::all, int position = -1);

    /** Forgets the options of `child` and removes its first occurrence from the children; deletes nothing
        and leaves the child's parent as it is. Not a child: nothing changes. [message thread] */
    void removeChild (AlgorithmBase& child);

    /** The whole tree's check of a parameter set: "was already prepared" (alone) when prepared; otherwise
        this algorithm's validatePrepareParameters and every child's validateChildPrepareParameters, each
        message prefixed with AlgorithmUtils::getDescription of this algorithm and ": ". An exception
        during the check becomes the only message (its what(), or "unknown exception").
        [message thread] Allocates. */
    [[nodiscard]] ValidationResult checkPrepareParameters (const Parameters& parameters);

    /** Checks the set (throwing AlgorithmExceptions::CannotPrepare with the joined messages, nothing
        changed), prepares the children (prepareChild), calls onPrepare, stores the set, becomes prepared
        and, with `reset`, resets the children deepest first and then itself. When a step after the check
        throws, the children prepared so far are unprepared and resources released before the exception
        leaves, so the tree stays unprepared and a later prepare can succeed. [message thread] Allocates. */
    virtual void prepare (const Parameters& parameters, bool reset);

    /** Unprepared: nothing. Otherwise clears the prepared and processed flags and the stored set,
        unprepares the children in order and releases this algorithm's resources. [message thread] */
    void unprepare();

    /** Prepared: resets the children (recursively, in order) and then this algorithm, keeping the processed
        flag. Unprepared: nothing. [audio thread for algorithms that clear their history in place] */
    void resetRecursive();

    /** Offers a process parameter: "is not prepared" when unprepared; otherwise to onSetProcessParameter
        and, when that lets it pass on and has not accepted it, to the children that forward process
        parameters, in order, until one accepts. The result says whether anything accepted, without the
        children's messages. [audio thread] No allocation when accepted or passed over without messages. */
    ValidationResult setProcessParameter (const std::string& name, const any& value);

    /** The declared aux outputs, followed by those of the children that forward them (recursively).
        [message thread] Allocates. */
    [[nodiscard]] std::vector<ParameterInfo> getAuxOutputInfos() const;

    /** Asks checkAuxOutput of this algorithm and then, depth first, of the children that forward aux
        outputs; the first answer that found a declaration of `name` with the value type `type` is
        returned, with `found` set. None: "requested aux output is not supported", found false.
        [audio thread] No allocation when it passes. */
    [[nodiscard]] ValidationResult checkAuxOutputRecursive (const std::string& name, const std::type_info* type,
                                                            bool& found) const;

    /** As above, without reporting whether a declaration was found. */
    [[nodiscard]] ValidationResult checkAuxOutputRecursive (const std::string& name, const std::type_info& type) const;

    /** The value of aux output `name`: this algorithm's computeAuxOutput when it holds one, else the first
        non-empty value of the children that forward aux outputs, depth first; else an empty any.
        [audio thread] No allocation for values stored inside `any`. */
    [[nodiscard]] any computeAuxOutputRecursive (const std::string& name);

protected:
    /** Declares a prepare parameter (a static declaration that outlives the algorithm). Allocates. */
    void addPrepareParameter (const ParameterBase& parameter);

    /** Declares a process parameter (a declaration only: setProcessParameter does not consult it). */
    void addProcessParameter (const ParameterBase& parameter);

    /** Declares an aux output by name and value type. Allocates. */
    void addAuxOutput (const ParameterBase& parameter);

    /** Checks one declared parameter against the set with this algorithm as scope: absent and required
        gives "Missing required parameter: " + name, absent and optional passes, present gives the
        declaration's own check (type, then condition). Allocates on failure. */
    [[nodiscard]] ValidationResult validatePrepareParameter (const ParameterBase& parameter,
                                                             const Parameters& parameters) const;

    /** Checks this algorithm's own declared prepare parameters, in declaration order. */
    [[nodiscard]] virtual ValidationResult validatePrepareParameters (const Parameters& parameters);

    /** The child's checkPrepareParameters of the set that deriveChildParameters gives for it. */
    [[nodiscard]] virtual ValidationResult validateChildPrepareParameters (const Parameters& parameters,
                                                                           AlgorithmBase& child);

    /** Prepares the child with the derived set and without reset. */
    virtual void prepareChild (const Parameters& parameters, AlgorithmBase& child);

    /** The set a child is checked and prepared with: by default a copy of the parent's. */
    [[nodiscard]] virtual Parameters deriveChildParameters (const Parameters& parameters, const AlgorithmBase& child);

    /** Reads the set and allocates what processing needs; the children are prepared already. */
    virtual void onPrepare (const Parameters& parameters);

    /** This algorithm's own answer to a process parameter: whether it accepted it (by default not, without
        a message) and, in `forward`, whether the children may be asked (by default yes). */
    virtual ValidationResult onSetProcessParameter (const std::string& name, const any& value, bool& forward);

    /** Looks `name` with value type `type` up in getAuxOutputInfos' declarations (without building the
        list). Not declared: "requested aux output is not supported", found false. Declared: found true, and
        "was not prepared" or "process() was not called yet" by this algorithm's own flags, else ok. */
    [[nodiscard]] virtual ValidationResult checkAuxOutput (const std::string& name, const std::type_info* type,
                                                           bool& found) const;

    /** The value of aux output `name`, or an empty any (the default). */
    [[nodiscard]] virtual any computeAuxOutput (const std::string& name);

    /** Clears the algorithm's history. By default releaseResources, then onPrepare with the stored set;
        algorithms with history override it to clear in place. */
    virtual void reset();

    /** Frees what onPrepare allocated (by default nothing). */
    virtual void releaseResources();

    /** Records that a block was processed (read by the aux-output check). */
    void markProcessCalled() noexcept { processCalled = true; }

private:
    [[nodiscard]] bool declaresAuxOutput (const std::string& name, const std::type_info& type) const noexcept;
    void rollBackPrepare() noexcept;

    // Named apart from the constructor arguments that every derived class takes (-Wshadow).
    std::string storedTypeId;
    std::string storedInstanceName;
    std::map<AlgorithmBase*, ChildOptions> childOptions;
    bool prepared = false;
    bool processCalled = false;
    std::vector<ParameterInfo> prepareParameterInfos;
    Parameters preparedParameters;
    std::vector<ParameterInfo> processParameterInfos;
    std::vector<ParameterInfo> auxOutputInfos;
};

inline constexpr AlgorithmBase::ChildOptions AlgorithmBase::ChildOptions::all { true, true, true };
inline constexpr AlgorithmBase::ChildOptions AlgorithmBase::ChildOptions::none {};
} // namespace velmora
