#include "counter/bridges/moovcare_glue.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/log.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace moovcare_glue_test {

using nlohmann::json;
using spdlog::level::level_enum;

const json SETTINGS_ON{{"url", "https://moovcare.example/qr"}, {"title", "MoovCare"}, {"subtitle", "Scannez-moi"},
    {"codes_v", "v1"}};

json line(std::string category, json extra = json::object())
{
    extra["category"] = std::move(category);
    return extra;
}

// Keeps the download bodies the glue hands over, to run them when the test says so.
struct HeldDownloads {
    DetachedStarter starter()
    {
        return [this](std::string name, std::function<void()> body) {
            names.push_back(std::move(name));
            bodies.push_back(std::move(body));
        };
    }
    void run_all()
    {
        auto pending = std::exchange(bodies, {});
        for (auto& body : pending) {
            body();
        }
    }

    std::vector<std::string> names;
    std::vector<std::function<void()>> bodies;
};

class MoovCareGlueTest : public ::testing::Test {
protected:
    MoovCareGlue make_glue(rarazuvuv::HttpGet get = {})
    {
        return MoovCareGlue(MoovCareGlueOptions{.http_get = std::move(get),
            .base_url = server.base_url() + "/",
            .num_pharma = "750001",
            .log = core::logger(LOGGER),
            .start_detached = downloads.starter()});
    }

    static constexpr const char* LOGGER = "moovcare-glue-test";
    velmora::testing::FakeServer server;
    std::shared_ptr<core::HttpClient> http = std::make_shared<core::HttpClient>();
    HeldDownloads downloads;
    velmora::testing::LogCapture logs{LOGGER};
};

TEST_F(MoovCareGlueTest, FeatureOffCarriesNoQrKeepsEveryLineAndDownloadsNothing)
{
    MoovCareGlue glue = make_glue();
    const std::vector<json> lines = {line("ACCOMP_ANTICANCER"), line("MOOVCARE_QR"), line("VACCIN")};

    EXPECT_FALSE(glue.apply_settings(json{{"url", "http://moovcare.example"}, {"codes_v", "v1"}}));
    EXPECT_TRUE(glue.settings().empty());
    for (const json& e : lines) {
        EXPECT_FALSE(glue.est_moovcare(e)) << e.dump();
    }
    EXPECT_EQ(glue.qr_moovcare(lines), std::nullopt);
    const auto split = glue.separer_qr_seul(lines, false);
    EXPECT_EQ(split.kept, lines);
    EXPECT_TRUE(split.qr_only.empty());
    EXPECT_FALSE(glue.maj_codes());
    EXPECT_TRUE(downloads.names.empty());
    EXPECT_TRUE(logs.lines().empty()) << "off to off is no change";
}

TEST_F(MoovCareGlueTest, FeatureOnGivesOneBlockForThePersonAtTheCounter)
{
    MoovCareGlue glue = make_glue();
    ASSERT_TRUE(glue.apply_settings(SETTINGS_ON));
    EXPECT_FALSE(glue.apply_settings(SETTINGS_ON)) << "same settings: no change";
    EXPECT_EQ(logs.messages(level_enum::info), std::vector<std::string>{"[SETTINGS] moovcare = actif"});

    const ticket_printer::QrBlock expected{
        .url = "https://moovcare.example/qr", .title = "MoovCare", .subtitle = "Scannez-moi", .message = ""};
    EXPECT_EQ(glue.qr_moovcare({line("VACCIN"), line("ACCOMP_ANTICANCER"), line("accomp_anticancer_lc")}), expected);
    EXPECT_EQ(glue.qr_moovcare({line("MOOVCARE_QR")}), expected);
    EXPECT_EQ(glue.qr_moovcare({line("ACCOMP_ANTICANCER", {{"is_self", false}})}), std::nullopt);
    EXPECT_EQ(glue.qr_moovcare({}), std::nullopt);

    const std::vector<json> lines = {line("VACCIN"), line("ACCOMP_ANTICANCER")};
    EXPECT_TRUE(glue.separer_qr_seul(lines).qr_only.empty()) << "interview offered, eligibility module on";
    EXPECT_EQ(glue.separer_qr_seul(lines, false).qr_only, std::vector<json>{line("ACCOMP_ANTICANCER")});

    json without_interview = SETTINGS_ON;
    without_interview["entretien"] = false;
    ASSERT_TRUE(glue.apply_settings(without_interview));
    EXPECT_EQ(glue.separer_qr_seul(lines).kept, std::vector<json>{line("VACCIN")});

    EXPECT_TRUE(glue.apply_settings(json()));
    EXPECT_EQ(logs.messages(level_enum::info).back(), "[SETTINGS] moovcare = éteint");
}

