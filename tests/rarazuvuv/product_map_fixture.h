#pragma once

// Small product maps for the tests, written with SQLite in a folder of the test's own: a `meta` table (key,
// value) and a `produit_map` table (pid, ean13) holding exactly the values given, types included (a code given
// as a JSON number is stored as an integer).

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace velmora::testing {

struct ProductMapRow {
    nlohmann::json pid;
    nlohmann::json ean13;
};

struct ProductMapSpec {
    // Rows of `meta`; no table at all when `with_meta` is false.
    std::vector<std::pair<std::string, nlohmann::json>> meta{};
    bool with_meta = true;
    std::vector<ProductMapRow> rows{};
    // No `produit_map` table when false (a statement below may then make something else of that name).
    bool with_produit_map = true;
    // Statements run after the tables are filled, as a served file may carry them (triggers, views, ...).
    std::vector<std::string> extra_sql{};
};

namespace product_map_fixture {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

inline void run(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : "sqlite error";
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

inline void bind(sqlite3_stmt* statement, int index, const nlohmann::json& value)
{
    if (value.is_number_integer()) {
        sqlite3_bind_int64(statement, index, value.get<long long>());
    } else if (value.is_number()) {
        sqlite3_bind_double(statement, index, value.get<double>());
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

inline void insert_all(sqlite3* db, const char* sql, const std::vector<std::pair<nlohmann::json, nlohmann::json>>& rows)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    const std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);
    for (const auto& [first, second] : rows) {
        bind(raw, 1, first);
        bind(raw, 2, second);
        if (sqlite3_step(raw) != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(db));
        }
        sqlite3_reset(raw);
    }
}

} // namespace product_map_fixture

// Writes a new map at `path` (an earlier file there is replaced).
inline void write_product_map(const std::filesystem::path& path, const ProductMapSpec& spec)
{
    using namespace product_map_fixture;
    std::filesystem::remove(path);
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open(path.string().c_str(), &raw);
    const std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
    if (opened != SQLITE_OK) {
        throw std::runtime_error("cannot create " + path.string());
    }
    run(raw, "BEGIN");
    if (spec.with_meta) {
        run(raw, "CREATE TABLE meta (key TEXT PRIMARY KEY, value)");
        std::vector<std::pair<nlohmann::json, nlohmann::json>> meta_rows;
        for (const auto& [key, value] : spec.meta) {
            meta_rows.emplace_back(key, value);
        }
        insert_all(raw, "INSERT INTO meta VALUES (?, ?)", meta_rows);
    }
    if (spec.with_produit_map) {
        run(raw, "CREATE TABLE produit_map (pid INTEGER, ean13)");
        run(raw, "CREATE INDEX produit_map_pid ON produit_map (pid)");
        std::vector<std::pair<nlohmann::json, nlohmann::json>> rows;
        rows.reserve(spec.rows.size());
        for (const auto& row : spec.rows) {
            rows.emplace_back(row.pid, row.ean13);
        }
        insert_all(raw, "INSERT INTO produit_map VALUES (?, ?)", rows);
    }
    for (const std::string& statement : spec.extra_sql) {
        run(raw, statement.c_str());
    }
    run(raw, "COMMIT");
}

} // namespace velmora::testing
