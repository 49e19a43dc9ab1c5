#pragma once

// The few SQLite operations the product maps need, over the C API with owning handles: connections and
// statements close themselves, errors arrive as ProductMapSqliteError with the database's own message, and
// every value reaches SQL as a bound parameter.

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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
