/*
 * Ties SQLite handles to the lifetime of C++ objects and keeps a failure with the statement that
 * met it. A statement is prepared from an open connection, its parameters are bound in order, it
 * is stepped, and the row it stands on is read column by column. Binding and reading both keep a
 * running position, so the order of calls decides which parameter or column a value belongs to.
 */
#include "library/SqliteHelpers.h"

namespace velmora::SqliteHelpers
{
Connection::~Connection()
{
    close();
}

int Connection::open (const juce::File& file, int flags)
{
    // Releases a connection that is already open, since sqlite3_open_v2 overwrites the handle and
    // the old one would leak.
    close();
    const int code = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &handle, flags, nullptr);
    if (code != SQLITE_OK)
        close(); // the engine hands out a handle even when opening fails
    return code;
}

void Connection::close()
{
    if (handle != nullptr)
    {
        // The v2 call accepts statements that are not yet finalised: SQLite then keeps the
        // connection's memory until the last of them is finalised.
        sqlite3_close_v2 (handle);
        handle = nullptr;
    }
}

int Connection::execute (const char* sql)
{
    if (handle == nullptr)
        return SQLITE_MISUSE;
    return sqlite3_exec (handle, sql, nullptr, nullptr, nullptr);
}

juce::String getErrorText (int resultCode)
{
    return juce::String::fromUTF8 (sqlite3_errstr (resultCode));
}

bool isSuccess (int resultCode) noexcept
{
    return resultCode == SQLITE_OK || resultCode == SQLITE_ROW || resultCode == SQLITE_DONE;
}

int getNumberOfChanges (const Connection& connection)
{
    return connection.isOpen() ? sqlite3_changes (connection.get()) : 0;
}

//==============================================================================
Statement::Statement (const Connection& connection, const juce::String& sql)
{
    if (! connection.isOpen())
    {
        resultCode = SQLITE_MISUSE;
        return;
    }
    connectionHandle = connection.get();
    // The connection's text of a failure belongs to whichever thread ran the last call on it:
    // hold its mutex so that the text read is this preparation's.
    sqlite3_mutex* const mutex = sqlite3_db_mutex (connectionHandle);
    sqlite3_mutex_enter (mutex);
    // The length -1 reads up to the terminating null, and the null tail pointer means that only
    // the first statement in `sql` is compiled.
    resultCode = sqlite3_prepare_v2 (connectionHandle, sql.toRawUTF8(), -1, &statement, nullptr);
    if (resultCode != SQLITE_OK)
        errorText = juce::String::fromUTF8 (sqlite3_errmsg (connectionHandle));
    sqlite3_mutex_leave (mutex);

    if (resultCode == SQLITE_OK && statement == nullptr)
    {
        resultCode = SQLITE_MISUSE; // an empty statement text
        errorText = SqliteHelpers::getErrorText (resultCode);
    }
}

Statement::~Statement()
{
    sqlite3_finalize (statement);
}

bool Statement::bindTexts (const juce::StringArray& values)
{
    // A new binder starts at ?1 on each call. It goes on after a failure but keeps the first code;
    // one text more than the statement has parameters gives SQLITE_RANGE.
    ColumnBinder binder (statement);
    for (const auto& value : values)
        binder.bindText (value);
    if (binder.getResultCode() != SQLITE_OK)
    {
        resultCode = binder.getResultCode();
        errorText = SqliteHelpers::getErrorText (resultCode);
    }
    return binder.getResultCode() == SQLITE_OK;
}

int Statement::step()
{
    // Without a prepared statement the code kept by the constructor is returned, so a caller's
    // step loop ends.
    if (statement == nullptr)
        return resultCode;

    sqlite3_mutex* const mutex = sqlite3_db_mutex (connectionHandle);
    sqlite3_mutex_enter (mutex);
    const int code = sqlite3_step (statement);
    if (! isSuccess (code))
    {
        resultCode = code;
        errorText = juce::String::fromUTF8 (sqlite3_errmsg (connectionHandle));
    }
    sqlite3_mutex_leave (mutex);
    return code;
}

//==============================================================================
juce::String ColumnFetcher::readText()
{
    // The index advances before any check, so an empty result still uses up its column and later
    // reads stay aligned.
    const int column = index++;
    const auto* text = sqlite3_column_text (statement, column);
    // Asked for after the text, because sqlite3_column_text may convert the value and the count
    // must be that of the UTF-8 form.
    const int numBytes = sqlite3_column_bytes (statement, column);
    if (text == nullptr || numBytes <= 0)
        return {};

    const auto* chars = reinterpret_cast<const char*> (text);
    if (! juce::CharPointer_UTF8::isValidString (chars, numBytes))
        return {};
    return juce::String::fromUTF8 (chars, numBytes);
}

juce::MemoryBlock ColumnFetcher::readBlob()
{
    const int column = index++;
    const void* bytes = sqlite3_column_blob (statement, column);
    const int numBytes = sqlite3_column_bytes (statement, column);
    if (bytes == nullptr || numBytes <= 0)
        return {};
    return juce::MemoryBlock (bytes, static_cast<size_t> (numBytes));
}

juce::int64 ColumnFetcher::readInteger()
{
    return sqlite3_column_int64 (statement, index++);
}

//==============================================================================
void ColumnBinder::keep (int code) noexcept
{
    if (resultCode == SQLITE_OK && code != SQLITE_OK)
        resultCode = code;
}

void ColumnBinder::bindText (const juce::String& text)
{
    const int parameter = number++;
    if (statement == nullptr)
    {
        keep (SQLITE_MISUSE);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so `text` may go away before
    // the step.
    keep (sqlite3_bind_text64 (statement, parameter, text.toRawUTF8(), text.getNumBytesAsUTF8(), SQLITE_TRANSIENT,
                               SQLITE_UTF8));
}

void ColumnBinder::bindBlob (const juce::MemoryBlock& bytes)
{
    const int parameter = number++;
    if (statement == nullptr)
    {
        keep (SQLITE_MISUSE);
        return;
    }
    // readBlob turns NULL back into an empty block, so an empty value survives the round trip.
    if (bytes.isEmpty())
        keep (sqlite3_bind_null (statement, parameter));
    else
        keep (sqlite3_bind_blob64 (statement, parameter, bytes.getData(), bytes.getSize(), SQLITE_TRANSIENT));
}
} // namespace velmora::SqliteHelpers
