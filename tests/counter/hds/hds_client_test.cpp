#include "counter/hds/hds_client.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/threads.h"
#include "platform/desk/machine_key_protection.h"
#include "platform/machine_protect.h"
#include "support/fake_hds_server.h"
#include "support/fake_server.h"
#include "support/log_capture.h"
#include "support/temporary_files.h"

namespace velmora::counter {
namespace hds_client_test {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using spdlog::level::debug;
using spdlog::level::info;
using spdlog::level::warn;
using velmora::testing::FakeHdsServer;
using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

// Nothing listens there: connections are refused at once.
constexpr const char* CLOSED_BASE_URL = "http://127.0.0.1:1";

infra::MachineProtectionBinder machine_of(const fs::path& key_folder)
{
    return [key_folder] { return platform::bind_machine_protection(key_folder); };
}

infra::MachineProtectionBinder unbindable()
{
    return []() -> std::shared_ptr<const platform::MachineProtection> {
        throw platform::WinError(126, "crypt32 introuvable");
    };
}

std::string protected_key(const fs::path& key_folder, const std::string& key)
{
    const std::string blob = platform::MachineKeyProtection(key_folder).protect(key, HDS_KEY_DESCRIPTION);
    return "dpapi:" + QByteArray::fromStdString(blob).toBase64().toStdString();
}

// What differs between two starts of the program in these tests (empty: the fixture's defaults).
struct StartOptions {
    std::string hds_base_url{};
    std::string main_base_url{};
    infra::MachineProtectionBinder bind{};
};

class HdsClientTest : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return fs::path(dir_.path().toStdString()) / name; }
    fs::path key_file() const { return path("ProgramData/Velmora/config/hds_api_key.txt"); }
    fs::path machine() const { return path("machine"); }

    // One start of the program on this workstation.
    std::shared_ptr<HdsClient> start(StartOptions setup = {}) const
    {
        return HdsClient::create(
            http_, {
                       .hds_base_url = setup.hds_base_url.empty() ? hds_.base_url() : setup.hds_base_url,
                       .main_base_url = setup.main_base_url.empty() ? main_.base_url() : setup.main_base_url,
                       .key_file = key_file(),
                       .station = [] { return HdsStation{.num_pharma = "750123", .pharmacy_id = "ph-42", .num_comptoir = 4}; },
                       .bind_protection = setup.bind ? setup.bind : machine_of(machine()),
                       .queue = queue_,
                       .runner = inline_hds_runner(),
                   });
    }

    void deposit(const std::string& content) const
    {
        fs::create_directories(key_file().parent_path());
        std::ofstream(key_file(), std::ios::binary) << content;
    }

    std::string key_file_text() const { return core::read_file_bytes(key_file()).value_or("<absent>"); }

    std::vector<QueuedRecord> queued() const
    {
        std::vector<QueuedRecord> records;
        std::ifstream in(queue_.get()->file(), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            records.push_back(parse_queue_line(secrets_->unprotect(nlohmann::json(line)).get<std::string>()).value());
        }
        return records;
    }

    QTemporaryDir dir_;
    // Before the main server, whose handlers may read it: the main server's threads end first.
    FakeHdsServer hds_;
    FakeServer main_;
    std::shared_ptr<const core::HttpClient> http_ = std::make_shared<core::HttpClient>();
    std::shared_ptr<core::ManualClock> clock_ = std::make_shared<core::ManualClock>();
    std::shared_ptr<const infra::SecretStore> secrets_ = std::make_shared<infra::SecretStore>(
        infra::SecretStoreOptions{.bind_protection = machine_of(machine())});
    std::shared_ptr<const HdsQueue> queue_
        = std::make_shared<HdsQueue>(path("data") / HDS_QUEUE_FILE_NAME, secrets_, clock_);
};

// ---- key --------------------------------------------------------------------------------------------------

