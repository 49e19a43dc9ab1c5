#include "rarazuvuv/product_map.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "rarazuvuv/product_code.h"
#include "rarazuvuv/product_map_check.h"
#include "rarazuvuv/product_map_fixture.h"
#include "support/log_capture.h"

namespace velmora::rarazuvuv {
namespace product_map_test {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ProductMapRow;
using testing::ProductMapSpec;
using testing::write_product_map;

constexpr const char* FOREIGN_EAN = "4006381333931";

class ProductMapTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }

    fs::path write_map(const std::string& name, const ProductMapSpec& spec) const
    {
        const fs::path path = file(name);
        fs::create_directories(path.parent_path());
        write_product_map(path, spec);
        return path;
    }

    void write_text(const fs::path& path, const std::string& text) const { std::ofstream(path) << text; }

    QTemporaryDir dir_;
};

// Rows of the spot range: `good` rows that agree with the arithmetic rule, then `foreign` rows whose code is not
// a French medicine's, then `mismatched` rows holding a wrong CIP13.
std::vector<ProductMapRow> spot_rows(int good, int foreign, int mismatched)
{
    std::vector<ProductMapRow> rows;
    long long pid = 100000000;
    for (int i = 0; i < good; ++i, ++pid) {
        rows.push_back({pid, *cip13_from_pid(pid)});
    }
    for (int i = 0; i < foreign; ++i, ++pid) {
        rows.push_back({pid, FOREIGN_EAN});
    }
    for (int i = 0; i < mismatched; ++i, ++pid) {
        rows.push_back({pid, "3400999999991"});
    }
    return rows;
}

ProductMapSpec pharmacy_map(std::vector<ProductMapRow> rows, json num_pharma = "42")
{
    return ProductMapSpec{.meta = {{"num_pharma", std::move(num_pharma)}}, .rows = std::move(rows)};
}

