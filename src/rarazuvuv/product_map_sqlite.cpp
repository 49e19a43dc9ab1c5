#include "rarazuvuv/product_map_sqlite.h"

#include <sqlite3.h>

#include "core/utf8_path.h"
#include "core/values.h"

namespace velmora::rarazuvuv {

namespace {

[[noreturn]] void throw_error(sqlite3* connection, int code)
{
    const char* message = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
    throw ProductMapSqliteError(message != nullptr ? message : "database error");
}

// Virtual-machine steps between two readings of a deadline's clock.
constexpr int DEADLINE_CHECK_STEPS = 4000;

void configure(sqlite3* connection, int option, int value)
{
    const int code = sqlite3_db_config(connection, option, value, nullptr);
    if (code != SQLITE_OK) {
        throw_error(connection, code);
    }
}

SqliteConnection open_with(const std::string& name, int flags)
{
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    SqliteConnection connection(raw);
    if (code != SQLITE_OK) {
        throw_error(connection.get(), code);
    }
    configure(connection.get(), SQLITE_DBCONFIG_DEFENSIVE, 1);
    configure(connection.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0);
    // Neither of the above keeps a trigger of plain statements from running on a write.
    configure(connection.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0);
    return connection;
}

} // namespace

void SqliteConnectionCloser::operator()(sqlite3* connection) const noexcept
{
    sqlite3_close_v2(connection);
}

void SqliteStatementFinalizer::operator()(sqlite3_stmt* statement) const noexcept
{
    sqlite3_finalize(statement);
}

std::string read_only_uri(const std::filesystem::path& path)
{
    std::string uri = "file:";
    for (const char c : core::utf8_of_path(path)) {
        switch (c) {
        case '%': uri += "%25"; break;
        case '?': uri += "%3f"; break;
        case '#': uri += "%23"; break;
        default: uri += c; break;
        }
    }
    return uri + "?mode=ro";
}

SqliteConnection open_read_only(const std::filesystem::path& path)
{
    return open_with(
        read_only_uri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX);
}

SqliteConnection open_read_write(const std::filesystem::path& path)
{
    // A link put in the file's place is refused, never written through (SQLite honours this on POSIX systems).
    return open_with(core::utf8_of_path(path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW);
}

QueryDeadline::QueryDeadline(sqlite3* connection, const core::Clock& clock, double seconds)
    : connection_(connection), clock_(clock), started_(clock.monotonic()), seconds_(seconds)
{
    sqlite3_progress_handler(connection_, DEADLINE_CHECK_STEPS, &QueryDeadline::passed,
                             this);
}

QueryDeadline::~QueryDeadline()
{
    sqlite3_progress_handler(connection_, 0, nullptr, nullptr);
}

int QueryDeadline::passed(void* deadline)
{
    const auto* self = static_cast<const QueryDeadline*>(deadline);
    return core::elapsed_seconds(self->started_, self->clock_.monotonic()) > self->seconds_ ? 1 : 0;
}

bool is_real_table(sqlite3* connection, std::string_view name)
{
    // Listed by name (compared without case, as SQL names are), so no other object of the schema is looked at.
    const SqliteStatement statement
        = prepare(connection, "SELECT type FROM pragma_table_list(?1) WHERE schema = 'main'");
    sqlite3_bind_text(statement.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    bool real = false;
    int found = 0;
    while (step_row(connection, statement.get())) {
        ++found;
        real = column_value(statement.get(), 0) == "table";
    }
    return found == 1 && real;
}

SqliteStatement prepare(sqlite3* connection, std::string_view sql)
{
    sqlite3_stmt* raw = nullptr;
    const int code = sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    SqliteStatement statement(raw);
    if (code != SQLITE_OK) {
        throw_error(connection, code);
    }
    return statement;
}

bool step_row(sqlite3* connection, sqlite3_stmt* statement)
{
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    throw_error(connection, code);
}

void execute(sqlite3* connection, std::string_view sql)
{
    const SqliteStatement statement = prepare(connection, sql);
    while (step_row(connection, statement.get())) {
    }
}

nlohmann::json column_value(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        // Both read as bytes; a text's bytes come first, before its length is asked.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        const int length = sqlite3_column_bytes(statement, column);
        return bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
    }
    default: return nullptr;
    }
}

bool column_is_text(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_type(statement, column) == SQLITE_TEXT;
}

ProductMapMeta read_meta_table(sqlite3* connection)
{
    ProductMapMeta meta;
    const SqliteStatement statement = prepare(connection, "SELECT key, value FROM meta");
    while (step_row(connection, statement.get())) {
        meta[stored_value_text(column_value(statement.get(), 0))] = column_value(statement.get(), 1);
    }
    return meta;
}

std::string stored_value_text(const nlohmann::json& value)
{
    return core::py_value_text(value);
}

} // namespace velmora::rarazuvuv
