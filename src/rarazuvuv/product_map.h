#pragma once

// A product map: a SQLite file giving, for a RarAzuvuv product id (`pid`), the product's EAN-13 (`ean13`,
// stored as text; a medicine's CIP13), with a `meta` table of properties (`num_pharma`, `sha256`,
// `generated_at`, `method`, ...). The counter reads two: the pharmacy's own map downloaded into the data folder
// (LOCAL_MAP_FILENAME) and the reference shipped beside the program (EMBEDDED_DB_FILENAME).
//
// SqliteMap gives every thread read access to one such file, or to none. The file is never loaded into memory:
// one read-only connection, opened at first use with a bounded page cache, serves every caller one query at a
// time under the map's lock, and the `meta` table is read once per opening. No operation passes a database
// error to its caller: the map then reads as absent or empty. A file whose `produit_map` is not a real table
// reads as no map, one whose `meta` is not, as a map without meta; each query ends after MAP_QUERY_DEADLINE_S
// on the map's clock, so that no file holds the map's lock for long.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "rarazuvuv/product_map_sqlite.h"

namespace velmora::rarazuvuv {

inline constexpr const char* LOCAL_MAP_FILENAME = "produits_map_cache.db";
inline constexpr const char* EMBEDDED_DB_FILENAME = "produits_reduits.db";

class SqliteMap {
public:
    // Keeps the path; opens nothing and touches no file. Nothing or an empty path: a map with no file. The
    // queries' deadlines are measured on `clock`; null: the system clock.
    explicit SqliteMap(std::optional<std::filesystem::path> path, std::shared_ptr<const core::Clock> clock = {});

    SqliteMap(const SqliteMap&) = delete;
    SqliteMap& operator=(const SqliteMap&) = delete;

    // The `ean13` of the first row of that id, in its text form (a code stored as an integer by its digits);
    // nothing when there is no file, no row, or a database error, which is logged at debug level.
    std::optional<std::string> lookup(long long pid);
    // A copy of the cached `meta` table, opening the file first if needed; empty when there is no file or the
    // table is unreadable. When a key occurs more than once, the last row read wins.
    ProductMapMeta meta();
    // Rows of `produit_map`; 0 when there is no file or on a database error.
    long long row_count();
    // A path is set and a regular file exists there. Opens nothing and takes no lock.
    bool present() const;
    // Closes the connection and forgets the cached meta; the next call opens the file again.
    void reopen();
    // Moves `source` over the map's file in one step under the map's lock, after closing the connection and
    // forgetting the cached meta, so that no lookup can keep the old file open across the move; the next call
    // opens the new file. Throws std::filesystem::filesystem_error when the move fails (the file in place is
    // then unchanged), std::logic_error for a map with no path.
    void replace_file(const std::filesystem::path& source);

    const std::optional<std::filesystem::path>& path() const { return path_; }

private:
    // With the lock held: the open connection, or null when there is no file. Throws ProductMapSqliteError
    // when the file cannot be opened as a database (nothing is kept then).
    sqlite3* connect();
    void close_locked();

    const std::optional<std::filesystem::path> path_;
    const std::shared_ptr<const core::Clock> clock_;
    std::mutex lock_;
    SqliteConnection connection_;
    std::optional<ProductMapMeta> meta_;
};

} // namespace velmora::rarazuvuv
