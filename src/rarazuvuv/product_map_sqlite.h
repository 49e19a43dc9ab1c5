#pragma once

// The few SQLite operations the product maps need, over the C API with owning handles: connections and
// statements close themselves, errors arrive as ProductMapSqliteError with the database's own message, and
// every value reaches SQL as a bound parameter.
//
// A map comes from a server: its file is hostile until checked. Every connection is opened in SQLite's
// defensive mode, with its schema untrusted (no function with side effects and no virtual table reached from
// the file's own SQL) and its triggers off, so that writing to a map runs nothing the file carries; only real
// tables are read (is_real_table), and a query runs under a QueryDeadline.

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/clock.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::rarazuvuv {

class ProductMapSqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SqliteConnectionCloser {
    void operator()(sqlite3* connection) const noexcept;
};
struct SqliteStatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept;
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteConnectionCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

// The read-only URI of a file: "file:" + path + "?mode=ro", the path with "%" written "%25", "?" written "%3f"
// and "#" written "%23", so that no character of a file name can end the path or change the URI's parameters.
std::string read_only_uri(const std::filesystem::path& path);

// A read-only connection through read_only_uri, usable from any thread one call at a time.
SqliteConnection open_read_only(const std::filesystem::path& path);
// A read-write connection to an existing file, by its plain path (the file is never created).
SqliteConnection open_read_write(const std::filesystem::path& path);

// Seconds a query on a map in service may run, and the check of a downloaded map as a whole.
inline constexpr double MAP_QUERY_DEADLINE_S = 2.0;
inline constexpr double MAP_CHECK_DEADLINE_S = 10.0;

// While it lives, the queries of `connection` stop with an error ("interrupted") once `seconds` have passed on
// `clock` since it was made; the clock is read every few thousand steps of a query, so a short one never reads
// it. One at a time per connection; the clock must outlive it.
class QueryDeadline {
public:
    QueryDeadline(sqlite3* connection, const core::Clock& clock, double seconds);
    ~QueryDeadline();
    QueryDeadline(const QueryDeadline&) = delete;
    QueryDeadline& operator=(const QueryDeadline&) = delete;

private:
    static int passed(void* deadline);

    sqlite3* const connection_;
    const core::Clock& clock_;
    const double started_;
    const double seconds_;
};

// Whether `name` is an ordinary table of the file's main schema, as SQLite itself parsed the schema: false for
// a view, a virtual table (whose module would run code of its own), a shadow table or a name not there.
// Throws ProductMapSqliteError when the schema cannot be read.
bool is_real_table(sqlite3* connection, std::string_view name);

SqliteStatement prepare(sqlite3* connection, std::string_view sql);
// Runs one step: true when a row is ready, false when the statement is done.
bool step_row(sqlite3* connection, sqlite3_stmt* statement);
// Runs a statement without parameters and without rows wanted.
void execute(sqlite3* connection, std::string_view sql);

// A column of the current row as JSON: an integer, a real, a text (a blob's bytes too), or null.
nlohmann::json column_value(sqlite3_stmt* statement, int column);
// Whether the column holds a text value.
bool column_is_text(sqlite3_stmt* statement, int column);

// The `meta` table of a map, key to value as stored (text, integer, real or null).
using ProductMapMeta = std::map<std::string, nlohmann::json>;

// Reads "SELECT key, value FROM meta" whole, in the order the database gives; a key that occurs again replaces
// the earlier row. Throws ProductMapSqliteError when the table cannot be read.
ProductMapMeta read_meta_table(sqlite3* connection);

// The text form of a stored value, as Python's str() gives it for the types a map holds: a text unchanged, an
// integer by its decimal digits, a real in repr form, null as "None".
std::string stored_value_text(const nlohmann::json& value);

} // namespace velmora::rarazuvuv
