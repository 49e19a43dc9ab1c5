// Refusals: the key of an eligibility for the holder and for a beneficiary, the block chosen for a refused
// card, the check (exact body, blocked keys, every fail-open path) and the record or cancellation on the
// runner, against the fake health-data server. No log line carries the household pseudonym.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/http.h"
#include "counter/hds/hds_client.h"
#include "counter/hds/hds_queue.h"
#include "counter/hds/hds_refusals.h"
#include "infra/secret_store.h"
#include "platform/win_error.h"
#include "support/fake_hds_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace hds_refusals_test {

namespace fs = std::filesystem;
using nlohmann::json;
using spdlog::level::debug;
using spdlog::level::info;
using velmora::testing::FakeHdsServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

constexpr const char* CLOSED_BASE_URL = "http://127.0.0.1:1";
const std::string HOUSEHOLD(64, 'a');

class HdsRefusalsTest : public ::testing::Test {
protected:
    // A workstation whose key file holds the fake server's key in clear (machine protection unavailable, so it
    // stays as it is), or one without key at all (no file, main server unreachable). The key is looked up
    // here, so that the lines of that lookup stay out of the captures the tests start afterwards.
    std::shared_ptr<HdsClient> client(bool with_key = true, std::string hds_base_url = {},
                                      std::shared_ptr<const HdsQueue> queue = nullptr)
    {
        const fs::path key_file = fs::path(dir.path().toStdString()) / (with_key ? "key.txt" : "absent.txt");
        if (with_key) {
            std::ofstream(key_file, std::ios::binary) << hds.api_key();
        }
        auto made = HdsClient::create(
            std::make_shared<core::HttpClient>(),
            HdsClientOptions {
                .hds_base_url = hds_base_url.empty() ? hds.base_url() : hds_base_url,
                .main_base_url = CLOSED_BASE_URL,
                .key_file = key_file,
                .station
                = [] { return HdsStation {.num_pharma = "750123", .pharmacy_id = "ph-42", .num_comptoir = 4}; },
                .bind_protection = []() -> std::shared_ptr<const platform::MachineProtection> {
                    throw platform::WinError(126, "crypt32 introuvable");
                },
                .queue = std::move(queue),
                .runner = [this](HdsTask task) { jobs.push_back(std::move(task)); },
            });
        made->api_key();
        return made;
    }

    void run_jobs()
    {
        auto pending = std::move(jobs);
        jobs.clear();
        for (auto& job : pending) {
            job();
        }
    }

    static void expect_no_pseudonym_logged(const LogCapture& log)
    {
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.text.find(HOUSEHOLD), std::string::npos) << line.text;
        }
    }

    QTemporaryDir dir;
    FakeHdsServer hds;
    std::vector<HdsTask> jobs;
};

TEST(RefusalKey, HolderHasTheBareCategoryAndABeneficiaryItsRank)
{
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"category", "VACCINE_DTCAP_RAPPEL"}, {"member_id", "TI:1234"}}, "VACCINE_DTCAP_RAPPEL"},
        {{{"category", "VACCINE_DTCAP_RAPPEL"}, {"member_id", "TI:1234/BEN:2"}}, "VACCINE_DTCAP_RAPPEL:B2"},
        {{{"category", "VACCINE_DTCAP_RAPPEL"}, {"member_id", "TI:1234/BEN:0"}}, "VACCINE_DTCAP_RAPPEL"},
        {{{"category", "VACCINE_DTCAP_RAPPEL"}, {"member_id", "TI:1234/BEN:02"}}, "VACCINE_DTCAP_RAPPEL:B02"},
        {{{"category", "VACCINE_DTCAP_RAPPEL"}, {"member_id", "TI:1234/BEN:"}}, "VACCINE_DTCAP_RAPPEL"},
        {{{"category", "VACCINE_DTCAP_RAPPEL"}, {"member_id", "TI:1234/BEN:2x"}}, "VACCINE_DTCAP_RAPPEL"},
        {{{"category", "VACCINE_DTCAP_RAPPEL"}, {"member_id", "TI:1/BEN:3/BEN:12"}}, "VACCINE_DTCAP_RAPPEL:B12"},
        {{{"category", "VACCINE_DTCAP_RAPPEL"}, {"member_id", nullptr}}, "VACCINE_DTCAP_RAPPEL"},
        {{{"category", "VACCINE_DTCAP_RAPPEL"}}, "VACCINE_DTCAP_RAPPEL"},
        {{{"category", "  BILAN_50\t"}, {"member_id", "TI:9/BEN:1"}}, "BILAN_50:B1"},
        {{{"category", "   "}, {"member_id", "TI:9/BEN:1"}}, ""},
        {{{"category", nullptr}}, ""},
        {{{"member_id", "TI:9/BEN:1"}}, ""},
    };
    for (const auto& [item, key] : cases) {
        EXPECT_EQ(refusal_key(item), key) << item.dump();
    }
}

