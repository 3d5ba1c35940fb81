#pragma once

#include <juce_core/juce_core.h>

#include <sqlite3.h>

#include <functional>
#include <vector>

/** A small layer over the SQLite C API: a connection that closes itself, prepared statements, and
    tables described as an ordered list of columns, each with a fetcher and a binder, from which the
    reading and the insert-or-update statements are built. Every value taken from outside reaches a
    statement as a bound parameter; the statement texts are built only from the table description and
    the caller's fixed condition texts. */
namespace velmora::SqliteHelpers
{
/** One open database connection. Closed when destroyed. Shared through `std::shared_ptr` between its
    owner and the threads that read through it; the connection must be opened in serialised mode
    (`SQLITE_OPEN_FULLMUTEX`) so that calls from several threads are serialised by the engine.
    [any thread once open] */
class Connection
{
public:
    Connection() = default;
    ~Connection();

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    /** Opens `file` with the given `SQLITE_OPEN_*` flags. Returns the engine's result code; on a
        nonzero code the connection stays closed. */
    int open (const juce::File& file, int flags);

    /** Closes the connection (waiting for nothing: unfinalised statements are closed with it). */
    void close();

    /** True while a connection is open. */
    bool isOpen() const noexcept { return handle != nullptr; }

    /** The engine's handle; null when closed. */
    sqlite3* get() const noexcept { return handle; }

    /** Runs one or more statements without parameters (fixed texts only, never user text). Returns
        the engine's result code. */
    int execute (const char* sql);

private:
    sqlite3* handle = nullptr;
};

/** The engine's English text for a result code (for example "database is locked"). */
juce::String getErrorText (int resultCode);

/** What failed when a statement did not run: the engine's code (`SQLITE_OK` when nothing failed)
    and its text for that failure, which names what it could not find ("no such column: tempo"). */
struct Failure
{
    int resultCode = 0;
    juce::String text;

    bool failed() const noexcept { return resultCode != 0; }
};

/** Rows changed by the last statement run on `connection`. */
int getNumberOfChanges (const Connection& connection);

/** True for result codes that mean that a step worked (`SQLITE_OK`, `SQLITE_ROW`, `SQLITE_DONE`). */
bool isSuccess (int resultCode) noexcept;

/** A prepared statement, finalised when destroyed. [the thread that prepared it] */
class Statement
{
public:
    /** Prepares `sql` on `connection`; check `getResultCode`. */
    Statement (const Connection& connection, const juce::String& sql);
    ~Statement();

    Statement (const Statement&) = delete;
    Statement& operator= (const Statement&) = delete;

    /** Result of preparing, or of the last failed bind or step. */
    int getResultCode() const noexcept { return resultCode; }

    /** The engine's text of the failure that `getResultCode` holds; empty while nothing failed. */
    const juce::String& getErrorText() const noexcept { return errorText; }

    /** True when the statement prepared and nothing has failed since. */
    bool isValid() const noexcept { return statement != nullptr && isSuccess (resultCode); }

    /** Binds every text of `values` to the parameters ?1, ?2 ... in order. Returns false when one
        fails. */
    bool bindTexts (const juce::StringArray& values);

    /** Runs one step. Returns the engine's code: `SQLITE_ROW`, `SQLITE_DONE` or an error (which is
        also kept as the result code). */
    int step();

    sqlite3_stmt* get() const noexcept { return statement; }

private:
    sqlite3_stmt* statement = nullptr;
    sqlite3* connectionHandle = nullptr;
    int resultCode = 0;
    juce::String errorText;
};

/** Reads the columns of the result row a statement stands on, one after the other; each read
    advances to the next column. Several fetchers of a table share one object per row. */
class ColumnFetcher
{
public:
    explicit ColumnFetcher (sqlite3_stmt* statementOnRow) noexcept : statement (statementOnRow) {}

    /** The column as UTF-8 text; NULL, and text that is not well-formed UTF-8, read as empty. */
    juce::String readText();

    /** The column's bytes; NULL reads as an empty block. */
    juce::MemoryBlock readBlob();

    /** The column as an integer (0 for NULL). */
    juce::int64 readInteger();

    /** Index of the column the next read takes (from 0). */
    int getIndex() const noexcept { return index; }

private:
    sqlite3_stmt* statement;
    int index = 0;
};

/** Binds values to the numbered parameters of a statement, one after the other from ?1; each bind
    advances to the next parameter. Text and blob values are copied by the engine. */
class ColumnBinder
{
public:
    explicit ColumnBinder (sqlite3_stmt* preparedStatement) noexcept : statement (preparedStatement) {}

    /** Binds UTF-8 text (an empty text stays an empty text, never NULL). */
    void bindText (const juce::String& text);

    /** Binds a blob; an empty block is bound as NULL. */
    void bindBlob (const juce::MemoryBlock& bytes);

    /** Number of the parameter the next bind fills (from 1). */
    int getNumber() const noexcept { return number; }

    /** The first failing bind's result code, or `SQLITE_OK`. */
    int getResultCode() const noexcept { return resultCode; }

private:
    void keep (int code) noexcept;

    sqlite3_stmt* statement;
    int number = 1;
    int resultCode = 0;
};

/** One column of a table over records of type `Record`. */
template <typename Record>
struct Column
{
    juce::String name;
    /** "text" or "text PRIMARY KEY". */
    juce::String type;
    std::function<void (Record&, ColumnFetcher&)> fetch;
    std::function<void (const Record&, ColumnBinder&)> bind;
};

/** A table: its name and its fixed, ordered columns. The column order is the order of every
    statement built from it. */
template <typename Record>
struct Table
{
    juce::String name;
    std::vector<Column<Record>> columns;