TEST_F(HdsClientTest, FetchedKeyIsUsedAtOnceStoredProtectedAndReadLocallyAtTheNextStart)
{
    main_.answer_json("POST", HDS_CREDENTIALS_PATH, {{"api_key", "  cle-serveur \n"}});
    const LogCapture log;

    EXPECT_EQ(start()->api_key(), "cle-serveur");

    const auto requests = main_.requests_to("POST", HDS_CREDENTIALS_PATH);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"num_pharma": "750123", "pharmacy_id": "ph-42", "num_comptoir": 4})");
    const std::string stored = key_file_text();
    ASSERT_TRUE(stored.starts_with("dpapi:")) << stored;
    EXPECT_EQ(stored.find('\n'), std::string::npos);
    const auto blob = QByteArray::fromBase64(QByteArray::fromStdString(stored.substr(6))).toStdString();
    EXPECT_EQ(platform::MachineKeyProtection(machine()).unprotect(blob), "cle-serveur");
    EXPECT_EQ(log.messages(info),
              (std::vector<std::string>{"[HDS] Clé API obtenue auprès du serveur (enrôlement automatique)",
                                        "[HDS] Clé API chiffrée par clé machine (substitut DPAPI) (portée machine)"}));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("cle-serveur"), std::string::npos) << line.text;
    }

    EXPECT_EQ(start()->api_key(), "cle-serveur");
    EXPECT_EQ(main_.request_count(), 1u);
}

TEST_F(HdsClientTest, HandDepositedClearKeyIsUsedAndRewrittenProtectedWhenPossible)
{
    struct Case {
        const char* name;
        bool protection_available;
    };
    for (const Case& c : {Case{"protectable", true}, Case{"protection unavailable", false}}) {
        SCOPED_TRACE(c.name);
        deposit("cle-manuelle\r\n");

        EXPECT_EQ(start({.bind = c.protection_available ? machine_of(machine()) : unbindable()})->api_key(),
                  "cle-manuelle");

        if (c.protection_available) {
            EXPECT_EQ(start()->api_key(), "cle-manuelle");
            EXPECT_TRUE(key_file_text().starts_with("dpapi:"));
        } else {
            EXPECT_EQ(key_file_text(), "cle-manuelle\r\n");
        }
        EXPECT_EQ(velmora::testing::temporary_files_beside(key_file()), std::vector<std::string> {});
    }
    EXPECT_EQ(main_.request_count(), 0u);
}

TEST_F(HdsClientTest, ProtectedKeyThatCannotBeOpenedLeavesFeaturesDormantWithoutAskingTheServer)
{
    main_.answer_json("POST", HDS_CREDENTIALS_PATH, {{"api_key", "ne-doit-pas-servir"}});
    struct Case {
        const char* name;
        std::string content;
        infra::MachineProtectionBinder bind;
    };
    const std::vector<Case> cases{
        {"file copied from another workstation", protected_key(path("other-machine"), "cle"), machine_of(machine())},
        {"protection cannot be bound", protected_key(machine(), "cle"), unbindable()},
        {"not base64", "dpapi:@@@", machine_of(machine())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deposit(c.content);
        const LogCapture log;
        const auto client = start({.bind = c.bind});

        EXPECT_EQ(client->api_key(), "");
        EXPECT_EQ(client->api_key(), "");

        const auto warnings = log.messages(warn);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].starts_with("[HDS] Blob DPAPI illisible (")) << warnings[0];
        EXPECT_TRUE(warnings[0].ends_with(") — re-déposer la clé API")) << warnings[0];
        EXPECT_EQ(key_file_text(), c.content);
    }
    EXPECT_EQ(main_.request_count(), 0u);
}

TEST_F(HdsClientTest, AKeyFileHoldingALineBreakGivesNoKeyAndLeavesTheFile)
{
    main_.answer_json("POST", HDS_CREDENTIALS_PATH, {{"api_key", "ne-doit-pas-servir"}});
    struct Case {
        const char* name;
        std::string content;
        const char* warning_start;
    };
    const std::vector<Case> cases{
        {"clear", "cle\r\nX-Injected: yes\r\n", "[HDS] Clé API refusée (saut de ligne ou NUL)"},
        {"clear with a NUL", std::string("cle\0X", 5), "[HDS] Clé API refusée (saut de ligne ou NUL)"},
        {"protected", protected_key(machine(), "cle\nX-Injected: yes"), "[HDS] Blob DPAPI illisible (saut de ligne"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deposit(c.content);
        const LogCapture log;

        EXPECT_EQ(start()->api_key(), "");

        const auto warnings = log.messages(warn);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].starts_with(c.warning_start)) << warnings[0];
        EXPECT_EQ(key_file_text(), c.content);
    }
    EXPECT_EQ(main_.request_count(), 0u);
}

