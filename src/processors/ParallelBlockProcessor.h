#pragma once

namespace velmora
{
/** Runs several processors over one stream of blocks of type T, each on a thread of its own. */
template <typename T>
class ParallelBlockProcessor
{
public:
    /** One consumer of blocks. */
    class Processor
    {
    public:
        virtual ~Processor() = default;

        /** Consumes one block; may only read it during the call. */
        virtual void process (const T& block) = 0;

        /** Runs once after the last block; does nothing by default. */
        virtual void finish() {}
    };
};
} // namespace velmora