TEST(RefusalBlockDays, CardValueFirstThenTheLocalFallbacks)
{
    const std::vector<std::pair<json, long long>> cases = {
        {{{"category", "bilan_prevention"}}, 90},
        {{{"category", "bilan_prevention"}, {"refusal_block_days", 0}}, 90},
        {{{"category", "BILAN_PREVENTION"}}, 180},
        {{{"category", "VACCINE_GRIPPE"}}, 180},
        {{{"category", "VACCINE_GRIPPE"}, {"refusal_block_days", 365}}, 365},
        {{{"category", "bilan_prevention"}, {"refusal_block_days", "30"}}, 30},
    };
    for (const auto& [card, days] : cases) {
        EXPECT_EQ(refusal_block_days_for(card), days) << card.dump();
    }
}

TEST_F(HdsRefusalsTest, CheckSendsTheNonEmptyKeysInOrderAndReturnsTheBlockedOnes)
{
    hds.answer_json(testing::HDS_ROUTE_REFUSAL_CHECK,
        {{"blocked", {{"VACCINE_DTCAP_RAPPEL", {{"until", "2025-01-01"}}}, {"bilan_results_followup", true}}}});

    const HdsRefusals refusals(client());
    const LogCapture log{HDS_LOGGER};
    const auto blocked = refusals.check(
        HOUSEHOLD, {"VACCINE_DTCAP_RAPPEL", "", "VACCINE_GRIPPE:B2", BILAN_FOLLOWUP_REFUSAL_KEY});

    EXPECT_EQ(blocked, (std::set<std::string>{"VACCINE_DTCAP_RAPPEL", "bilan_results_followup"}));
    const auto sent = hds.requests(testing::HDS_ROUTE_REFUSAL_CHECK);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].header("X-Api-Key"), hds.api_key());
    EXPECT_EQ(sent[0].body, R"({"num_pharma": "750123", "patient_ref": ")" + HOUSEHOLD
        + R"(", "keys": ["VACCINE_DTCAP_RAPPEL", "VACCINE_GRIPPE:B2", "bilan_results_followup"]})");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HdsRefusalsTest, CheckWithSomethingMissingSendsNothing)
{
    struct Case {
        const char* what;
        bool with_key;
        std::optional<std::string> household;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"no API key", false, HOUSEHOLD, {"VACCINE_GRIPPE"}},
        {"no pseudonym", true, std::nullopt, {"VACCINE_GRIPPE"}},
        {"empty pseudonym", true, std::string(), {"VACCINE_GRIPPE"}},
        {"only empty keys", true, HOUSEHOLD, {"", ""}},
        {"no keys", true, HOUSEHOLD, {}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(HdsRefusals(client(c.with_key)).check(c.household, c.keys).empty()) << c.what;
    }
    EXPECT_EQ(hds.request_count(), 0U);
}

