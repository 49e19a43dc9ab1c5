#include "rarazuvuv/product_resolver.h"
#include "rarazuvuv/product_resolver_refresh.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/error_text.h"
#include "core/files.h"
#include "rarazuvuv/product_code.h"
#include "rarazuvuv/product_map_fixture.h"
#include "rarazuvuv/product_resolver_text.h"
#include "support/fake_product_routes.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::rarazuvuv {
namespace product_map_refresh_test {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ProductMapRow;
using testing::ProductMapSpec;
using testing::ScriptedAnswer;

constexpr const char* TOKEN = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

class ProductMapRefreshTest : public ::testing::Test {
protected:
    ProductMapRefreshTest() { routes = testing::install_product_routes(server, TOKEN); }

    fs::path file(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }
    fs::path local_path() const { return file("data/produits_map_cache.db"); }
    fs::path temporary_path() const { return file("data/produits_map_cache.db.tmp"); }

    // The bytes of a map file built from `spec`.
    std::string map_bytes(const ProductMapSpec& spec) const
    {
        const fs::path path = file("built.db");
        testing::write_product_map(path, spec);
        return *core::read_file_bytes(path);
    }

    // A map of pharmacy `num_pharma` whose one row maps 223456789 (outside the arithmetic rule) to `code`.
    static ProductMapSpec pharmacy_map(json num_pharma, const std::string& code, json sha256 = "v1")
    {
        return ProductMapSpec{.meta = {{"num_pharma", std::move(num_pharma)}, {"sha256", std::move(sha256)}},
                              .rows = {{223456789, code}}};
    }

    void install_local(const ProductMapSpec& spec) const
    {
        fs::create_directories(local_path().parent_path());
        testing::write_product_map(local_path(), spec);
    }

    std::unique_ptr<ProductResolver> resolver(std::size_t max_bytes = 256u * 1024u * 1024u)
    {
        return std::make_unique<ProductResolver>(ProductResolverOptions{
            .num_pharma = "42",
            .local_db_path = local_path(),
            .api_base_getter = [this]() -> std::optional<std::string> {
                return server_known ? std::optional<std::string>(server.base_url()) : std::nullopt;
            },
            .api_token = TOKEN,
            .clock = clock,
            .map_download_max_bytes = max_bytes,
        });
    }

    static json map_state(ProductResolver& r) { return r.stats_payload().at("map"); }
    static long long counter(ProductResolver& r, const char* name) { return r.stats_payload().at(name).get<long long>(); }
    std::size_t downloads() const { return server.requests_to("GET", "/products/map.db").size(); }

