#include "rarazuvuv/product_resolver.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/json_read.h"
#include "rarazuvuv/product_code.h"
#include "rarazuvuv/product_map_fixture.h"
#include "support/fake_product_routes.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::rarazuvuv {
namespace product_resolver_test {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ProductMapSpec;
using testing::write_product_map;

constexpr const char* TOKEN = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

core::HttpResponse answer(long status, std::string body)
{
    core::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// A GET function standing in for the eligibility server: it records each call and answers with `reply`.
struct ScriptedGet {
    std::mutex mutex;
    std::vector<std::pair<std::string, ProductGetOptions>> calls;
    std::function<std::optional<core::HttpResponse>(const std::string& pid)> reply
        = [](const std::string&) { return answer(200, R"({"resolved": {}})"); };

    ProductHttpGet function()
    {
        return [this](const std::string& path, const ProductGetOptions& options) {
            std::string pid;
            for (const auto& [name, value] : options.params) {
                if (name == "pids") {
                    pid = value;
                }
            }
            {
                const std::lock_guard lock(mutex);
                calls.emplace_back(path, options);
            }
            return reply(pid);
        };
    }
    std::size_t count()
    {
        const std::lock_guard lock(mutex);
        return calls.size();
    }
};

class ProductResolverTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }

    fs::path map(const std::string& name, const ProductMapSpec& spec) const
    {
        write_product_map(file(name), spec);
        return file(name);
    }

    // A resolver whose local map is "local.db" (absent unless written) and whose server is known when
    // `server_known` is set.
    std::unique_ptr<ProductResolver> resolver(std::optional<fs::path> embedded = std::nullopt)
    {
        return std::make_unique<ProductResolver>(ProductResolverOptions{
            .num_pharma = "42",
            .embedded_db_path = std::move(embedded),
            .local_db_path = file("local.db"),
            .api_base_getter = [this]() -> std::optional<std::string> {
                return server_known ? std::optional<std::string>("http://127.0.0.1:1") : std::nullopt;
            },
            .api_token = TOKEN,
            .http_get = get.function(),
            .clock = clock,
        });
    }

    static long long counter(ProductResolver& r, const char* name) { return r.stats_payload().at(name).get<long long>(); }

    QTemporaryDir dir_;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    std::atomic<bool> server_known{true};
    ScriptedGet get;
};

TEST_F(ProductResolverTest, RulesWithoutAnyMap)
{
    // With a server known that resolves nothing: an id of thirteen digits and one under the arithmetic rule are
    // answered without asking it, any other all-digit id is asked once before the CIP7 rules.
    struct Case {
        const char* raw;
        std::optional<std::string> code;
        const char* counter;
        std::size_t requests;
    };
    const Case cases[] = {
        {" 3400930000001 ", "3400930000001", "ean13_direct", 0},
        {"3400930000009", "3400930000009", "ean13_direct", 0},
        {"123456789", "3400234567893", "arith", 0},
        {"0123456789", "3400234567893", "arith", 0},
        {"1234567", "1234567", "cip7_direct", 1},
        {"223456789", "3456789", "cip7_tail", 1},
        {"2234567890", "4567890", "cip7_tail", 1},
        {"0000001", "0000001", "cip7_direct", 1},
        {"ABC12", std::nullopt, "unresolved", 0},
        {"12 34", std::nullopt, "unresolved", 0},
        {"   ", std::nullopt, "unresolved", 0},
        {"12345678", std::nullopt, "unresolved", 1},
        {"12345678901", std::nullopt, "unresolved", 1},
        {"123456789012", std::nullopt, "unresolved", 1},
        {"12345678901234", std::nullopt, "unresolved", 1},
        {"123456789012345678", std::nullopt, "unresolved", 1},
        {"99999999999999999999", std::nullopt, "unresolved", 1},
    };
    for (const Case& c : cases) {
        const std::size_t asked_before = get.count();
        const auto r = resolver();
        EXPECT_EQ(r->resolve(c.raw), c.code) << c.raw;
        EXPECT_EQ(get.count() - asked_before, c.requests) << c.raw;
        const json stats = r->stats_payload();
        EXPECT_EQ(stats.at(c.counter), 1) << c.raw;
        EXPECT_EQ(stats.at("resolved_total"), c.code ? 1 : 0) << c.raw;
    }
}