TEST_F(HdsClientTest, FailedFetchGivesNoKeyForTheRunAndTheNextStartAsksAgain)
{
    struct Case {
        const char* name;
        std::optional<ScriptedAnswer> answer; // nothing: main server unreachable
        std::string debug_prefix;
    };
    const std::vector<Case> cases{
        {"unreachable", std::nullopt, "[HDS] enrôlement auto indisponible : "},
        {"server error", ScriptedAnswer::json({{"api_key", "k"}}, 500), "[HDS] enrôlement auto HTTP 500"},
        {"no api_key", ScriptedAnswer::json({{"other", 1}}), "[HDS] enrôlement auto HTTP 200"},
        {"null api_key", ScriptedAnswer::json({{"api_key", nullptr}}), "[HDS] enrôlement auto HTTP 200"},
        {"blank api_key", ScriptedAnswer::json({{"api_key", "  "}}), "[HDS] enrôlement auto HTTP 200"},
        {"not an object", ScriptedAnswer::json({"k"}), "[HDS] enrôlement auto indisponible : "},
        {"api_key with a line break", ScriptedAnswer::json({{"api_key", "k\r\nX-Injected: yes"}}),
         "[HDS] enrôlement auto indisponible : "},
        {"api_key with a NUL", ScriptedAnswer::json({{"api_key", std::string("k\0j", 3)}}),
         "[HDS] enrôlement auto indisponible : "},
        {"nested too deeply",
         ScriptedAnswer::text(R"({"api_key": "k", "x": )" + std::string(100, '[') + std::string(100, ']') + "}", 200,
                              "application/json"),
         "[HDS] enrôlement auto indisponible : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main_.clear_requests();
        if (c.answer) {
            main_.answer("POST", HDS_CREDENTIALS_PATH, *c.answer);
        }
        const LogCapture log;
        const auto client = start({.main_base_url = c.answer ? "" : CLOSED_BASE_URL});

        EXPECT_EQ(client->api_key(), "");
        EXPECT_EQ(client->api_key(), "");

        EXPECT_EQ(main_.request_count(), c.answer ? 1u : 0u);
        EXPECT_EQ(log.messages_starting(debug, c.debug_prefix).size(), 1u);
        EXPECT_FALSE(fs::exists(key_file()));
    }

    main_.answer_json("POST", HDS_CREDENTIALS_PATH, {{"api_key", "enfin"}});
    EXPECT_EQ(start()->api_key(), "enfin");
}

TEST_F(HdsClientTest, ConcurrentCallersShareOneLookup)
{
    main_.answer("POST", HDS_CREDENTIALS_PATH,
                 ScriptedAnswer::json({{"api_key", "cle"}}).delayed_by(std::chrono::milliseconds(300)));
    const auto client = start();
    std::vector<std::string> seen(4);
    {
        std::vector<std::jthread> callers;
        for (auto& result : seen) {
            callers.emplace_back([&client, &result] { result = client->api_key(); });
        }
    }
    for (const auto& result : seen) {
        EXPECT_TRUE(result.empty() || result == "cle") << result;
    }
    EXPECT_EQ(client->api_key(), "cle");
    EXPECT_EQ(main_.request_count(), 1u);
}

TEST_F(HdsClientTest, KeyProviderAsksTheClientAtEachUse)
{
    const auto client = start({.main_base_url = CLOSED_BASE_URL});
    const auto provider = client->key_provider();
    EXPECT_EQ(provider(), "");
    EXPECT_EQ(provider(), client->api_key());
}

// ---- posting ----------------------------------------------------------------------------------------------

ordered_json record_payload()
{
    return ordered_json{{"num_pharma", "750123"}, {"patient_ref", std::string(64, 'a')}, {"nom", "DUPONT"},
                        {"prenom", "Zoé"}};
}

TEST_F(HdsClientTest, PostingSendsTheKeyAndTheBodyInItsOrderAndQueuesOnlyWhatIsWorthRetrying)
{
    struct Case {
        int status;
        bool rejouer;
        bool accepted;
        std::optional<std::string> queued_motif;
    };
    const std::vector<Case> cases{
        {200, true, true, std::nullopt},       {201, true, false, "HTTP 201"},
        {500, true, false, "HTTP 500"},         {503, false, false, std::nullopt},
        {400, true, false, std::nullopt},       {401, true, false, std::nullopt},
        {403, true, false, std::nullopt},
    };
    const auto client = start();
    const std::string url = hds_.url(HDS_ACCOMP_RECORD_PATH);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        fs::remove(queue_->file());
        hds_.clear_requests();
        // The answer echoes the patient: it must stay out of the log.
        hds_.queue_answer(testing::HDS_ROUTE_ACCOMP_RECORD,
                          ScriptedAnswer::json({{"detail", "DUPONT Zoé inconnu"}}, c.status));
        const LogCapture log;

        EXPECT_EQ(client->post(url, record_payload(), hds_.api_key(), HDS_LABEL_ACCOMP_RECORD, c.rejouer), c.accepted);

        const auto requests = hds_.requests(testing::HDS_ROUTE_ACCOMP_RECORD);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("X-Api-Key"), hds_.api_key());
        EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
        EXPECT_EQ(requests[0].body, "{\"num_pharma\": \"750123\", \"patient_ref\": \"" + std::string(64, 'a')
                                        + "\", \"nom\": \"DUPONT\", \"prenom\": \"Zo\\u00e9\"}");
        if (c.queued_motif) {
            const auto records = queued();
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].url, url);
            EXPECT_EQ(records[0].payload, record_payload());
            EXPECT_EQ(records[0].motif, *c.queued_motif);
            EXPECT_EQ(records[0].ts, clock_->wall());
        } else {
            EXPECT_FALSE(fs::exists(queue_->file()));
        }
        if (!c.accepted) {
            EXPECT_EQ(log.messages(warn), (std::vector<std::string>{"[HDS] record accompagnement refusé : HTTP "
                                                                    + std::to_string(c.status)}));
        }
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.text.find("DUPONT"), std::string::npos) << line.text;
        }
    }
}

