#include "counter/substitution/resolver_startup.h"

#include <chrono>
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
#include "core/json_read.h"
#include "core/threads.h"
#include "infra/tls_client.h"
#include "counter/process/app_log.h"
#include "rarazuvuv/product_resolver_refresh.h"
#include "support/fake_product_routes.h"
#include "support/fake_server.h"
#include "support/log_capture.h"
#include "support/shipped_data.h"
#include "support/test_certificates.h"

namespace velmora::counter {
namespace resolver_startup_test {

namespace fs = std::filesystem;

constexpr const char* TOKEN = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

class ResolverStartupTest : public ::testing::Test {
protected:
    fs::path folder() const { return fs::path(dir.path().toStdString()); }

    ProductResolverStartup startup(fs::path bundle) const
    {
        return ProductResolverStartup{
            .num_pharma = "42",
            .bundle_dir = std::move(bundle),
            .api_token = TOKEN,
            .local_db_path = folder() / "produits_map_cache.db",
            // The first wait lasts until the resolver stops, so no attempt runs during the test.
            .wait = [](const core::Event& stop, double) { return stop.wait(); },
        };
    }

    QTemporaryDir dir;
    testing::FakeServer fake;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    infra::TlsClient channel{clock, folder() / "tls_pins.json"};
    EligibilityServer server;
    EligibilityReadTimeout read_timeout;
    EligibilityClient client{server, channel, read_timeout, TOKEN};
    // Declared last: the resolver goes before the server record and the client it calls through.
    ProductResolverSlot slot;
};

TEST_F(ResolverStartupTest, PayloadIsEmptyUntilTheResolverExists)
{
    EXPECT_EQ(_product_resolution_payload(slot), "");
}

TEST_F(ResolverStartupTest, AbsentShippedMapIsOnlyLogged)
{
    const testing::LogCapture log(APP_LOGGER_NAME);
    const auto resolver = _create_product_resolver(startup(folder() / "bundle"), server, client, slot);
    EXPECT_EQ(log.messages(spdlog::level::warn),
              std::vector<std::string>{"[ZEVEVIDAZ] Référentiel embarqué absent: "
                                       + (folder() / "bundle" / "produits_reduits.db").string()});
    EXPECT_EQ(slot.get(), resolver);
    EXPECT_EQ(resolver->num_pharma(), "42");
    const std::string payload = _product_resolution_payload(slot);
    EXPECT_NE(payload.find(R"("embedded_db":{"present":false,"rows":0})"), std::string::npos) << payload;
    EXPECT_EQ(resolver->resolve("123456789"), "3400234567893");
}

TEST_F(ResolverStartupTest, ShippedMapServesAndTheServerIsReachedThroughTheClient)
{
    const testing::LogCapture log(APP_LOGGER_NAME);
    const auto resolver = _create_product_resolver(startup(testing::shipped_data_dir()), server, client, slot);
    EXPECT_TRUE(log.messages(spdlog::level::warn).empty());
    const nlohmann::json payload = core::parse_json(_product_resolution_payload(slot));
    EXPECT_EQ(payload.at("embedded_db").at("present"), true);
    EXPECT_GT(payload.at("embedded_db").at("rows").get<long long>(), 0);

    // No server known: the live lookup asks nothing; the shipped map answers a seven-digit id it holds, through
    // the scan log's hook as well.
    EXPECT_EQ(resolver->resolve("3000001"), "3400900030010");
    EXPECT_EQ(scan_log_resolver(resolver)("3000002"), "3400900030027");
    EXPECT_EQ(resolver->resolve("223456789"), "3456789");

    // A server found later is used at once, with the token.
    const auto routes = testing::install_product_routes(fake, TOKEN);
    routes->resolve_to("223456788", "3400223456788");
    server.set_eligibility_server(ServerAddress{.host = "127.0.0.1", .port = fake.port()});
    EXPECT_EQ(resolver->resolve("223456788"), "3400223456788");
    ASSERT_EQ(fake.requests_to("GET", "/products/resolve").size(), 1u);
}

TEST_F(ResolverStartupTest, ProductGetBoundsTheBodyThroughTheClient)
{
    const auto routes = testing::install_product_routes(fake, TOKEN);
    routes->publish(std::string(2048, 'x'), {{"sha256", "v1"}});
    server.set_eligibility_server(ServerAddress{.host = "127.0.0.1", .port = fake.port()});
    const auto get = eligibility_product_get(client);
    const rarazuvuv::ProductGetOptions options{.headers = {{"Authorization", std::string("Bearer ") + TOKEN}},
                                               .timeout = 5.0,
                                               .telechargement = true};
    auto bounded = options;
    bounded.max_body_bytes = 1024;
    const auto whole = get("/products/map.db", options);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->body.size(), 2048u);
    // Over the bound, the server's answer still comes back, refused as too large, and is not asked again.
    const auto refused = get("/products/map.db", bounded);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->error, core::HttpErrorKind::TooLarge);
    EXPECT_TRUE(refused->body.empty());
    EXPECT_EQ(fake.requests_to("GET", "/products/map.db").size(), 2u);
    EXPECT_EQ(channel.stats_snapshot().counters, (infra::TlsCounterValues{.http = 2}));
}

// The resolver's refresh through the eligibility client, the server announcing pinned HTTPS: its product routes
// answer on both of its listeners, the clear one and the one with the test certificate.
class ResolverOverHttpsTest : public ::testing::Test {
protected:
    ResolverOverHttpsTest()
    {
        server.set_eligibility_server(ServerAddress{.host = "127.0.0.1",
                                                    .port = clear.port(),
                                                    .tls_port = secure.port(),
                                                    .tls_fingerprint = testing::TestCertificate::shared().sha256});
    }

