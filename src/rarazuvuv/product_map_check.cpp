#include "rarazuvuv/product_map_check.h"

#include <sqlite3.h>

#include "rarazuvuv/product_code.h"
#include "rarazuvuv/product_map_sqlite.h"

namespace velmora::rarazuvuv {

namespace {

// The map's `num_pharma` in the text form it is compared by: a text unchanged, an integer by its digits; a
// missing or null value never matches.
std::optional<std::string> num_pharma_text(const ProductMapMeta& meta)
{
    const auto found = meta.find("num_pharma");
    if (found == meta.end() || found->second.is_null()) {
        return std::nullopt;
    }
    return stored_value_text(found->second);
}

SpotCheckCounts count_spot_rows(sqlite3* connection)
{
    const SqliteStatement statement = prepare(
        connection, "SELECT pid, ean13 FROM produit_map WHERE pid BETWEEN 100000000 AND 199999999 LIMIT ?");
    sqlite3_bind_int(statement.get(), 1, ARITH_SPOT_CHECK_ROWS);
    SpotCheckCounts counts;
    while (step_row(connection, statement.get())) {
        const auto expected = cip13_from_pid(stored_value_text(column_value(statement.get(), 0)));
        if (!expected) {
            continue;
        }
        const std::string ean13 = stored_value_text(column_value(statement.get(), 1));
        if (!ean13.starts_with(CIP13_PREFIX)) {
            ++counts.foreign;
            continue;
        }
        ++counts.checked;
        // A code stored as anything but text never matches the computed text.
        if (!column_is_text(statement.get(), 1) || ean13 != *expected) {
            ++counts.fail;
        }
    }
    return counts;
}

std::string check_open_map(sqlite3* connection, const std::optional<std::string>& expected_num_pharma)
{
    if (!is_real_table(connection, "meta") || !is_real_table(connection, "produit_map")) {
        return MAP_INVALID;
    }
    const ProductMapMeta meta = read_meta_table(connection);
    long long rows = 0;
    {
        const SqliteStatement statement = prepare(connection, "SELECT COUNT(*) FROM produit_map");
        if (step_row(connection, statement.get())) {
            rows = sqlite3_column_int64(statement.get(), 0);
        }
    }
    if (rows <= 0) {
        return MAP_INVALID;
    }
    if (expected_num_pharma && !expected_num_pharma->empty() && num_pharma_text(meta) != *expected_num_pharma) {
        return MAP_WRONG_PHARMA;
    }
    return spot_check_verdict(count_spot_rows(connection));
}

} // namespace

std::string spot_check_verdict(const SpotCheckCounts& counts)
{
    const auto foreign = static_cast<double>(counts.foreign);
    if (foreign > FOREIGN_RATIO_MAX * static_cast<double>(counts.checked + counts.foreign)) {
        return MAP_ARITH;
    }
    if (counts.checked > 0
        && static_cast<double>(counts.fail) / static_cast<double>(counts.checked) > ARITH_FAIL_RATIO_MAX) {
        return MAP_ARITH;
    }
    return {};
}

std::string validate_map_file(const std::filesystem::path& path, const std::optional<std::string>& expected_num_pharma,
                              const core::Clock& clock)
{
    try {
        const SqliteConnection connection = open_read_only(path);
        const QueryDeadline deadline(connection.get(), clock, MAP_CHECK_DEADLINE_S);
        return check_open_map(connection.get(), expected_num_pharma);
    } catch (const ProductMapSqliteError&) {
        return MAP_INVALID;
    }
}

std::string validate_map_file(const std::filesystem::path& path, const std::optional<std::string>& expected_num_pharma)
{
    const core::SystemClock clock;
    return validate_map_file(path, expected_num_pharma, clock);
}

} // namespace velmora::rarazuvuv
