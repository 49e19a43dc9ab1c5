// The simulation's servers answer what the counter asks during a day, and a server said to answer garbage does so.
#include <fstream>
#include <gtest/gtest.h>

#include "core/http.h"
#include "fakes/fake_hds_server.h"
#include "sim/sim_servers.h"

namespace sim_servers_test {

using velmora::sim::parse_scenario;
using velmora::sim::SimServers;

constexpr velmora::core::HttpTimeouts TIMEOUTS{.connect_seconds = 5.0, .read_seconds = 5.0};

velmora::sim::Scenario scenario_with(const std::string& servers, const std::string& more = "")
{
    return parse_scenario(R"({"patient": {"nom": "N", "prenom": "P", "dob": "01/02/1990"}, "servers": )" + servers
                          + (more.empty() ? "" : ", " + more) + "}");
}

TEST(SimServers, TheAnnouncementsPortLiesBelowThePortsTheSystemHandsOutToOtherSockets)
{
    // Taken from the system's range for port 0, the port could be given to another test's listener before the
    // counter binds it, and that listener would get the counter's announcements.
    const std::pair<std::string_view, std::uint16_t> ranges[] = {
        {"32768\t60999\n", 32768}, {"20000 30000", 20000}, {"", 32768},
        {"junk", 32768},           {"80\t90", 32768},      {"99999\t100000", 32768},
    };
    for (const auto& [text, lowest] : ranges) {
        EXPECT_EQ(velmora::sim::lowest_ephemeral_port(text), lowest) << text;
    }
    const std::vector<std::uint16_t> ports = velmora::sim::fixed_port_candidates(1030, 4);
    EXPECT_EQ(ports, (std::vector<std::uint16_t> {1028, 1029, 1024, 1025, 1026, 1027}));
    EXPECT_TRUE(velmora::sim::fixed_port_candidates(1024, 0).empty());

    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    std::string text;
    std::getline(range, text);
    const std::uint16_t port = velmora::sim::free_udp_port();
    EXPECT_GE(port, 1024);
    EXPECT_LT(port, velmora::sim::lowest_ephemeral_port(text)) << text;
}

TEST(SimServers, TheMainServerAnswersEveryRouteOfTheDayAndHandsOutTheHealthDataKey)
{
    const SimServers servers(scenario_with(
        R"({"eligibility": "down"})",
        R"("main_answers": {"GET /chat/api/client-settings/": {"status": "from the scenario"}},
           "substitution_rules": {"general": {"status": "success", "version": "v1", "triggers": {}}})"));
    const velmora::core::HttpClient http;
    const std::string main = servers.main_url();

    struct Case {
        const char* method;
        std::string path;
        long status;
        const char* key;
        nlohmann::json value;
    };
    const Case cases[] = {
        {"POST", "/chat/api/log-startup/", 200, nullptr, nullptr},
        {"POST", "/chat/api/eligibility-stats/", 200, nullptr, nullptr},
        {"GET", "/chat/api/client-settings/", 200, "status", "from the scenario"},
        {"POST", "/chat/api/desktop-error-report/", 200, "ok", true},
        {"POST", "/chat/api/desktop-run-report/", 200, "ok", true},
        {"POST", "/chat/api/upload-desktop-logs/", 200, "ok", true},
        {"POST", "/chat/api/substitution-events/", 200, "ok", true},
        {"GET", "/chat/api/substitution-rules/?channel=general", 200, "version", "v1"},
        {"GET", "/chat/api/substitution-rules/?channel=generique", 200, "status", "success"},
        {"GET", "/chat/api/substitution-rules/?channel=generique", 200, "triggers", nlohmann::json::object()},
        {"GET", "/chat/api/substitution-rules/version/", 200, "versions", nlohmann::json::object()},
        {"POST", "/chat/api/hds-credentials/", 200, "api_key", velmora::fakes::FAKE_HDS_KEY},
        {"POST", "/chat/api/not-a-route/", 404, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto answer = std::string(c.method) == "GET" ? http.get(main + c.path, TIMEOUTS)
                                                           : http.post_json(main + c.path, {{"n", 1}}, TIMEOUTS);
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path;
        if (c.key != nullptr) {
            EXPECT_EQ(answer.json().value_or(nlohmann::json()).value(c.key, nlohmann::json()), c.value)
                << c.method << " " << c.path << ": " << answer.body;
        }
    }

    // The key handed out opens the health-data server.
    const auto checked = http.post_json(servers.hds_url() + velmora::fakes::HDS_ROUTE_ACCOMP_CHECK, {{"n", 1}},
                                        TIMEOUTS, {{"X-Api-Key", velmora::fakes::FAKE_HDS_KEY}});
    EXPECT_EQ(checked.status, 200) << checked.body;
    EXPECT_EQ(servers.hds_requests().size(), 1U);
}

TEST(SimServers, AHealthDataServerAnsweringGarbageAnswersGarbageToEveryRequest)
{
    const SimServers servers(scenario_with(R"({"main": "down", "eligibility": "down", "hds": "garbage"})"));
    const velmora::core::HttpClient http;
    for (const velmora::core::HttpHeaders& headers :
         {velmora::core::HttpHeaders{{"X-Api-Key", velmora::fakes::FAKE_HDS_KEY}}, velmora::core::HttpHeaders{}}) {
        const auto answer = http.post_json(servers.hds_url() + velmora::fakes::HDS_ROUTE_REFUSAL_CHECK, {{"n", 1}},
                                           TIMEOUTS, headers);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, velmora::sim::GARBAGE_BODY);
    }
    EXPECT_EQ(servers.hds_requests().size(), 2U);
    EXPECT_EQ(http.get(servers.main_url() + "/chat/api/client-settings/", TIMEOUTS).status, 0);
}

TEST(SimServers, TheBasketCheckJudgesOnlyTheBoxesItIsAsked)
{
    // The scenario's verdicts name two boxes; a check is answered the verdicts of the boxes it carries only, as the
    // health-data server judges what it is sent: an alert never comes before its box is scanned.
    const SimServers servers(scenario_with(R"({"main": "down", "eligibility": "down"})", R"("hds_answers": {
        "/api/v1/ordonnances/basket-check/": {"comptoir_enabled": true, "verdicts": [
            {"code": "3400930000120", "verdict": "molecule_non_prevue"},
            {"code": "3400930000458", "verdict": "dosage_incorrect"}]}})"));
    const velmora::core::HttpClient http;
    struct Case {
        nlohmann::json codes;
        std::vector<std::string> verdicts;
    };
    const Case cases[] = {
        {nlohmann::json::array({"3400935955838"}), {}},
        {nlohmann::json::array({"3400935955838", "3400930000458"}), {"3400930000458"}},
        {nlohmann::json::array({"3400930000458", "3400930000120"}), {"3400930000120", "3400930000458"}},
        {nullptr, {}},
    };
    for (const auto& c : cases) {
        const auto answer = http.post_json(servers.hds_url() + velmora::fakes::HDS_ROUTE_ORDO_BASKET,
                                           {{"client_id", "c1"}, {"codes", c.codes}}, TIMEOUTS,
                                           {{"X-Api-Key", velmora::fakes::FAKE_HDS_KEY}});
        ASSERT_EQ(answer.status, 200) << answer.body;
        const nlohmann::json body = answer.json().value_or(nlohmann::json());
        EXPECT_EQ(body.value("comptoir_enabled", false), true) << answer.body;
        std::vector<std::string> codes;
        for (const auto& verdict : body.value("verdicts", nlohmann::json::array())) {
            codes.push_back(verdict.value("code", ""));
        }
        EXPECT_EQ(codes, c.verdicts) << c.codes.dump();
    }
}

} // namespace sim_servers_test
