#include "rarazuvuv/product_map.h"

#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <sqlite3.h>

#include "core/file_under.h"
#include "core/log.h"
#include "core/system_failure.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"

namespace velmora::rarazuvuv {

namespace product_map_detail {

std::optional<std::filesystem::path> usable_path(std::optional<std::filesystem::path> path)
{
    if (path && path->empty()) {
        return std::nullopt;
    }
    return path;
}

std::shared_ptr<const core::Clock> clock_or_system(std::shared_ptr<const core::Clock> clock)
{
    return clock ? std::move(clock) : std::make_shared<const core::SystemClock>();
}

} // namespace product_map_detail

SqliteMap::SqliteMap(std::optional<std::filesystem::path> path, std::shared_ptr<const core::Clock> clock)
    : path_(product_map_detail::usable_path(std::move(path)))
    , clock_(product_map_detail::clock_or_system(std::move(clock)))
{
}

bool SqliteMap::present() const
{
    std::error_code error;
    return path_ && std::filesystem::is_regular_file(*path_, error);
}

sqlite3* SqliteMap::connect()
{
    if (connection_) {
        return connection_.get();
    }
    if (!present()) {
        return nullptr;
    }
    SqliteConnection connection = open_read_only(*path_);
    // A bounded page cache; this is also where a file that is not a database is found out.
    execute(connection.get(), "PRAGMA cache_size=-2000");
    {
        const QueryDeadline deadline(connection.get(), *clock_, MAP_QUERY_DEADLINE_S);
        if (!is_real_table(connection.get(), "produit_map")) {
            throw ProductMapSqliteError("produit_map n'est pas une table");
        }
    }
    try {
        const QueryDeadline deadline(connection.get(), *clock_, MAP_QUERY_DEADLINE_S);
        meta_ = is_real_table(connection.get(), "meta") ? read_meta_table(connection.get()) : ProductMapMeta{};
    } catch (const ProductMapSqliteError&) {
        meta_ = ProductMapMeta{};
    }
    connection_ = std::move(connection);
    return connection_.get();
}

void SqliteMap::close_locked()
{
    connection_.reset();
    meta_.reset();
}

std::optional<std::string> SqliteMap::lookup(long long pid)
{
    const std::lock_guard lock(lock_);
    try {
        sqlite3* connection = connect();
        if (connection == nullptr) {
            return std::nullopt;
        }
        const QueryDeadline deadline(connection, *clock_, MAP_QUERY_DEADLINE_S);
        const SqliteStatement statement = prepare(connection, "SELECT ean13 FROM produit_map WHERE pid=?");
        sqlite3_bind_int64(statement.get(), 1, pid);
        if (!step_row(connection, statement.get())) {
            return std::nullopt;
        }
        const nlohmann::json value = column_value(statement.get(), 0);
        if (value.is_null()) {
            return std::nullopt;
        }
        return stored_value_text(value);
    } catch (const ProductMapSqliteError& error) {
        core::logger("velmora")->debug("[RESOLVER] lecture {} échouée: {}", core::utf8_of_path(*path_),
                                       core::capped_for_log(error.what()));
        return std::nullopt;
    }
}

ProductMapMeta SqliteMap::meta()
{
    const std::lock_guard lock(lock_);
    try {
        connect();
    } catch (const ProductMapSqliteError&) {
        // The map reads as having no meta.
    }
    return meta_.value_or(ProductMapMeta{});
}

long long SqliteMap::row_count()
{
    const std::lock_guard lock(lock_);
    try {
        sqlite3* connection = connect();
        if (connection == nullptr) {
            return 0;
        }
        const QueryDeadline deadline(connection, *clock_, MAP_QUERY_DEADLINE_S);
        const SqliteStatement statement = prepare(connection, "SELECT COUNT(*) FROM produit_map");
        return step_row(connection, statement.get()) ? sqlite3_column_int64(statement.get(), 0) : 0;
    } catch (const ProductMapSqliteError&) {
        return 0;
    }
}

void SqliteMap::reopen()
{
    const std::lock_guard lock(lock_);
    close_locked();
}

void SqliteMap::replace_file(const std::filesystem::path& source)
{
    if (!path_) {
        throw std::logic_error("product map without a file");
    }
    const std::lock_guard lock(lock_);
    close_locked();
    // In the map's own folder, the entry renamed itself (a link at either name is never followed).
    if (source.parent_path() != path_->parent_path()
        || !core::rename_file(core::file_below(source, 0), core::utf8_of_path(path_->filename()))) {
        throw core::SystemFailure(std::make_error_code(std::errc::no_such_file_or_directory),
                                  "map locale " + core::utf8_of_path(*path_) + " non remplacée par "
                                      + core::utf8_of_path(source));
    }
}

} // namespace velmora::rarazuvuv
