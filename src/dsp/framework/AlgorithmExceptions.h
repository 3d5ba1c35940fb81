#pragma once

#include "dsp/framework/TypeNames.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace velmora::AlgorithmExceptions
{
/** Shortens a readable type name in place: removes every "struct ", then every "class ", then every
    "velmora::", then every space, searching again from the start after each removal so that occurrences
    formed by a removal go too. [any thread] */
void prettifyTypeName (std::string& name);

/** The text of an exception: "[" typeName "] " when the type name is not empty, then the message, ": "
    when both message and detail are not empty, then the detail. [any thread] Allocates. */
std::string formatMessage (const std::string& typeName, const std::string& message, const std::string& detail);

/** The shortened name of the source's type, or the empty string for a null source. A polymorphic source
    is named by its dynamic (most-derived) type, anything else by the pointer's static type.
    [any thread] Allocates. */
template <typename Source>
std::string describeSourceType (const Source* source)
{
    if (source == nullptr)
        return {};

    std::string name;
    if constexpr (std::is_polymorphic_v<Source>)
        name = readableTypeName (typeid (*source));
    else
        name = readableTypeName (typeid (Source));

    prettifyTypeName (name);
    return name;
}

/** The base of every error of the algorithm framework. It stores only its finished text, "[Type] message:
    detail", composed once on construction; what() returns it. Copyable, thrown by value. A failure to
    compose the text propagates as std::bad_alloc. */
class Error : public std::runtime_error
{
public:
    /** An error raised by `source` (may be null; used only to name its type). [any thread] Allocates. */
    template <typename Source>
    Error (const Source* source, const std::string& message, const std::string& detail)
        : std::runtime_error (formatMessage (describeSourceType (source), message, detail))
    {
    }

    /** An error without a source. [any thread] Allocates. */
    Error (std::nullptr_t, const std::string& message, const std::string& detail);
};

// Each kind supplies its fixed message; the text is "[Type] fixed message: detail".
#define VELMORA_ALGORITHM_EXCEPTION_KIND(KindName, fixedMessage)                                                       \
    class KindName : public Error                                                                                      \
    {                                                                                                                  \
    public:                                                                                                            \
        static constexpr const char* message = fixedMessage;                                                           \
                                                                                                                       \
        template <typename Source>                                                                                     \
        KindName (const Source* source, const std::string& detail) : Error (source, message, detail)                   \
        {                                                                                                              \
        }                                                                                                              \
                                                                                                                       \
        KindName (std::nullptr_t, const std::string& detail) : Error (nullptr, message, detail) {}                     \
    };

/** Invalid argument(s) given: channel layouts, specifications and multichannel containers. */
VELMORA_ALGORITHM_EXCEPTION_KIND (InvalidArgument, "Invalid argument(s) given")
/** Instance is in an invalid state: specifications and wrappers. */
VELMORA_ALGORITHM_EXCEPTION_KIND (InvalidState, "Instance is in an invalid state")
/** Cannot prepare instance: the joined messages of a failed prepare check. */
VELMORA_ALGORITHM_EXCEPTION_KIND (CannotPrepare, "Cannot prepare instance")
/** Instance cannot process: the joined messages of a failed process-argument check. */
VELMORA_ALGORITHM_EXCEPTION_KIND (CannotProcess, "Instance cannot process")
/** Instance cannot compute aux output: a refused aux-output request. */
VELMORA_ALGORITHM_EXCEPTION_KIND (CannotComputeAuxOutput, "Instance cannot compute aux output")

#undef VELMORA_ALGORITHM_EXCEPTION_KIND

/** A parameter value that violates its declaration; the detail is "key: " + key + "; " + text. */
class InvalidParameterValue : public Error
{
public:
    static constexpr const char* message = "Invalid parameter value";

    /** [any thread] Allocates. */
    template <typename Source>
    InvalidParameterValue (const Source* source, const std::string& key, const std::string& text)
        : Error (source, message, "key: " + key + "; " + text)
    {
    }

    /** Without a source. [any thread] Allocates. */
    InvalidParameterValue (std::nullptr_t, const std::string& key, const std::string& text);
};

/** A required parameter that is absent from the set; the detail is the bare key. */
class MissingRequiredParameter : public Error
{
public:
    static constexpr const char* message = "Missing required parameter";

    /** [any thread] Allocates. */
    template <typename Source>
    MissingRequiredParameter (const Source* source, const std::string& key) : Error (source, message, key)
    {
    }

    /** Without a source. [any thread] Allocates. */
    MissingRequiredParameter (std::nullptr_t, const std::string& key);
};
} // namespace velmora::AlgorithmExceptions