TEST_F(HdsClientTest, UnreachableServerQueuesTheRecordWithTheError)
{
    const auto client = start({.hds_base_url = CLOSED_BASE_URL});
    const LogCapture log;

    EXPECT_FALSE(client->post(client->url(HDS_ACCOMP_LOG_PATH), record_payload(), "k", HDS_LABEL_INTERVIEW_LOG));

    const auto records = queued();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].url, std::string(CLOSED_BASE_URL) + HDS_ACCOMP_LOG_PATH);
    EXPECT_FALSE(records[0].motif.empty());
    EXPECT_FALSE(records[0].motif.starts_with("HTTP "));
    EXPECT_EQ(log.messages_starting(warn, "[HDS] journal entretien injoignable (").size(), 1u);
}

TEST_F(HdsClientTest, KeyNeverFollowsARedirectNorLeavesForAPlainRemoteAddress)
{
    FakeServer elsewhere;
    hds_.answer(testing::HDS_ROUTE_ACCOMP_CHECK,
                ScriptedAnswer::empty(302).with_header("Location", elsewhere.url("/collect")));
    const auto client = start();

    const auto redirected = client->send(hds_.url(HDS_ACCOMP_CHECK_PATH), ordered_json::object(), hds_.api_key(),
                                         {.connect_seconds = 1.0, .read_seconds = 1.0});
    EXPECT_EQ(redirected.status, 302);
    EXPECT_EQ(elsewhere.request_count(), 0u);

    const auto refused = client->send("http://192.0.2.10/api/v1/refusals/check/", ordered_json::object(), "k",
                                      {.connect_seconds = 1.0, .read_seconds = 1.0});
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.error, core::HttpErrorKind::Other);
    EXPECT_FALSE(client->post("http://192.0.2.10/api/v1/accompagnements/log/", record_payload(), "k", "x"));
    EXPECT_FALSE(fs::exists(queue_->file()));
}

// ---- replay -----------------------------------------------------------------------------------------------