TEST_F(ProductMapTest, MapWithoutFileAnswersNothingAndOpensNothing)
{
    const testing::LogCapture log;
    for (const std::optional<fs::path>& path : {std::optional<fs::path>(), std::optional<fs::path>(fs::path())}) {
        SqliteMap map(path);
        EXPECT_FALSE(map.present());
        EXPECT_EQ(map.lookup(123456789), std::nullopt);
        EXPECT_TRUE(map.meta().empty());
        EXPECT_EQ(map.row_count(), 0);
    }
    SqliteMap missing(file("missing.db"));
    EXPECT_EQ(missing.lookup(123456789), std::nullopt);
    EXPECT_FALSE(fs::exists(file("missing.db")));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ProductMapTest, ReadsCodesMetaAndRowCount)
{
    const fs::path path = write_map("map.db", {.meta = {{"num_pharma", 42}, {"generated_at", "2025-03-14T08:00:00"}},
                                               .rows = {{123456789, "3400234567893"}, {7654321, 3400765432101LL}}});
    const testing::LogCapture log;
    SqliteMap map(path);
    EXPECT_TRUE(map.present());
    EXPECT_EQ(map.lookup(123456789), "3400234567893");
    // A code stored as an integer reads as its digits.
    EXPECT_EQ(map.lookup(7654321), "3400765432101");
    EXPECT_EQ(map.lookup(1), std::nullopt);
    EXPECT_EQ(map.row_count(), 2);
    const ProductMapMeta meta = map.meta();
    EXPECT_EQ(meta.at("num_pharma"), json(42));
    EXPECT_EQ(meta.at("generated_at"), json("2025-03-14T08:00:00"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ProductMapTest, FileThatIsNotADatabaseReadsAsEmptyAndEachLookupLogsOnce)
{
    const fs::path path = file("broken.db");
    write_text(path, "this is not a database, only text that is long enough to be read as a header");
    const testing::LogCapture log;
    SqliteMap map(path);
    EXPECT_TRUE(map.present());
    EXPECT_EQ(map.lookup(123456789), std::nullopt);
    EXPECT_EQ(map.lookup(123456789), std::nullopt);
    EXPECT_TRUE(map.meta().empty());
    EXPECT_EQ(map.row_count(), 0);
    const auto lines = log.messages_starting(spdlog::level::debug, "[RESOLVER] lecture " + path.string() + " échouée: ");
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(ProductMapTest, MapWithoutMetaTableStillResolves)
{
    const fs::path path = write_map("nometa.db", {.with_meta = false, .rows = {{123456789, "3400234567893"}}});
    SqliteMap map(path);
    EXPECT_EQ(map.lookup(123456789), "3400234567893");
    EXPECT_TRUE(map.meta().empty());
    EXPECT_EQ(validate_map_file(path, std::nullopt), "invalid");
}

TEST_F(ProductMapTest, PathsWithUriCharactersOpenThroughTheirEscapedForm)
{
    EXPECT_EQ(read_only_uri("/data/a%3f?b#c.db"), "file:/data/a%253f%3fb%23c.db?mode=ro");
    for (const char* folder : {"what?", "100%25", "hash#tag", "all?%#"}) {
        const fs::path path = write_map(std::string(folder) + "/map.db", {.rows = {{123456789, "3400234567893"}}});
        SqliteMap map(path);
        EXPECT_EQ(map.lookup(123456789), "3400234567893") << folder;
        EXPECT_EQ(validate_map_file(path, std::nullopt), "") << folder;
    }
}

TEST_F(ProductMapTest, MetaIsReadOncePerOpeningAndReplacingTheFileSwitchesLookups)
{
    const fs::path path = write_map("local.db", {.meta = {{"sha256", "old"}}, .rows = {{123456789, "3400234567893"}}});
    SqliteMap map(path);
    EXPECT_EQ(map.meta().at("sha256"), json("old"));

    const fs::path fresh = write_map("fresh.db", {.meta = {{"sha256", "new"}}, .rows = {{123456789, "3400999999991"}}});
    map.replace_file(fresh);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(map.lookup(123456789), "3400999999991");
    EXPECT_EQ(map.meta().at("sha256"), json("new"));

    // A file changed in place is seen only after reopen.
    write_product_map(file("other.db"), {.meta = {{"sha256", "third"}}, .rows = {{1, "x"}}});
    fs::copy_file(file("other.db"), path, fs::copy_options::overwrite_existing);
    EXPECT_EQ(map.meta().at("sha256"), json("new"));
    map.reopen();
    EXPECT_EQ(map.meta().at("sha256"), json("third"));
}

TEST_F(ProductMapTest, ReplacingFromAMissingFileFailsAndKeepsTheMap)
{
    const fs::path path = write_map("local.db", {.rows = {{123456789, "3400234567893"}}});
    SqliteMap map(path);
    EXPECT_THROW(map.replace_file(file("absent.db")), fs::filesystem_error);
    EXPECT_EQ(map.lookup(123456789), "3400234567893");
    SqliteMap no_file(std::nullopt);
    EXPECT_THROW(no_file.replace_file(path), std::logic_error);
}

TEST_F(ProductMapTest, UnreadableOrEmptyFilesAreInvalid)
{
    write_text(file("text.db"), "plain text, not a database at all, long enough for a header");
    const fs::path no_table = write_map("notable.db", {.rows = {}});
    {
        // Drop produit_map altogether.
        sqlite3* db = nullptr;
        sqlite3_open(no_table.string().c_str(), &db);
        sqlite3_exec(db, "DROP TABLE produit_map", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const fs::path empty = write_map("empty.db", pharmacy_map({}));
    const fs::path empty_other = write_map("empty_other.db", pharmacy_map({}, "99"));
    for (const fs::path& path : {file("missing.db"), file("text.db"), no_table, empty}) {
        EXPECT_EQ(validate_map_file(path, "42"), "invalid") << path;
    }
    EXPECT_EQ(validate_map_file(empty_other, "42"), "invalid");
}

TEST_F(ProductMapTest, PharmacyNumberIsComparedAsText)
{
    struct Case {
        std::optional<json> stored;
        std::optional<std::string> expected;
        const char* verdict;
    };
    const Case cases[] = {
        {json(42), "42", ""},
        {json("42"), "42", ""},
        {json("042"), "42", "wrong_pharma"},
        {json(42), "042", "wrong_pharma"},
        {json("43"), "42", "wrong_pharma"},
        {std::nullopt, "42", "wrong_pharma"},
        {json(nullptr), "42", "wrong_pharma"},
        {json("43"), "", ""},
        {json("43"), std::nullopt, ""},
        {std::nullopt, std::nullopt, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        ProductMapSpec spec{.rows = {{123456789, "3400234567893"}}};
        if (c.stored) {
            spec.meta.emplace_back("num_pharma", *c.stored);
        }
        const fs::path path = write_map("pharma" + std::to_string(index++) + ".db", spec);
        EXPECT_EQ(validate_map_file(path, c.expected), c.verdict)
            << (c.stored ? c.stored->dump() : "absent") << " vs " << c.expected.value_or("none");
    }
}

TEST_F(ProductMapTest, SpotCheckBoundsAreStrict)
{
    struct Case {
        int good;
        int foreign;
        int mismatched;
        const char* verdict;
    };
    const Case cases[] = {
        {2500, 2500, 0, ""},
        {2499, 2501, 0, "arith"},
        {4975, 0, 25, ""},
        {4974, 0, 26, "arith"},
        {0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<ProductMapRow> rows = spot_rows(c.good, c.foreign, c.mismatched);
        // Ids outside the spot range never count, whatever they hold.
        rows.push_back({99999999, FOREIGN_EAN});
        rows.push_back({200000000, "garbage"});
        rows.push_back({1234567, "3400999999991"});
        const fs::path path = write_map("spot.db", pharmacy_map(rows));
        EXPECT_EQ(validate_map_file(path, "42"), c.verdict)
            << c.good << " good, " << c.foreign << " foreign, " << c.mismatched << " mismatched";
    }
}

TEST_F(ProductMapTest, CodesStoredAsIntegersNeverMatchTheRule)
{
    std::vector<ProductMapRow> rows;
    for (long long pid = 100000000; pid < 100000010; ++pid) {
        rows.push_back({pid, std::stoll(*cip13_from_pid(pid))});
    }
    EXPECT_EQ(validate_map_file(write_map("integers.db", pharmacy_map(rows)), "42"), "arith");
}

// A served file whose `produit_map` or `meta` is a view (a recursive one never ends) or a virtual table is no
// map: the check refuses it and a map in service reads it as absent, or as without meta, without running it.
TEST_F(ProductMapTest, TablesThatAreNotRealTablesAreRefusedWithoutBeingRun)
{
    const std::string endless_ids = "WITH RECURSIVE n(pid) AS (SELECT 100000000 UNION ALL SELECT pid + 1 FROM n) ";
    struct Case {
        const char* name;
        ProductMapSpec spec;
        bool resolves;
    };
    const Case cases[] = {
        {"view", {.meta = {{"num_pharma", "42"}}, .with_produit_map = false, .extra_sql = {
             "CREATE TABLE cachee (pid INTEGER, ean13)", "INSERT INTO cachee VALUES (123456789, '3400234567893')",
             "CREATE VIEW produit_map AS SELECT pid, ean13 FROM cachee"}}, false},
        {"endless view", {.meta = {{"num_pharma", "42"}}, .with_produit_map = false, .extra_sql = {
             "CREATE VIEW produit_map AS " + endless_ids + "SELECT pid, '3400' || pid AS ean13 FROM n"}}, false},
        {"virtual table", {.meta = {{"num_pharma", "42"}}, .with_produit_map = false, .extra_sql = {
             "CREATE VIRTUAL TABLE produit_map USING fts4(pid, ean13)",
             "INSERT INTO produit_map VALUES (123456789, '3400234567893')"}}, false},
        {"endless meta", {.with_meta = false, .rows = {{123456789, "3400234567893"}}, .extra_sql = {
             "CREATE VIEW meta AS " + endless_ids + "SELECT 'num_pharma' AS key, '42' AS value FROM n"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = write_map("served.db", c.spec);
        EXPECT_EQ(validate_map_file(path, "42"), "invalid");
        SqliteMap map(path);
        EXPECT_TRUE(map.meta().empty());
        EXPECT_EQ(map.lookup(123456789), c.resolves ? std::optional<std::string>("3400234567893") : std::nullopt);
        EXPECT_EQ(map.row_count(), c.resolves ? 1 : 0);
    }
}

// Every reading of monotonic time five seconds after the one before: any query long enough to look at the
// clock a few times passes its deadline.
class SteppingClock final : public core::Clock {
public:
    double wall() const override { return 1'800'000'000.0; }
    double monotonic() const override { return 5.0 * static_cast<double>(++readings_); }

private:
    mutable std::atomic<long long> readings_{0};
};

TEST_F(ProductMapTest, AQueryPastItsDeadlineOnTheMapsClockEnds)
{
    const fs::path path = write_map("spot.db", pharmacy_map(spot_rows(5000, 0, 0)));
    const core::ManualClock still;
    const SteppingClock hurried;
    EXPECT_EQ(validate_map_file(path, "42", still), "");
    EXPECT_EQ(validate_map_file(path, "42", hurried), "invalid");

    ProductMapSpec long_meta = pharmacy_map({{123456789, "3400234567893"}});
    for (int i = 0; i < 5000; ++i) {
        long_meta.meta.emplace_back("cle" + std::to_string(i), i);
    }
    const fs::path in_service = write_map("service.db", long_meta);
    EXPECT_EQ(SqliteMap(in_service, std::make_shared<core::ManualClock>()).meta().size(), 5001u);
    // The meta read ends at its deadline; the short lookup that follows never reaches its own.
    SqliteMap map(in_service, std::make_shared<SteppingClock>());
    EXPECT_TRUE(map.meta().empty());
    EXPECT_EQ(map.lookup(123456789), "3400234567893");
}

TEST(ProductMapVerdictTest, RatiosOfTheSpotCheck)
{
    EXPECT_EQ(spot_check_verdict({.checked = 2500, .fail = 0, .foreign = 2500}), "");
    EXPECT_EQ(spot_check_verdict({.checked = 2499, .fail = 0, .foreign = 2501}), "arith");
    EXPECT_EQ(spot_check_verdict({.checked = 5000, .fail = 25, .foreign = 0}), "");
    EXPECT_EQ(spot_check_verdict({.checked = 5000, .fail = 26, .foreign = 0}), "arith");
    EXPECT_EQ(spot_check_verdict({.checked = 0, .fail = 0, .foreign = 1}), "arith");
}

} // namespace product_map_test
} // namespace velmora::rarazuvuv
