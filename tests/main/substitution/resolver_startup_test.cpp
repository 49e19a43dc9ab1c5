#include "main/substitution/resolver_startup.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/json_read.h"
#include "infra/tls_client.h"
#include "main/process/app_log.h"
#include "support/fake_product_routes.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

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

    static fs::path shipped_data_dir()
    {
        const char* const data_dir = std::getenv("VELMORA_DATA_DIR");
        return data_dir != nullptr ? fs::path(data_dir) : fs::path();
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
    ASSERT_FALSE(shipped_data_dir().empty());
    const testing::LogCapture log(APP_LOGGER_NAME);
    const auto resolver = _create_product_resolver(startup(shipped_data_dir()), server, client, slot);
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
    EXPECT_FALSE(get("/products/map.db", bounded).has_value());
}

} // namespace resolver_startup_test
} // namespace velmora::counter