TEST_F(HdsRefusalsTest, CheckFailuresGiveTheEmptySetWithTheirDebugLine)
{
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        std::string debug_prefix; // empty: no line at all
    };
    const std::vector<Case> cases = {
        {"blocked missing", ScriptedAnswer::json({{"other", 1}}), ""},
        {"blocked null", ScriptedAnswer::json({{"blocked", nullptr}}), ""},
        {"server error", ScriptedAnswer::json({{"blocked", {{"K", 1}}}}, 500), "[HDS] check refus HTTP 500"},
        {"another 2xx", ScriptedAnswer::json({{"blocked", {{"K", 1}}}}, 201), "[HDS] check refus HTTP 201"},
        {"not JSON", ScriptedAnswer::text("<html>", 200), "[HDS] check refus indisponible : "},
        {"blocked as a list", ScriptedAnswer::json({{"blocked", {"K"}}}), "[HDS] check refus indisponible : "},
        {"answer as a list", ScriptedAnswer::json(json::array({"K"})), "[HDS] check refus indisponible : "},
    };
    const HdsRefusals refusals(client());
    const HdsRefusals unreachable(client(true, CLOSED_BASE_URL));
    const LogCapture log{HDS_LOGGER};
    for (const auto& c : cases) {
        hds.answer(testing::HDS_ROUTE_REFUSAL_CHECK, c.answer);
        const LogCapture capture{HDS_LOGGER};
        EXPECT_TRUE(refusals.check(HOUSEHOLD, {"K"}).empty()) << c.what;
        const auto lines = capture.messages(debug);
        if (c.debug_prefix.empty()) {
            EXPECT_TRUE(capture.lines().empty()) << c.what;
        } else {
            ASSERT_EQ(lines.size(), 1U) << c.what;
            EXPECT_EQ(lines[0].rfind(c.debug_prefix, 0), 0U) << lines[0];
        }
    }

    EXPECT_TRUE(unreachable.check(HOUSEHOLD, {"K"}).empty());
    EXPECT_EQ(log.messages_starting(debug, "[HDS] check refus indisponible : ").size(), 4U);
    expect_no_pseudonym_logged(log);
}

TEST_F(HdsRefusalsTest, RecordAndCancellationLeaveOnTheRunnerAndLogTheKeyWithTheDays)
{
    const HdsRefusals refusals(client());
    const LogCapture log{HDS_LOGGER};
    refusals.record_async(HOUSEHOLD, "VACCINE_DTCAP_RAPPEL:B2", 365, true);
    refusals.record_async(HOUSEHOLD, "bilan_prevention", 12.7, true, "hub");
    refusals.record_async(HOUSEHOLD, "VACCINE_GRIPPE", 180, false);
    EXPECT_EQ(hds.request_count(), 0U);
    ASSERT_EQ(jobs.size(), 3U);

    run_jobs();

    const auto sent = hds.requests(testing::HDS_ROUTE_REFUSAL_RECORD);
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[0].header("X-Api-Key"), hds.api_key());
    EXPECT_EQ(sent[0].body, R"({"num_pharma": "750123", "patient_ref": ")" + HOUSEHOLD
        + R"(", "source": "wp", "refusals": [{"key": "VACCINE_DTCAP_RAPPEL:B2", "block_days": 365}]})");
    EXPECT_EQ(json::parse(sent[1].body).at("source"), "hub");
    EXPECT_EQ(json::parse(sent[1].body).at("refusals"), json::parse(R"([{"key": "bilan_prevention", "block_days": 12}])"));
    EXPECT_EQ(json::parse(sent[2].body).at("refusals"), json::parse(R"([{"key": "VACCINE_GRIPPE", "block_days": 0}])"));
    EXPECT_EQ(log.messages(info), (std::vector<std::string>{
                                      "[HDS] Refus enregistré VACCINE_DTCAP_RAPPEL:B2 (365 j)",
                                      "[HDS] Refus enregistré bilan_prevention (12.7 j)",
                                      "[HDS] Refus annulé VACCINE_GRIPPE (0 j)",
                                  }));
    expect_no_pseudonym_logged(log);
}