TEST_F(ProductResolverTest, StatisticsTextOfAResolverWithoutMaps)
{
    server_known = false;
    const auto r = resolver();
    EXPECT_EQ(r->resolve("3400930000001"), "3400930000001");
    EXPECT_EQ(r->stats_json(),
              R"({"resolved_total":1,"local":0,"arith":0,"live":0,"embedded":0,"ean13_direct":1,"cip7_direct":0,)"
              R"("cip7_tail":0,"unresolved":0,"arith_local_checked":0,"arith_local_mismatch":0,)"
              R"("embedded_local_checked":0,"embedded_local_diff":0,"fetch_errors":0,"map_rejected_wrong_pharma":0,)"
              R"("map_rejected_invalid":0,"unresolved_sample":[],"map":{"present":false},)"
              R"("embedded_db":{"present":false,"rows":0}})");

    // The refresh's message travels escaped, in lower-case hexadecimal.
    EXPECT_FALSE(r->refresh_local_map());
    EXPECT_NE(r->stats_json().find(R"("map":{"present":false,"last_fetch_error":"serveur d'\u00e9ligibilit\u00e9s non d\u00e9couvert"})"),
              std::string::npos);
}

TEST_F(ProductResolverTest, LocalMapComesFirstAndIsComparedWithTheOtherSources)
{
    map("local.db", {.rows = {{123456789, "3400234567893"}, {123456788, "3400999999991"}, {1234567, "3401234567891"}}});
    const fs::path shipped = map("shipped.db", {.rows = {{123456789, "3400111111111"}, {123456788, "3400999999991"}}});
    const auto r = resolver(shipped);

    EXPECT_EQ(r->resolve("123456789"), "3400234567893");
    json stats = r->stats_payload();
    EXPECT_EQ(stats.at("local"), 1);
    EXPECT_EQ(stats.at("arith_local_checked"), 1);
    EXPECT_EQ(stats.at("arith_local_mismatch"), 0);
    EXPECT_EQ(stats.at("embedded_local_checked"), 1);
    EXPECT_EQ(stats.at("embedded_local_diff"), 1);

    // The local code wins over the rule it contradicts; the shipped map agrees with it.
    EXPECT_EQ(r->resolve("123456788"), "3400999999991");
    stats = r->stats_payload();
    EXPECT_EQ(stats.at("arith_local_checked"), 2);
    EXPECT_EQ(stats.at("arith_local_mismatch"), 1);
    EXPECT_EQ(stats.at("embedded_local_checked"), 2);
    EXPECT_EQ(stats.at("embedded_local_diff"), 1);

    // A seven-digit id the local map knows gives the map's code, not the CIP7; the rule does not cover it.
    EXPECT_EQ(r->resolve("1234567"), "3401234567891");
    stats = r->stats_payload();
    EXPECT_EQ(stats.at("local"), 3);
    EXPECT_EQ(stats.at("arith_local_checked"), 2);
    EXPECT_EQ(get.count(), 0u);
}

TEST_F(ProductResolverTest, ArithmeticRuleAsksNoServerAndCountsTheShippedMapsDisagreement)
{
    const fs::path shipped = map("shipped.db", {.rows = {{123456789, "3400111111111"}, {123456780, "3400234567800"}}});
    const auto r = resolver(shipped);
    EXPECT_EQ(r->resolve("123456789"), "3400234567893");
    EXPECT_EQ(r->resolve("123456780"), *cip13_from_pid(123456780LL));
    const json stats = r->stats_payload();
    EXPECT_EQ(stats.at("arith"), 2);
    EXPECT_EQ(stats.at("embedded"), 0);
    EXPECT_EQ(stats.at("embedded_local_checked"), 2);
    EXPECT_EQ(stats.at("embedded_local_diff"), 1);
    EXPECT_EQ(get.count(), 0u);
}

TEST_F(ProductResolverTest, LiveLookupBeforeTheShippedMap)
{
    const fs::path shipped = map("shipped.db", {.rows = {{223456789, "3400111111111"}, {3456789, "3400345678900"}}});
    get.reply = [](const std::string& pid) {
        return pid == "223456789" ? answer(200, R"({"resolved": {"223456789": "3400223456789"}, "other": 1})")
                                  : answer(200, R"({"resolved": {}})");
    };
    const auto r = resolver(shipped);
    EXPECT_EQ(r->resolve("0223456789"), "3400223456789");
    EXPECT_EQ(r->resolve("3456789"), "3400345678900");
    const json stats = r->stats_payload();
    EXPECT_EQ(stats.at("live"), 1);
    EXPECT_EQ(stats.at("embedded"), 1);
    ASSERT_EQ(get.count(), 2u);
    const auto& [path, options] = get.calls.front();
    EXPECT_EQ(path, "/products/resolve");
    EXPECT_EQ(options.timeout, 4.0);
    EXPECT_FALSE(options.telechargement);
    EXPECT_EQ(options.params, (std::vector<std::pair<std::string, std::string>>{{"pids", "223456789"}}));
    EXPECT_EQ(options.headers.get("Authorization"), std::string("Bearer ") + TOKEN);
}

TEST_F(ProductResolverTest, LiveAnswersThatGiveNoCode)
{
    struct Case {
        std::optional<core::HttpResponse> reply;
        bool logged;
    };
    const Case cases[] = {
        {answer(200, R"({"resolved": {"223456789": "340022345678"}})"), false},
        {answer(200, R"({"resolved": {"223456789": ""}})"), false},
        {answer(200, R"({"resolved": {"223456789": 0}})"), false},
        {answer(200, R"({"resolved": []})"), false},
        {answer(200, "null"), false},
        {answer(404, "not json"), false},
        {answer(500, ""), false},
        {answer(200, "not json"), true},
        {answer(200, R"({"resolved": "3400223456789"})"), true},
        {answer(200, R"([1])"), true},
        {std::nullopt, true},
    };
    for (const Case& c : cases) {
        get.reply = [&c](const std::string&) { return c.reply; };
        const testing::LogCapture log;
        const auto r = resolver();
        EXPECT_EQ(r->resolve("223456789"), "3456789");
        const auto lines = log.messages_starting(spdlog::level::debug, "[RESOLVER] resolve live pid=223456789 échoué: ");
        EXPECT_EQ(lines.size(), c.logged ? 1u : 0u) << (c.reply ? c.reply->body : "unreachable");
    }
    const testing::LogCapture log;
    get.reply = [](const std::string&) { return std::nullopt; };
    const auto r = resolver();
    r->resolve("223456789");
    EXPECT_EQ(log.messages(spdlog::level::debug),
              std::vector<std::string>{"[RESOLVER] resolve live pid=223456789 échoué: serveur d'éligibilités injoignable"});
    get.reply = [](const std::string&) { return answer(200, R"({"resolved": {"223456789": 3400223456789}})"); };
    const auto numbers = resolver();
    EXPECT_EQ(numbers->resolve("223456789"), "3400223456789");
}

TEST_F(ProductResolverTest, NegativeCacheHoldsAnIdForAnHour)
{
    get.reply = [](const std::string&) { return answer(200, R"({"resolved": {"223456789": "340022345678"}})"); };
    const auto r = resolver();
    r->resolve("223456789");
    clock->advance(3599.0);
    r->resolve("223456789");
    EXPECT_EQ(get.count(), 1u);
    clock->advance(1.5);
    r->resolve("223456789");
    EXPECT_EQ(get.count(), 2u);
}

TEST_F(ProductResolverTest, WithoutAServerNothingIsAskedNorCached)
{
    server_known = false;
    const auto r = resolver();
    EXPECT_EQ(r->resolve("223456789"), "3456789");
    EXPECT_EQ(get.count(), 0u);
    server_known = true;
    r->resolve("223456789");
    EXPECT_EQ(get.count(), 1u);
}

TEST_F(ProductResolverTest, NegativeCacheIsEmptiedPastItsBound)
{
    const auto r = resolver();
    const auto id = [](int n) { return std::to_string(2000000000 + n); };
    for (int n = 0; n <= 5000; ++n) {
        r->resolve(id(n));
    }
    ASSERT_EQ(get.count(), 5001u);
    r->resolve(id(0));
    EXPECT_EQ(get.count(), 5001u); // still cached
    r->resolve(id(5001));          // finds 5001 entries, empties them, keeps its own
    EXPECT_EQ(get.count(), 5002u);
    r->resolve(id(0));
    EXPECT_EQ(get.count(), 5003u);
    r->resolve(id(5001));
    EXPECT_EQ(get.count(), 5003u);
}

TEST_F(ProductResolverTest, UnresolvedSampleKeepsTwentyDistinctPrefixes)
{
    server_known = false;
    const auto r = resolver();
    r->resolve("ABCDEFGHIJKLMNOPQRST");
    r->resolve("ABCDEFGHIJKLMNOPxyz");
    r->resolve("ABC12");
    r->resolve("ABC12");
    r->resolve("");
    r->resolve(" ");
    for (int n = 0; n < 20; ++n) {
        r->resolve("X" + std::to_string(n));
    }
    const json stats = r->stats_payload();
    const std::vector<std::string> sample = stats.at("unresolved_sample");
    ASSERT_EQ(sample.size(), 20u);
    EXPECT_EQ(sample[0], "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(sample[1], "ABC12");
    EXPECT_EQ(sample[2], "");
    EXPECT_EQ(sample[3], "X0");
    EXPECT_EQ(sample[19], "X16");
    EXPECT_EQ(stats.at("unresolved"), 26);
}

TEST_F(ProductResolverTest, StatisticsTextIsBoundedByASecondShorterSnapshot)
{
    server_known = false;
    const auto r = resolver();
    for (int n = 0; n < 20; ++n) {
        r->resolve("unresolved-id-" + std::to_string(n));
    }
    const std::string full = r->stats_json();
    ASSERT_LT(full.size(), 3000u);
    EXPECT_TRUE(core::parse_json(full).is_object());

    // Too long: the second snapshot keeps three sample entries, here short enough to stay whole JSON.
    const std::string shorter = r->stats_json(500);
    EXPECT_LT(shorter.size(), 500u);
    EXPECT_TRUE(core::parse_json(shorter).is_object());
    EXPECT_NE(shorter.find(R"("unresolved_sample":["unresolved-id-0","unresolved-id-1","unresolved-id-2"],"map")"),
              std::string::npos);
    // Still too long: cut where the bound falls, even inside a value.
    const std::string cut = r->stats_json(420);
    EXPECT_EQ(cut, shorter.substr(0, 420));
    const std::string short_cut = r->stats_json(10);
    EXPECT_EQ(short_cut, R"({"resolved)");
}

TEST_F(ProductResolverTest, MapStateInTheStatistics)
{
    const auto local_text = [this](double hours_before) {
        const auto when = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>((clock->wall() - hours_before * 3600.0) * 1000.0), QTimeZone::systemTimeZone());
        return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    };
    struct Case {
        json generated_at;
        std::optional<double> age_h;
    };
    const Case cases[] = {
        {local_text(36.0), 36.0},
        {local_text(-1.5), -1.5},
        {local_text(0.04), 0.0},
        {local_text(36.0).substr(0, 16), 36.0},
        {"2025-03-14T08:00:00+01:00", std::nullopt},
        {"2025-03-14T08:00:00Z", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {20250314, std::nullopt},
    };
    const fs::path shipped = map("shipped.db", {.rows = {{1, "a"}, {2, "b"}, {3, "c"}}});
    for (const Case& c : cases) {
        map("local.db", {.meta = {{"num_pharma", 42}, {"generated_at", c.generated_at}, {"method", "stock"}},
                         .rows = {{123456789, "3400234567893"}, {7, "x"}}});
        const auto r = resolver(shipped);
        const json stats = r->stats_payload();
        json expected_map = {{"present", true}, {"rows", 2}, {"num_pharma", 42}, {"generated_at", c.generated_at},
                             {"method", "stock"}};
        if (c.age_h) {
            expected_map["age_h"] = *c.age_h;
        }
        EXPECT_EQ(stats.at("map"), expected_map) << c.generated_at.dump();
        EXPECT_EQ(stats.at("embedded_db"), (json{{"present", true}, {"rows", 3}}));
    }
    // The age is written with one decimal, even when whole.
    map("local.db", {.meta = {{"generated_at", local_text(36.0)}}, .rows = {{7, "x"}}});
    EXPECT_NE(resolver()->stats_json().find(R"("num_pharma":null,"generated_at":")"), std::string::npos);
    EXPECT_NE(resolver()->stats_json().find(R"("method":null,"age_h":36.0})"), std::string::npos);
}

TEST_F(ProductResolverTest, ResolvesFromSeveralThreadsAtOnce)
{
    map("local.db", {.rows = {{123456789, "3400234567893"}}});
    const auto r = resolver();
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&r] {
            for (int n = 0; n < 200; ++n) {
                EXPECT_EQ(r->resolve("123456789"), "3400234567893");
                EXPECT_EQ(r->resolve("1234567"), "1234567");
            }
        });
    }
    threads.clear();
    const json stats = r->stats_payload();
    EXPECT_EQ(stats.at("local"), 800);
    EXPECT_EQ(stats.at("cip7_direct"), 800);
    EXPECT_EQ(stats.at("resolved_total"), 1600);
    EXPECT_EQ(stats.at("arith_local_checked"), 800);
}

TEST(ProductResolverPlainHttpTest, WithoutAGetFunctionTheBaseAddressIsCalledWithTheToken)
{
    testing::FakeServer server;
    const auto routes = testing::install_product_routes(server, TOKEN);
    routes->resolve_to("223456789", "3400223456789");
    QTemporaryDir dir;
    ProductResolver r(ProductResolverOptions{
        .num_pharma = "42",
        .local_db_path = fs::path(dir.path().toStdString()) / "local.db",
        .api_base_getter = [&server] { return std::optional<std::string>(server.base_url()); },
        .api_token = TOKEN,
    });
    EXPECT_EQ(r.resolve("223456789"), "3400223456789");
    const auto requests = server.requests_to("GET", "/products/resolve");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query_value("pids"), "223456789");

    ProductResolver wrong_token(ProductResolverOptions{
        .num_pharma = "42",
        .local_db_path = fs::path(dir.path().toStdString()) / "local.db",
        .api_base_getter = [&server] { return std::optional<std::string>(server.base_url()); },
        .api_token = "other",
    });
    EXPECT_EQ(wrong_token.resolve("223456789"), "3456789");
}

} // namespace product_resolver_test
} // namespace velmora::rarazuvuv