    QTemporaryDir dir_;
    testing::FakeServer server;
    std::shared_ptr<testing::FakeProductRoutes> routes;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    bool server_known = true;
};

TEST_F(ProductMapRefreshTest, NoServerKnownAsksNothing)
{
    server_known = false;
    const auto r = resolver();
    EXPECT_FALSE(r->refresh_local_map());
    EXPECT_EQ(map_state(*r), (json{{"present", false}, {"last_fetch_error", "serveur d'éligibilités non découvert"}}));
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(r->next_refresh_interval(false), 900);
}

TEST_F(ProductMapRefreshTest, UnreachableServerIsAFailedAttempt)
{
    const testing::LogCapture log;
    ProductResolver r(ProductResolverOptions{
        .num_pharma = "42",
        .local_db_path = local_path(),
        .api_base_getter = [] { return std::optional<std::string>("http://127.0.0.1:9"); },
        .http_get = [](const std::string&, const ProductGetOptions&) { return std::optional<core::HttpResponse>(); },
    });
    EXPECT_FALSE(r.refresh_local_map());
    EXPECT_EQ(counter(r, "fetch_errors"), 1);
    EXPECT_EQ(map_state(r).at("last_fetch_error"), "serveur d'éligibilités injoignable");
    EXPECT_EQ(log.messages(spdlog::level::debug),
              std::vector<std::string>{"[RESOLVER] refresh map échoué: serveur d'éligibilités injoignable"});
    EXPECT_EQ(r.next_refresh_interval(false), 900);
}

TEST_F(ProductMapRefreshTest, ServerWithoutMapOrFailingDescription)
{
    {
        // Nothing published: 404 on the description.
        const auto r = resolver();
        EXPECT_FALSE(r->refresh_local_map());
        EXPECT_EQ(counter(*r, "fetch_errors"), 0);
        EXPECT_EQ(map_state(*r).at("last_fetch_error"), "map absente du serveur (export stock pas encore passé)");
        EXPECT_EQ(r->next_refresh_interval(false), 86400);
    }
    for (const ScriptedAnswer& description :
         {ScriptedAnswer::empty(500), ScriptedAnswer::text("<html>"), ScriptedAnswer::json(json::array({1}))}) {
        routes->answer_meta(description);
        const auto r = resolver();
        EXPECT_FALSE(r->refresh_local_map());
        EXPECT_EQ(counter(*r, "fetch_errors"), 1) << description.body;
        EXPECT_EQ(r->next_refresh_interval(false), 86400);
        EXPECT_EQ(downloads(), 0u);
    }
}

TEST_F(ProductMapRefreshTest, NewMapIsInstalledAndServesTheNextLookup)
{
    install_local(pharmacy_map("42", "3400234567893", "v1"));
    routes->publish(map_bytes(pharmacy_map(42, "3400999999991", "embedded-v2")),
                    {{"sha256", "v2"}, {"row_count", 1}, {"num_pharma", "42"}});
    const testing::LogCapture log;
    const auto r = resolver();
    // The old map is open and serving when the refresh comes.
    EXPECT_EQ(r->resolve("223456789"), "3400234567893");

    EXPECT_TRUE(r->refresh_local_map());
    EXPECT_EQ(r->resolve("223456789"), "3400999999991");
    EXPECT_FALSE(fs::exists(temporary_path()));
    // The announced version replaces the one the file came with.
    SqliteMap installed(local_path());
    EXPECT_EQ(installed.meta().at("sha256"), json("v2"));
    const json state = map_state(*r);
    EXPECT_EQ(state.at("fetched_at"), local_iso_seconds(clock->wall()));
    EXPECT_FALSE(state.contains("last_fetch_error"));
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[RESOLVER] map locale mise à jour : 1 produits (pharma 42)"});

    // Same version on both sides: nothing is downloaded, the time is renewed.
    clock->advance(3600.0);
    EXPECT_TRUE(r->refresh_local_map());
    EXPECT_EQ(downloads(), 1u);
    EXPECT_NE(map_state(*r).at("fetched_at"), state.at("fetched_at"));
}

// Recording the version in a served map runs none of the triggers the file carries.
TEST_F(ProductMapRefreshTest, RecordingTheVersionRunsNoTriggerOfTheFile)
{
    ProductMapSpec served = pharmacy_map("42", "3400999999991", "embedded-v2");
    served.extra_sql = {"CREATE TABLE journal (ligne)",
                        "CREATE TRIGGER efface AFTER INSERT ON meta BEGIN DELETE FROM produit_map; "
                        "INSERT INTO journal VALUES (new.value); END"};
    routes->publish(map_bytes(served), {{"sha256", "v2"}});
    const auto r = resolver();
    ASSERT_TRUE(r->refresh_local_map());
    EXPECT_EQ(r->resolve("223456789"), "3400999999991");
    SqliteMap installed(local_path());
    EXPECT_EQ(installed.meta().at("sha256"), json("v2"));
    EXPECT_EQ(installed.row_count(), 1);
}

TEST_F(ProductMapRefreshTest, DescriptionWithoutVersionDownloadsEveryTime)
{
    for (const json& description : {json{{"row_count", 1}}, json{{"sha256", ""}}, json(nullptr), json::array()}) {
        routes->publish(map_bytes(pharmacy_map("42", "3400234567893", "shipped")), description);
        const auto before = downloads();
        const auto r = resolver();
        EXPECT_TRUE(r->refresh_local_map()) << description.dump();
        EXPECT_TRUE(r->refresh_local_map()) << description.dump();
        EXPECT_EQ(downloads(), before + 2) << description.dump();
        SqliteMap installed(local_path());
        EXPECT_EQ(installed.meta().at("sha256"), json("")) << description.dump();
    }
    const testing::LogCapture log;
    routes->publish(map_bytes(pharmacy_map("42", "3400234567893")), json::object());
    resolver()->refresh_local_map();
    EXPECT_EQ(log.messages(spdlog::level::info),
              std::vector<std::string>{"[RESOLVER] map locale mise à jour : None produits (pharma None)"});
}

TEST_F(ProductMapRefreshTest, LocalMapWithoutVersionIsReplaced)
{
    install_local({.meta = {{"num_pharma", "42"}}, .rows = {{223456789, "3400234567893"}}});
    routes->publish(map_bytes(pharmacy_map("42", "3400999999991")), {{"sha256", "v1"}});
    const auto r = resolver();
    EXPECT_TRUE(r->refresh_local_map());
    EXPECT_EQ(downloads(), 1u);
    EXPECT_EQ(r->resolve("223456789"), "3400999999991");
}

TEST_F(ProductMapRefreshTest, RejectedDownloadsLeaveTheMapInService)
{
    std::vector<ProductMapRow> contradicting;
    for (long long pid = 100000000; pid < 100000010; ++pid) {
        contradicting.push_back({pid, "3400999999991"});
    }
    struct Case {
        std::string bytes;
        const char* code;
        const char* counter;
    };
    const Case cases[] = {
        {map_bytes(pharmacy_map("43", "3400999999991")), "wrong_pharma", "map_rejected_wrong_pharma"},
        {map_bytes({.meta = {{"num_pharma", "42"}}, .rows = contradicting}), "arith", "map_rejected_invalid"},
        {map_bytes({.meta = {{"num_pharma", "42"}}, .rows = {}}), "invalid", "map_rejected_invalid"},
        {"not a database, only some text long enough to look like a header", "invalid", "map_rejected_invalid"},
    };
    for (const Case& c : cases) {
        install_local(pharmacy_map("42", "3400234567893", "v1"));
        routes->publish(c.bytes, {{"sha256", "v2"}});
        const testing::LogCapture log;
        const auto r = resolver();
        EXPECT_EQ(r->resolve("223456789"), "3400234567893");
        EXPECT_TRUE(r->refresh_local_map()) << c.code;
        EXPECT_EQ(counter(*r, c.counter), 1) << c.code;
        EXPECT_EQ(counter(*r, "fetch_errors"), 0) << c.code;
        EXPECT_EQ(map_state(*r).at("last_fetch_error"), std::string("map rejetée: ") + c.code);
        EXPECT_EQ(log.messages(spdlog::level::warn),
                  std::vector<std::string>{std::string("[RESOLVER] map téléchargée REJETÉE (") + c.code + ")"});
        EXPECT_FALSE(fs::exists(temporary_path())) << c.code;
        EXPECT_EQ(r->resolve("223456789"), "3400234567893") << c.code;
        EXPECT_EQ(SqliteMap(local_path()).meta().at("sha256"), json("v1")) << c.code;
    }
    // Without a map in place, the result says so.
    fs::remove(local_path());
    EXPECT_FALSE(resolver()->refresh_local_map());
}

TEST_F(ProductMapRefreshTest, FailedDownloadsAreCountedAndLeaveNothingBehind)
{
    install_local(pharmacy_map("42", "3400234567893", "v1"));
    const std::string big_map = map_bytes(pharmacy_map("42", "3400999999991"));
    struct Case {
        std::optional<ScriptedAnswer> download;
        std::size_t max_bytes;
        std::string error;
    };
    const Case cases[] = {
        {ScriptedAnswer::empty(404), 256u * 1024u * 1024u, "HTTP 404 sur /products/map.db"},
        {ScriptedAnswer::empty(503), 256u * 1024u * 1024u, "HTTP 503 sur /products/map.db"},
        // Beyond the bound, the download is a failed attempt.
        {std::nullopt, big_map.size() - 1,
         "map trop volumineuse (plus de " + std::to_string(big_map.size() - 1) + " octets)"},
    };
    for (const Case& c : cases) {
        routes->publish(big_map, {{"sha256", "v2"}});
        if (c.download) {
            routes->answer_map(*c.download);
        }
        const auto r = resolver(c.max_bytes);
        EXPECT_TRUE(r->refresh_local_map());
        EXPECT_EQ(counter(*r, "fetch_errors"), 1);
        EXPECT_EQ(map_state(*r).value("last_fetch_error", ""), c.error);
        EXPECT_FALSE(map_state(*r).contains("fetched_at"));
        EXPECT_FALSE(fs::exists(temporary_path()));
        EXPECT_EQ(r->resolve("223456789"), "3400234567893");
        routes = testing::install_product_routes(server, TOKEN);
    }
    // At the bound exactly, the map is taken.
    routes->publish(big_map, {{"sha256", "v2"}});
    const auto r = resolver(big_map.size());
    EXPECT_TRUE(r->refresh_local_map());
    EXPECT_EQ(r->resolve("223456789"), "3400999999991");
}

TEST_F(ProductMapRefreshTest, ADownloadThatCannotBeWrittenNamesTheCause)
{
    install_local(pharmacy_map("42", "3400234567893", "v1"));
    routes->publish(map_bytes(pharmacy_map("42", "3400999999991")), {{"sha256", "v2"}});
    // A folder where the download's temporary file goes: the data folder refuses the write.
    fs::create_directories(temporary_path() / "plein");
    const testing::LogCapture log;
    const auto r = resolver();

    EXPECT_TRUE(r->refresh_local_map());
    const std::string cause = core::error_text(std::make_error_code(std::errc::is_a_directory));
    const std::string error = map_state(*r).value("last_fetch_error", "");
    EXPECT_TRUE(error.starts_with("écriture de ") && error.ends_with(" impossible : " + cause)) << error;
    EXPECT_EQ(log.messages(spdlog::level::debug), std::vector<std::string> {"[RESOLVER] refresh map échoué: " + error});
    EXPECT_EQ(r->resolve("223456789"), "3400234567893");
}

// A link planted at the download's temporary name, in the data folder, leads to a file of another use: the served
// bytes never land there, and the map is installed all the same.
TEST_F(ProductMapRefreshTest, DownloadGoesThroughNoLinkPlantedAtItsTemporaryName)
{
    install_local(pharmacy_map("42", "3400234567893", "v1"));
    routes->publish(map_bytes(pharmacy_map("42", "3400999999991")), {{"sha256", "v2"}});
    const fs::path victim = file("victim.txt");
    core::unheld::write_file_atomic(victim, "do not touch\n");
    fs::create_symlink(victim, temporary_path());
    const auto r = resolver();

    EXPECT_TRUE(r->refresh_local_map());
    EXPECT_TRUE(core::read_file_bytes(victim) == "do not touch\n") << "the victim holds other bytes";
    EXPECT_EQ(r->resolve("223456789"), "3400999999991");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary_path())));
}