    // Both listeners publish `map_bytes` as version "v2".
    void publish(const std::string& map_bytes) const
    {
        for (const auto& routes : {clear_routes, secure_routes}) {
            routes->publish(map_bytes, {{"sha256", "v2"}, {"row_count", 1}, {"num_pharma", "42"}});
        }
    }

    fs::path folder() const { return fs::path(dir.path().toStdString()); }

    QTemporaryDir dir;
    testing::FakeServer clear;
    testing::FakeServer secure{testing::TestCertificate::shared()};
    const std::shared_ptr<testing::FakeProductRoutes> clear_routes = testing::install_product_routes(clear, TOKEN);
    const std::shared_ptr<testing::FakeProductRoutes> secure_routes = testing::install_product_routes(secure, TOKEN);
    infra::TlsClient channel{std::make_shared<core::ManualClock>(), folder() / "tls_pins.json"};
    EligibilityServer server;
    EligibilityReadTimeout read_timeout;
    EligibilityClient client{server, channel, read_timeout, TOKEN};
};

TEST_F(ResolverOverHttpsTest, AMapOverTheBoundIsOneDownloadOverHttpsAndAFailedAttempt)
{
    publish(std::string(4096, 'x'));
    rarazuvuv::ProductResolver resolver(rarazuvuv::ProductResolverOptions{
        .num_pharma = "42",
        .local_db_path = folder() / "produits_map_cache.db",
        .api_base_getter = eligibility_api_base_getter(server),
        .api_token = TOKEN,
        .http_get = eligibility_product_get(client),
        .map_download_max_bytes = 1024,
    });

    EXPECT_FALSE(resolver.refresh_local_map());
    const nlohmann::ordered_json payload = resolver.stats_payload();
    EXPECT_EQ(payload.at("fetch_errors"), 1);
    EXPECT_EQ(payload.at("map").at("last_fetch_error"), "map trop volumineuse (plus de 1024 octets)");
    EXPECT_FALSE(fs::exists(folder() / "produits_map_cache.db.tmp"));

    // The map was read once, over HTTPS, up to the bound: not again in clear, and HTTPS stays in use.
    EXPECT_EQ(secure.requests_to("GET", "/products/map.db").size(), 1u);
    EXPECT_EQ(clear.request_count(), 0u);
    const infra::TlsStatsSnapshot stats = channel.stats_snapshot();
    EXPECT_EQ(stats.counters, (infra::TlsCounterValues{.https = 2}));
    EXPECT_TRUE(stats.tls_cooldown.empty());
}

TEST_F(ResolverOverHttpsTest, StoppingTheResolverCutsShortAMapThatTrickles)
{
    publish(std::string(16, 'x'));
    // A byte every 20 ms: the 120 s read time-out never fires (a map of 256 MiB would take months); these 500
    // bytes take ten seconds.
    // Shared with the server's connection thread, which may still signal it once this test's body has ended.
    struct DownloadStart {
        std::mutex mutex;
        std::condition_variable asked;
        bool started = false;
    };
    const auto download = std::make_shared<DownloadStart>();
    secure.handle("GET", "/products/map.db", [download](const testing::RecordedRequest&) {
        {
            const std::lock_guard lock(download->mutex);
            download->started = true;
        }
        download->asked.notify_all();
        return testing::ScriptedAnswer::text(std::string(500, 'x'), 200, "application/octet-stream")
            .trickling(std::chrono::milliseconds(20));
    });
    core::Event attempt_over;
    auto resolver = std::make_unique<rarazuvuv::ProductResolver>(rarazuvuv::ProductResolverOptions{
        .num_pharma = "42",
        .local_db_path = folder() / "produits_map_cache.db",
        .api_base_getter = eligibility_api_base_getter(server),
        .api_token = TOKEN,
        .http_get = eligibility_product_get(client),
        // The first delay is skipped; the wait after the attempt tells that the attempt is over and lasts until
        // the stop.
        .wait = [&attempt_over](const core::Event& stop, double seconds) {
            if (seconds == rarazuvuv::REFRESH_FIRST_DELAY_S) {
                return false;
            }
            attempt_over.set();
            return stop.wait();
        },
    });
    resolver->start_background_refresh();
    {
        std::unique_lock lock(download->mutex);
        ASSERT_TRUE(
            download->asked.wait_for(lock, std::chrono::seconds(30), [&download] { return download->started; }));
    }

    const auto stopping = std::chrono::steady_clock::now();
    resolver->stop();
    ASSERT_TRUE(attempt_over.wait(30.0));
    // A stop is no failure of the server.
    const auto stats = resolver->stats_payload();
    EXPECT_EQ(stats.at("fetch_errors"), 0) << stats.dump();
    EXPECT_FALSE(stats.at("map").contains("last_fetch_error")) << stats.dump();
    resolver.reset(); // joins
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));

    // The cut transfer is neither a failure of HTTPS nor a reason to download the map again in clear.
    EXPECT_EQ(clear.request_count(), 0u);
    EXPECT_TRUE(channel.stats_snapshot().tls_cooldown.empty());
    EXPECT_FALSE(fs::exists(folder() / "produits_map_cache.db"));
    EXPECT_FALSE(fs::exists(folder() / "produits_map_cache.db.tmp"));
}

} // namespace resolver_startup_test
} // namespace velmora::counter