TEST_F(HdsClientTest, RecordQueuedOnFailureIsReplayedAtTheNextStart)
{
    main_.answer_json("POST", HDS_CREDENTIALS_PATH, {{"api_key", hds_.api_key()}});
    hds_.queue_answer(testing::HDS_ROUTE_ACCOMP_RECORD, ScriptedAnswer::empty(503));
    const auto first = start();
    EXPECT_FALSE(first->post(first->url(HDS_ACCOMP_RECORD_PATH), record_payload(), first->api_key(),
                             HDS_LABEL_ACCOMP_RECORD));
    ASSERT_EQ(queued().size(), 1u);

    clock_->advance(3600);
    const auto summary = start()->drain_queue();

    EXPECT_EQ(summary, (ReplaySummary{.replayed = 1}));
    const auto bodies = hds_.bodies(testing::HDS_ROUTE_ACCOMP_RECORD);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1], bodies[0]);
    EXPECT_FALSE(fs::exists(queue_->file()));
}

// The start-up replay may find the lookup already begun by another thread (a record posted, a check): it waits
// for that lookup instead of taking the empty answer and leaving the queue for the whole run.
TEST_F(HdsClientTest, ReplayWaitsForTheLookupAnotherThreadBegan)
{
    core::Event asked;
    core::Event release;
    main_.handle("POST", HDS_CREDENTIALS_PATH, [&](const testing::RecordedRequest&) {
        asked.set();
        release.wait(10.0);
        return ScriptedAnswer::json({{"api_key", hds_.api_key()}});
    });
    queue_->enqueue(hds_.url(HDS_ACCOMP_LOG_PATH), record_payload(), "HTTP 500");
    const auto client = start();
    std::jthread first_caller([&client] { client->api_key(); });
    ASSERT_TRUE(asked.wait(10.0));
    EXPECT_EQ(client->api_key(), "") << "other callers keep the quick answer";

    core::Event draining;
    ReplaySummary summary;
    std::jthread replay([&] {
        draining.set();
        summary = client->drain_queue();
    });
    ASSERT_TRUE(draining.wait(10.0));
    release.set();
    replay.join();

    EXPECT_EQ(summary, (ReplaySummary{.replayed = 1}));
    EXPECT_EQ(hds_.bodies(testing::HDS_ROUTE_ACCOMP_LOG).size(), 1u);
    EXPECT_FALSE(fs::exists(queue_->file()));
    EXPECT_EQ(main_.request_count(), 1u);
}

TEST_F(HdsClientTest, StopCutsShortAKeyLookupThatTricklesAndLeavesTheQueueForTheNextStart)
{
    // A key a byte every 20 ms: no read time-out fires, and the whole answer would take ten seconds.
    core::Event asked;
    main_.handle("POST", HDS_CREDENTIALS_PATH, [&asked](const testing::RecordedRequest&) {
        asked.set();
        return ScriptedAnswer::text(R"({"api_key": "cle"})" + std::string(500, ' '), 200, "application/json")
            .trickling(std::chrono::milliseconds(20));
    });
    queue_->enqueue(hds_.url(HDS_ACCOMP_LOG_PATH), record_payload(), "HTTP 500");
    const auto queued_before = core::read_file_bytes(queue_->file());
    const auto client = start();
    std::chrono::steady_clock::time_point stopping;
    {
        const std::jthread replay([&client] { client->drain_queue(); });
        ASSERT_TRUE(asked.wait(30.0));
        stopping = std::chrono::steady_clock::now();
        client->stop();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));

    EXPECT_EQ(client->api_key(), "") << "no second lookup in this run";
    EXPECT_EQ(main_.request_count(), 1u);
    EXPECT_FALSE(fs::exists(key_file()));
    EXPECT_EQ(core::read_file_bytes(queue_->file()), queued_before);
    EXPECT_EQ(hds_.request_count(), 0u);
}

TEST_F(HdsClientTest, WithoutKeyTheQueueIsLeftForALaterStart)
{
    queue_->enqueue(hds_.url(HDS_ACCOMP_LOG_PATH), record_payload(), "HTTP 500");
    const auto before = core::read_file_bytes(queue_->file());

    start({.main_base_url = CLOSED_BASE_URL})->start_drain();

    EXPECT_EQ(core::read_file_bytes(queue_->file()), before);
    EXPECT_EQ(hds_.request_count(), 0u);
}

} // namespace
} // namespace velmora::counter