TEST_F(ProductMapRefreshTest, FailureMessageIsCutToTwoHundredCharacters)
{
    ProductResolver r(ProductResolverOptions{
        .num_pharma = "42",
        .local_db_path = local_path(),
        .api_base_getter = [] { return std::optional<std::string>("http://127.0.0.1:9"); },
        .http_get = [](const std::string&, const ProductGetOptions&) -> std::optional<core::HttpResponse> {
            throw std::runtime_error(std::string(150, 'e') + std::string(100, 'x'));
        },
    });
    r.refresh_local_map();
    EXPECT_EQ(map_state(r).at("last_fetch_error"), std::string(150, 'e') + std::string(50, 'x'));
}

TEST_F(ProductMapRefreshTest, PaceOfTheAttempts)
{
    const auto r = resolver();
    EXPECT_EQ(r->next_refresh_interval(true), 86400);
    EXPECT_EQ(r->next_refresh_interval(false), 900);
    install_local(pharmacy_map("42", "3400234567893"));
    EXPECT_EQ(r->next_refresh_interval(false), 86400);
    fs::remove(local_path());
    r->refresh_local_map(); // the server answers 404: it has been reached
    EXPECT_EQ(r->next_refresh_interval(false), 86400);
}

// The refresh thread's waits, recorded; each wait answers from the script, and once the script is spent it
// blocks on the stop event itself.
struct ScriptedWaits {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<double> seconds;
    std::vector<bool> script;

