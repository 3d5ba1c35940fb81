/*
 * Keeps the outcome of a check as a flag plus a message list that exists only once it is needed,
 * so a plain pass or fail allocates nothing. The message constructors, addError and merge write
 * through messageList, which creates the list on demand, while the readers treat a null list as an
 * empty one. addError and merge can only turn a valid result into a failed one; assignment alone
 * can make it valid again.
 */
#include "dsp/framework/ValidationResult.h"

#include <utility>

namespace velmora
{
ValidationResult::ValidationResult (bool isOk) noexcept : ok (isOk) {}

ValidationResult::ValidationResult (bool isOk, const std::string& message) : ok (isOk)
{
    if (! message.empty())
        messageList().push_back (message);
}

ValidationResult::ValidationResult (bool isOk, const char* message) : ok (isOk)
{
    if (message != nullptr && *message != '\0')
        messageList().push_back (message);
}

ValidationResult::ValidationResult (const ValidationResult& other)
    : ok (other.ok),
      messages (other.messages != nullptr ? std::make_unique<std::vector<std::string>> (*other.messages) : nullptr)
{
}

ValidationResult::ValidationResult (ValidationResult&& other) noexcept
    : ok (other.ok), messages (std::move (other.messages))
{
}

ValidationResult& ValidationResult::operator= (const ValidationResult& other)
{
    if (this != &other)
    {
        // Copy first, so that a failed copy leaves this result as it was.
        auto copy = other.messages != nullptr ? std::make_unique<std::vector<std::string>> (*other.messages) : nullptr;
        // Neither this nor the move below can throw, so flag and messages change together.
        ok = other.ok;
        messages = std::move (copy);
    }
    return *this;
}

ValidationResult& ValidationResult::operator= (ValidationResult&& other) noexcept
{
    if (this != &other)
    {
        ok = other.ok;
        messages = std::move (other.messages);
    }
    return *this;
}

ValidationResult::~ValidationResult() = default;

std::vector<std::string>& ValidationResult::messageList()
{
    if (messages == nullptr)
        messages = std::make_unique<std::vector<std::string>>();
    return *messages;
}

void ValidationResult::addError (const std::string& text)
{
    messageList().push_back (text);
    // Set after the append, so the flag stays as it was when the append throws.
    ok = false;
}

void ValidationResult::addError (const char* text) { addError (std::string (text != nullptr ? text : "")); }

ValidationResult& ValidationResult::merge (const ValidationResult& other)
{
    // An empty source is skipped, so that no list is created for nothing.
    if (other.messages != nullptr && ! other.messages->empty())
    {
        // Copy before appending: other may be this very result.
        const std::vector<std::string> appended (*other.messages);
        auto& list = messageList();
        list.insert (list.end(), appended.begin(), appended.end());
    }
    // A failed result without messages still makes this one fail.
    ok = ok && other.ok;
    return *this;
}

ValidationResult& ValidationResult::merge (const std::string& prefix, const ValidationResult& other)
{
    if (other.messages != nullptr && ! other.messages->empty())
    {
        // Built in full before the append, because other may be this very result and a growing
        // list would invalidate the strings being read. Prefix "gain" turns "too low" into "gain:
        // too low".
        std::vector<std::string> appended;
        appended.reserve (other.messages->size());
        for (const auto& message : *other.messages)
            appended.push_back (prefix + ": " + message);

        auto& list = messageList();
        list.insert (list.end(), appended.begin(), appended.end());
    }
    ok = ok && other.ok;
    return *this;
}

ValidationResult& ValidationResult::merge (const char* prefix, const ValidationResult& other)
{
    // Checks that pass merge under fixed prefixes on the audio thread: build no prefix text for them.
    if (other.messages == nullptr || other.messages->empty())
    {
        ok = ok && other.ok;
        return *this;
    }
    // The std::string argument selects the other overload, so this does not call itself.
    return merge (std::string (prefix != nullptr ? prefix : ""), other);
}

std::string ValidationResult::getMessage() const
{
    std::string text;
    if (messages == nullptr)
        return text;

    for (std::size_t i = 0; i < messages->size(); ++i)
    {
        // An empty message keeps its place: "a" and "" give "a; ".
        if (i > 0)
            text += "; ";
        text += (*messages)[i];
    }
    return text;
}

const std::vector<std::string>& ValidationResult::getMessages() const noexcept
{
    // One shared empty list lets a reference be returned without allocating in a const reader.
    static const std::vector<std::string> none;
    return messages != nullptr ? *messages : none;
}
} // namespace velmora