TEST_F(MoovCareGlueTest, ALinkLongerThanAQrSymbolHoldsTurnsTheQrOffWithOneLine)
{
    MoovCareGlue glue = make_glue();
    ASSERT_TRUE(glue.apply_settings(SETTINGS_ON));
    json too_long = SETTINGS_ON;
    std::string link = "https://moovcare.example/qr?" + std::string("\x1dV0");
    link.resize(65533, 'a');
    too_long["url"] = link;

    EXPECT_TRUE(glue.apply_settings(too_long));
    EXPECT_TRUE(glue.settings().empty());
    EXPECT_EQ(glue.qr_moovcare({line("ACCOMP_ANTICANCER")}), std::nullopt);
    EXPECT_EQ(
        logs.messages(level_enum::warn),
        std::vector<std::string> {"[SETTINGS] moovcare : lien refusé, 65533 octets, plus qu'un QR code n'en contient"});

    link.resize(2953);
    too_long["url"] = link;
    EXPECT_TRUE(glue.apply_settings(too_long));
    EXPECT_EQ(glue.settings().url, link) << "the largest a symbol holds is still a link";
}

TEST_F(MoovCareGlueTest, CodeListIsPulledOnceForEachNewVersion)
{
    server.answer_json("GET", "/chat/api/moovcare/codes/",
        json{{"status", "success"}, {"version", "v1"}, {"codes", {"3400930000011"}}});
    http->add_hook(server.base_url(), core::HttpHook{
        .before = [](core::HttpRequest& request) { request.headers.set("Authorization", "Token poste"); },
        .after = {}});
    MoovCareGlue glue = make_glue(moovcare_http_get(http));

    glue.apply_settings(SETTINGS_ON);
    EXPECT_EQ(downloads.names, std::vector<std::string>{"moovcare-codes"});
    EXPECT_FALSE(glue.maj_codes()) << "one download at a time";
    EXPECT_EQ(downloads.bodies.size(), 1U);

    downloads.run_all();
    EXPECT_TRUE(glue.codes().contient("3000001"));
    EXPECT_EQ(glue.codes().version(), "v1");
    const auto requests = server.requests_to("GET", "/chat/api/moovcare/codes/");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].query, (testing::NameValues{{"num_pharma", "750001"}, {"version", ""}}));
    EXPECT_EQ(requests[0].header("Authorization"), "Token poste");
    EXPECT_EQ(logs.messages(level_enum::info).back(), "[MOOVCARE] 1 codes anticancéreux (version v1)");

    EXPECT_FALSE(glue.maj_codes()) << "the version held";
    json empty_version = SETTINGS_ON;
    empty_version["codes_v"] = "";
    glue.apply_settings(empty_version);
    EXPECT_EQ(downloads.names.size(), 1U) << "an empty version starts nothing";

    json next = SETTINGS_ON;
    next["codes_v"] = "v2";
    glue.apply_settings(next);
    EXPECT_EQ(downloads.names.size(), 2U);
}

TEST_F(MoovCareGlueTest, DownloadStillRunsAfterTheGlueAndItsGiverLetGoOfTheClient)
{
    // The pull runs on a one-shot thread that may outlive the program's objects: it holds the client itself.
    server.answer_json("GET", "/chat/api/moovcare/codes/",
        json{{"status", "success"}, {"version", "v1"}, {"codes", {"3400930000011"}}});
    {
        auto client = std::make_shared<core::HttpClient>();
        client->add_hook(server.base_url(), core::HttpHook{
            .before = [](core::HttpRequest& request) { request.headers.set("Authorization", "Token poste"); },
            .after = {}});
        MoovCareGlue glue = make_glue(moovcare_http_get(client));
        glue.apply_settings(SETTINGS_ON);
    }
    ASSERT_EQ(downloads.bodies.size(), 1U);

    downloads.run_all();
    const auto requests = server.requests_to("GET", "/chat/api/moovcare/codes/");
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].header("Authorization"), "Token poste");
    EXPECT_EQ(logs.messages(level_enum::info).back(), "[MOOVCARE] 1 codes anticancéreux (version v1)");
}

TEST_F(MoovCareGlueTest, FailedDownloadIsTriedAgainAtTheNextSettings)
{
    MoovCareGlue glue = make_glue(moovcare_http_get(http));
    server.answer("GET", "/chat/api/moovcare/codes/", velmora::testing::ScriptedAnswer::empty(503));

    glue.apply_settings(SETTINGS_ON);
    downloads.run_all();
    EXPECT_EQ(logs.messages(level_enum::info).back(), "[MOOVCARE] codes : HTTP 503");
    EXPECT_EQ(glue.codes().version(), "");
    glue.apply_settings(SETTINGS_ON);
    EXPECT_EQ(downloads.names.size(), 2U);
}

} // namespace
} // namespace velmora::counter