// Only an accepted answer is said recorded (or cancelled); any other status is said with its status, and a
// server out of reach with its error. Neither is ever queued for a replay.
TEST_F(HdsRefusalsTest, OnlyAnAcceptedRecordIsSaidDoneAndNoFailureIsQueued)
{
    struct Case {
        const char* what;
        std::optional<ScriptedAnswer> answer; // none: the server out of reach
        std::vector<std::string> said; // info lines
        std::string debug_prefix; // empty: no debug line
    };
    const std::vector<std::string> done
        = {"[HDS] Refus enregistré VACCINE_FLU (180 j)", "[HDS] Refus annulé bilan_results_followup (0 j)"};
    const std::vector<Case> cases = {
        {"server error", ScriptedAnswer::json({{"detail", "boom"}}, 500), {}, "[HDS] record refus HTTP 500"},
        {"unavailable", ScriptedAnswer::empty(503), {}, "[HDS] record refus HTTP 503"},
        {"route unknown", ScriptedAnswer::empty(404), {}, "[HDS] record refus HTTP 404"},
        {"key refused", ScriptedAnswer::empty(403), {}, "[HDS] record refus HTTP 403"},
        {"redirect",
         ScriptedAnswer::empty(302).with_header("Location", "http://127.0.0.1:1/"),
         {},
         "[HDS] record refus HTTP 302"},
        {"accepted", ScriptedAnswer::json({{"ok", true}}), done, ""},
        {"created", ScriptedAnswer::empty(201), done, ""},
        {"out of reach", std::nullopt, {}, "[HDS] record refus error: "},
    };
    const auto queue
        = std::make_shared<HdsQueue>(fs::path(dir.path().toStdString()) / HDS_QUEUE_FILE_NAME,
                                     infra::make_machine_secret_store(fs::path(dir.path().toStdString()) / "machine"),
                                     std::make_shared<core::ManualClock>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.answer) {
            hds.answer(testing::HDS_ROUTE_REFUSAL_RECORD, *c.answer);
        }
        const HdsRefusals refusals(client(true, c.answer ? std::string() : CLOSED_BASE_URL, queue));
        const std::size_t sent_before = hds.requests(testing::HDS_ROUTE_REFUSAL_RECORD).size();
        const LogCapture log {HDS_LOGGER};
        refusals.record_async(HOUSEHOLD, "VACCINE_FLU", 180, true);
        refusals.record_async(HOUSEHOLD, BILAN_FOLLOWUP_REFUSAL_KEY, 90, false);
        run_jobs();

        EXPECT_EQ(hds.requests(testing::HDS_ROUTE_REFUSAL_RECORD).size() - sent_before, c.answer ? 2U : 0U);
        EXPECT_EQ(log.messages(info), c.said);
        const auto failures = log.messages(debug);
        if (c.debug_prefix.empty()) {
            EXPECT_TRUE(failures.empty());
        } else {
            EXPECT_EQ(failures.size(), 2U);
            for (const auto& line : failures) {
                EXPECT_EQ(line.rfind(c.debug_prefix, 0), 0U) << line;
            }
        }
        EXPECT_FALSE(queue->exists());
        expect_no_pseudonym_logged(log);
    }
}

TEST_F(HdsRefusalsTest, RecordWithoutItsInputsOrWithUnreadableDaysSendsNothing)
{
    struct Case {
        const char* what;
        bool with_key;
        std::optional<std::string> household;
        std::string key;
        json days;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"no API key", false, HOUSEHOLD, "K", 30, false},
        {"no pseudonym", true, std::nullopt, "K", 30, false},
        {"empty key", true, HOUSEHOLD, "", 30, false},
        {"days null", true, HOUSEHOLD, "K", nullptr, true},
        {"days not whole", true, HOUSEHOLD, "K", "12.5", true},
        {"days not a number", true, HOUSEHOLD, "K", "abc", true},
    };
    for (const auto& c : cases) {
        const HdsRefusals refusals(client(c.with_key));
        const LogCapture capture{HDS_LOGGER};
        refusals.record_async(c.household, c.key, c.days, true);
        EXPECT_EQ(capture.messages_starting(debug, "[HDS] record refus error: ").size(), c.logged ? 1U : 0U) << c.what;
        EXPECT_EQ(capture.lines().size(), c.logged ? 1U : 0U) << c.what;
    }
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(hds.request_count(), 0U);
}

TEST(RecordBlockDays, WholeNumbersOnly)
{
    const std::vector<std::pair<json, std::optional<long long>>> cases = {
        {365, 365}, {12.7, 12}, {true, 1}, {" 30 ", 30}, {"+7", 7},
        {"12.5", std::nullopt}, {"", std::nullopt}, {nullptr, std::nullopt}, {json::array(), std::nullopt},
    };
    for (const auto& [value, days] : cases) {
        EXPECT_EQ(record_block_days(value), days) << value.dump();
    }
}

} // namespace
} // namespace velmora::counter
