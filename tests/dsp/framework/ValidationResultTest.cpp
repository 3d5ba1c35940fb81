/*
 * Checks a result object that pairs a validity flag with an ordered list of messages, joined by ";
 * " when read as one text. Merging keeps the result valid only if both sides are, and appends the
 * other side's messages, with a label if one is given. Empty texts are dropped on construction but
 * kept by addError. Copies must stay independent of their source.
 */
#include "dsp/framework/ValidationResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using velmora::ValidationResult;
using Messages = std::vector<std::string>;

// Each merged part has the same validity as the start, so the flag stays `ok` and only the
// messages add up.
ValidationResult resultWith (bool ok, const Messages& messages)
{
    ValidationResult result (ok);
    for (const auto& message : messages)
        result.merge (ValidationResult (ok, message));
    return result;
}

TEST (ValidationResult, ConstructionKeepsOnlyNonEmptyMessages)
{
    struct Case
    {
        ValidationResult result;
        bool valid;
        Messages messages;
    };
    // A null C string must behave like an empty one: no message, and the flag untouched.
    const Case cases[] = {
        { ValidationResult (false), false, {} },
        { ValidationResult (true), true, {} },
        { ValidationResult (true, "note"), true, { "note" } },
        { ValidationResult (false, std::string()), false, {} },
        { ValidationResult (false, ""), false, {} },
        { ValidationResult (false, static_cast<const char*> (nullptr)), false, {} },
        { ValidationResult (false, std::string ("why")), false, { "why" } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.result.isValid(), c.valid);
        EXPECT_EQ (c.result.getMessages(), c.messages);
    }
    EXPECT_EQ (ValidationResult (false).getMessage(), "");
    EXPECT_EQ (ValidationResult (true, "note").getMessage(), "note");
}

TEST (ValidationResult, AddErrorAppendsEvenEmptyTexts)
{
    ValidationResult result (true);
    result.addError ("");
    EXPECT_FALSE (result.isValid());
    result.addError (std::string ("second"));
    // The empty first text still counts as an entry, which is why the joined text begins with the
    // separator.
    EXPECT_EQ (result.getMessages(), (Messages{ "", "second" }));
    EXPECT_EQ (result.getMessage(), "; second");
}

TEST (ValidationResult, MergeCombinesValidityAndAppendsInOrder)
{
    const struct
    {
        bool a;
        bool b;
    } validity[] = { { true, true }, { true, false }, { false, true }, { false, false } };
    for (const auto& v : validity)
    {
        ValidationResult merged = resultWith (v.a, { "a1", "a2" });
        merged.merge (resultWith (v.b, { "b1" }));
        EXPECT_EQ (merged.isValid(), v.a && v.b);
        EXPECT_EQ (merged.getMessage(), "a1; a2; b1");
    }

    // Validity does not hang on messages: a failed result without any text still makes the target
    // invalid.
    ValidationResult valid (true);
    valid.merge (ValidationResult (false));
    EXPECT_FALSE (valid.isValid());
    EXPECT_TRUE (valid.getMessages().empty());
}

TEST (ValidationResult, PrefixedMergeLabelsEveryMessage)
{
    ValidationResult result (true);
    result.merge ("invalid input", resultWith (false, { "x", "y" }));
    // The second part is valid, yet its message is labelled too and the earlier failure stands.
    result.merge (std::string ("invalid output"), resultWith (true, { "z" }));
    EXPECT_FALSE (result.isValid());
    EXPECT_EQ (result.getMessage(), "invalid input: x; invalid input: y; invalid output: z");
}

TEST (ValidationResult, MergingWithItselfDoublesItsMessages)
{
    ValidationResult result (false, "once");
    // Source and target are one list here, so a merge that walked the list while appending to it
    // could run on or read moved storage.
    result.merge (result);
    EXPECT_EQ (result.getMessage(), "once; once");
}

TEST (ValidationResult, CopiesNeverShareMessages)
{
    ValidationResult original (false, "first");
    ValidationResult constructed (original);
    ValidationResult assigned (true);
    assigned = original;
    // This change comes after both copies, so a shared list would show "later" in them.
    original.addError ("later");

    EXPECT_EQ (constructed.getMessage(), "first");
    EXPECT_EQ (assigned.getMessage(), "first");
    EXPECT_FALSE (assigned.isValid());

    assigned.addError ("own");
    EXPECT_EQ (original.getMessage(), "first; later");

    // Self-assignment through a reference must not clear the messages before they are copied.
    auto& alias = assigned;
    assigned = alias;
    EXPECT_EQ (assigned.getMessage(), "first; own");
}
} // namespace