    /** The first column whose type contains "PRIMARY KEY"; empty when none does. */
    juce::String getPrimaryKeyName() const
    {
        for (const auto& column : columns)
            if (column.type.contains ("PRIMARY KEY"))
                return column.name;
        return {};
    }

    /** The column names joined with ",". */
    juce::String getColumnNames() const
    {
        juce::StringArray names;
        for (const auto& column : columns)
            names.add (column.name);
        return names.joinIntoString (",");
    }

    /** "CREATE TABLE name (column type, ...);" */
    juce::String getCreateStatement() const
    {
        juce::StringArray definitions;
        for (const auto& column : columns)
            definitions.add (column.name + " " + column.type);
        return "CREATE TABLE " + name + " (" + definitions.joinIntoString (", ") + ");";
    }
};

/** What a `select` reads besides the table's columns, and which rows. */
template <typename Record>
struct Query
{
    /** Empty, or "WHERE " and a condition that refers to values only through ?1, ?2 ... */
    juce::String condition;
    /** Empty, or result expressions with their aliases, read after the table's columns. */
    juce::String extraSelect;
    /** Run after the column fetchers of every row, with the same fetcher object. */
    std::function<void (Record&, ColumnFetcher&)> extraFetcher;
    /** Texts bound to ?1, ?2 ... in order. */
    juce::StringArray parameters;
};

/** How a `select` went: the rows appended and the engine's code of the first failure
    (`SQLITE_OK` when it ran to the end). */
struct SelectResult
{
    int numRows = 0;
    int resultCode = 0;
    /** The engine's text of the failure; empty when it ran to the end. */
    juce::String errorText;
};

/** Reads the rows of `table` that `query` selects and appends one record per row to `output`, in
    the order the engine returns them; each record starts as `Record{}`. A statement that does not
    prepare appends nothing; the result code tells why. Allocates. [any thread; the connection
    serialises] */
template <typename Record>
SelectResult select (const Table<Record>& table, const Connection& connection, const Query<Record>& query,
                     std::vector<Record>& output)
{
    juce::String sql = "SELECT " + table.getColumnNames();
    if (query.extraSelect.isNotEmpty())
        sql << "," << query.extraSelect;
    sql << " FROM " << table.name << " " << query.condition << ";";

    SelectResult result;
    Statement statement (connection, sql);
    if (! statement.isValid() || ! statement.bindTexts (query.parameters))
    {
        result.resultCode = statement.getResultCode();
        result.errorText = statement.getErrorText();
        return result;
    }

    for (;;)
    {
        const int code = statement.step();
        if (code != SQLITE_ROW)
        {
            result.resultCode = code == SQLITE_DONE ? SQLITE_OK : code;
            if (code != SQLITE_DONE)
                result.errorText = statement.getErrorText();
            break;
        }

        Record record {};
        ColumnFetcher fetcher (statement.get());
        for (const auto& column : table.columns)
            column.fetch (record, fetcher);
        if (query.extraFetcher)
            query.extraFetcher (record, fetcher);
        output.push_back (std::move (record));
        ++result.numRows;
    }
    return result;
}

/** Inserts `record` into `table`, or updates the row with the same primary key. Returns true when
    exactly one row was changed; otherwise `failure`, when given, says what the engine reported
    (code 0 when the statement ran but changed no row). [any thread; the connection serialises] */
template <typename Record>
bool upsert (const Table<Record>& table, const Connection& connection, const Record& record, Failure* failure = nullptr)
{
    juce::StringArray parameters, assignments;
    for (size_t k = 0; k < table.columns.size(); ++k)
    {
        const juce::String parameter = "?" + juce::String (static_cast<int> (k) + 1);
        parameters.add (parameter);
        assignments.add (table.columns[k].name + "=" + parameter);
    }

    const juce::String sql = "INSERT INTO " + table.name + "(" + table.getColumnNames() + ")" + " VALUES ("
                             + parameters.joinIntoString (",") + ") " + " ON CONFLICT (" + table.getPrimaryKeyName()
                             + ")" + " DO UPDATE SET " + assignments.joinIntoString (",") + ";";

    const auto fail = [failure] (int code, const juce::String& text)
    {
        if (failure != nullptr)
            *failure = { code, text };
        return false;
    };

    Statement statement (connection, sql);
    if (! statement.isValid())
        return fail (statement.getResultCode(), statement.getErrorText());

    ColumnBinder binder (statement.get());
    for (const auto& column : table.columns)
        column.bind (record, binder);
    if (binder.getResultCode() != 0)
        return fail (binder.getResultCode(), getErrorText (binder.getResultCode()));

    // The change count belongs to the connection, which other threads share: hold the connection's
    // (recursive) mutex so that no other statement runs between the step and the count.
    sqlite3_mutex* const mutex = sqlite3_db_mutex (connection.get());
    sqlite3_mutex_enter (mutex);
    const int code = statement.step();
    const bool changedOneRow = code == SQLITE_DONE && getNumberOfChanges (connection) == 1;
    sqlite3_mutex_leave (mutex);

    if (! changedOneRow)
        return fail (code == SQLITE_DONE ? 0 : code, statement.getErrorText());
    return true;
}
} // namespace velmora::SqliteHelpers
