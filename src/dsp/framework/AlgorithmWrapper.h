#pragma once

#include "dsp/framework/Algorithm.h"

namespace velmora
{
/** The holder of the one algorithm a wrapper runs: the owner (the wrapper itself, as an algorithm), the
    options and insert position with which the wrapped algorithm becomes the owner's child, the wrapped
    algorithm and whether the holder deletes it. A wrapper class derives from its Algorithm base first and
    from this holder second. [message thread] for setting; [any thread] for reading. */
template <typename In, typename Out>
class AlgorithmWrapper
{
public:
    using WrappedAlgorithm = Algorithm<In, Out>;

    /** An empty holder for `owner`; the wrapped algorithm will be added to owner's children with `options` at
        `position` (see AlgorithmBase::addChild). No allocation. */
    explicit AlgorithmWrapper (AlgorithmBase& owner, AlgorithmBase::ChildOptions options = AlgorithmBase::ChildOptions::all,
                               int position = 0) noexcept
        : ownerAlgorithm (owner), childOptions (options), insertPosition (position)
    {
    }

    AlgorithmWrapper (const AlgorithmWrapper&) = delete;
    AlgorithmWrapper& operator= (const AlgorithmWrapper&) = delete;

    /** Deletes the wrapped algorithm when the holder owns it. */
    virtual ~AlgorithmWrapper() { releaseAlgorithm(); }

    /** Replaces the wrapped algorithm: the previous one leaves the owner's children (and is deleted when
        owned, unless it is given again), then `algorithm` (null: none) is stored with `owned` and added to
        the owner's children. Set it while the owner is unprepared. [message thread] Allocates. */
    void setAlgorithm (WrappedAlgorithm* algorithm, bool owned)
    {
        if (wrappedAlgorithm != nullptr)
        {
            ownerAlgorithm.removeChild (*wrappedAlgorithm);
            if (ownsWrappedAlgorithm && wrappedAlgorithm != algorithm)
                delete wrappedAlgorithm;
        }
        wrappedAlgorithm = algorithm;
        ownsWrappedAlgorithm = owned && algorithm != nullptr;
        if (wrappedAlgorithm != nullptr)
            ownerAlgorithm.addChild (*wrappedAlgorithm, childOptions, insertPosition);
    }

    /** The wrapped algorithm, or null. [any thread] */
    [[nodiscard]] WrappedAlgorithm* getAlgorithm() const noexcept { return wrappedAlgorithm; }

    /** True when the holder deletes the wrapped algorithm. [any thread] */
    [[nodiscard]] bool ownsAlgorithm() const noexcept { return ownsWrappedAlgorithm; }

protected:
    /** Throws AlgorithmExceptions::InvalidState "no algorithm was set" (the holder as source) when empty. */
    void checkAlgorithmSet() const
    {
        if (wrappedAlgorithm == nullptr)
            throw AlgorithmExceptions::InvalidState (this, "no algorithm was set");
    }

private:
    void releaseAlgorithm() noexcept
    {
        if (wrappedAlgorithm == nullptr)
            return;
        ownerAlgorithm.removeChild (*wrappedAlgorithm);
        if (ownsWrappedAlgorithm)
            delete wrappedAlgorithm;
        wrappedAlgorithm = nullptr;
        ownsWrappedAlgorithm = false;
    }

    AlgorithmBase& ownerAlgorithm;
    AlgorithmBase::ChildOptions childOptions;
    int insertPosition;
    WrappedAlgorithm* wrappedAlgorithm = nullptr;
    bool ownsWrappedAlgorithm = false;
};
} // namespace velmora