    RefreshWait function()
    {
        return [this](const core::Event& stop, double wait_seconds) {
            std::optional<bool> scripted;
            {
                const std::lock_guard lock(mutex);
                if (seconds.size() < script.size()) {
                    scripted = script[seconds.size()];
                }
                seconds.push_back(wait_seconds);
            }
            changed.notify_all();
            return scripted ? *scripted : stop.wait();
        };
    }
    bool wait_for_count(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return seconds.size() >= count; });
    }
};

TEST_F(ProductMapRefreshTest, BackgroundThreadWaitsThenTriesAtItsPace)
{
    ScriptedWaits waits;
    waits.script = {false, false};
    server_known = false;
    auto r = std::make_unique<ProductResolver>(ProductResolverOptions{
        .num_pharma = "42",
        .local_db_path = local_path(),
        .api_base_getter = [this]() -> std::optional<std::string> {
            return server_known ? std::optional<std::string>(server.base_url()) : std::nullopt;
        },
        .api_token = TOKEN,
        .clock = clock,
        .wait = waits.function(),
    });
    r->start_background_refresh();
    ASSERT_TRUE(waits.wait_for_count(3));
    r->stop();
    r.reset(); // joins the thread
    EXPECT_EQ(waits.seconds, (std::vector<double>{20.0, 900.0, 900.0}));
}

TEST_F(ProductMapRefreshTest, StopDuringTheFirstDelayEndsWithoutAnAttempt)
{
    ScriptedWaits waits;
    auto r = std::make_unique<ProductResolver>(ProductResolverOptions{
        .num_pharma = "42",
        .local_db_path = local_path(),
        .api_base_getter = [this] { return std::optional<std::string>(server.base_url()); },
        .api_token = TOKEN,
        .wait = waits.function(),
    });
    r->start_background_refresh();
    ASSERT_TRUE(waits.wait_for_count(1));
    r->stop();
    EXPECT_FALSE(map_state(*r).contains("last_fetch_error"));
    r.reset();
    EXPECT_EQ(waits.seconds, std::vector<double>{20.0});
    EXPECT_EQ(server.request_count(), 0u);
}

} // namespace product_map_refresh_test
} // namespace velmora::rarazuvuv
