#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velmora
{
/** The answer of a check of the algorithm framework: whether it passed, and the reasons in the order
    they were added. Validity and the presence of messages are independent (a passed check may carry a
    message, a failed one none). The message list is created on the first message; copies (construction
    and assignment) always get their own list. Not thread-safe; allocates when messages are added or
    copied. */
class ValidationResult
{
public:
    /** A result without messages. [any thread] */
    explicit ValidationResult (bool ok) noexcept;

    /** A result carrying `message` when it is not empty. [any thread] Allocates. */
    ValidationResult (bool ok, const std::string& message);

    /** As above, for a C string (null counts as empty). [any thread] Allocates. */
    ValidationResult (bool ok, const char* message);

    /** Copies the flag and makes its own copy of the messages. [any thread] Allocates. */
    ValidationResult (const ValidationResult& other);

    /** Takes over other's messages; other keeps its flag and has none. [any thread] */
    ValidationResult (ValidationResult&& other) noexcept;

    /** Copies the flag and the messages into an own list; assigning to itself changes nothing. On
        std::bad_alloc this result is unchanged. [any thread] Allocates. */
    ValidationResult& operator= (const ValidationResult& other);

    /** Takes over other's flag and messages. [any thread] */
    ValidationResult& operator= (ValidationResult&& other) noexcept;

    ~ValidationResult();

    /** True when the check passed. [any thread] */
    [[nodiscard]] bool isValid() const noexcept { return ok; }

    /** Appends `text` (also an empty one) and marks the result failed. [any thread] Allocates. */
    void addError (const std::string& text);

    /** As above, for a C string (null appends an empty message). [any thread] Allocates. */
    void addError (const char* text);

    /** Valid only when both were; appends other's messages after this one's, in their order.
        [any thread] Allocates. */
    ValidationResult& merge (const ValidationResult& other);

    /** As merge, each of other's messages appended as prefix + ": " + message. [any thread] Allocates. */
    ValidationResult& merge (const std::string& prefix, const ValidationResult& other);

    /** As above, for a C string prefix. [any thread] Allocates only when other has messages. */
    ValidationResult& merge (const char* prefix, const ValidationResult& other);

    /** All messages joined with "; " in order; empty when there are none. [any thread] Allocates. */
    [[nodiscard]] std::string getMessage() const;

    /** The messages in the order added (an empty list when none was added). [any thread] */
    [[nodiscard]] const std::vector<std::string>& getMessages() const noexcept;

private:
    std::vector<std::string>& messageList();

    bool ok = true;
    std::unique_ptr<std::vector<std::string>> messages;
};
} // namespace velmora
