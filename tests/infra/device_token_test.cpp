// The workstation token: enrolment answers and their log lines, the back-off on a test clock, the protected
// token file, the background loops and the reactions to the server's token status.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/json_text.h"
#include "core/utf8_path.h"
#include "infra/device_token.h"
#include "support/fake_server.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/planted_link.h"
#include "support/refused_folder_changes.h"
#include "support/temporary_files.h"

namespace velmora::infra {
namespace device_token_test {

using spdlog::level::debug;
using spdlog::level::info;
using spdlog::level::warn;
using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

const std::string ENROLL(ENROLL_PATH);

// ---- pure decisions ----

TEST(DeviceTokenBackoff, StepsAndGateFollowTheFailureCount)
{
    // The failure count is clamped at both ends: below 1 the step is 60 s, from 4 failures on it
    // stays at 3600 s. The 60 s is the idle step of the loop and not a gate, as the row {0, t, t,
    // true} below shows.
    const std::vector<std::pair<int, double>> steps = {{-1, 60}, {0, 60}, {1, 300}, {2, 900}, {3, 1800}, {4, 3600}, {9, 3600}};
    for (const auto& [failures, step] : steps) {
        EXPECT_EQ(backoff_step_seconds(failures), step) << failures;
    }

    const double t = 1'800'000'000.0;
    struct Case {
        int failures;
        std::optional<double> last_attempt;
        double now;
        bool allowed;
    };
    // The limit itself is allowed: with two failures the step is 900 s, so t + 899 is refused and
    // t + 900 passes. Without an earlier attempt there is nothing to measure from. A clock set
    // back gives a negative elapsed time, which is below the step and so keeps waiting.
    const std::vector<Case> cases = {
        {0, std::nullopt, t, true},
        {0, t, t, true}, // no gate before the first failure
        {1, t, t + 299, false},
        {1, t, t + 300, true},
        {2, t, t + 899, false},
        {2, t, t + 900, true},
        {3, t, t + 1799.9, false},
        {4, t, t + 3599, false},
        {7, t, t + 3600, true},
        {1, t, t - 300, false}, // a clock set back waits until it has passed the step again
        {1, t, t - 1e6, false},
    };
    for (const auto& c : cases) {
        // The message prints the time relative to t, as the absolute value would hide which row
        // failed.
        EXPECT_EQ(enrolment_allowed(c.failures, c.last_attempt, c.now), c.allowed) << c.failures << " " << c.now - t;
    }

    // The throttle on status reactions is a flat hour, independent of the failure count, and it
    // also lets its own limit of 3600 s through.
    EXPECT_TRUE(status_reaction_allowed(std::nullopt, t));
    EXPECT_FALSE(status_reaction_allowed(t, t + 3599));
    EXPECT_TRUE(status_reaction_allowed(t, t + 3600));
    EXPECT_FALSE(status_reaction_allowed(t, t - 3600)); // a clock set back waits too
}

TEST(DeviceTokenWire, EnrolmentUrlAndBodyText)
{
    // All closing slashes of the base are removed before the path is added, so three of them do
    // not end up as empty path segments.
    EXPECT_EQ(enrolment_url("https://main.example.fr"), "https://main.example.fr/chat/api/enroll-device/");
    EXPECT_EQ(enrolment_url("https://main.example.fr///"), "https://main.example.fr/chat/api/enroll-device/");

    const EnrolArgs args{.base_api_url = "x", .num_pharma = 4242, .pharmacy_id = "ph-é", .num_comptoir = 2};
    EXPECT_EQ(core::dump_json(enrolment_body(args, "POSTE-1")),
              R"({"num_pharma": 4242, "pharmacy_id": "ph-\u00e9", "hostname": "POSTE-1", "num_comptoir": 2})");
    EXPECT_EQ(core::dump_json(enrolment_body(EnrolArgs{}, "")),
              R"({"num_pharma": null, "pharmacy_id": "", "hostname": "", "num_comptoir": 0})");
}

TEST(DeviceTokenWire, CounterNumberOfLooseValues)
{
    // Null and the empty text both mean counter 0. Text may have blanks around it and a sign,
    // while a JSON number with a fraction is cut towards zero, so 3.9 gives 3.
    const std::vector<std::pair<nlohmann::json, long long>> valid = {
        {nullptr, 0}, {"", 0}, {0, 0}, {7, 7}, {"12", 12}, {" 12 ", 12}, {"+3", 3}, {"-1", -1}, {3.9, 3}, {true, 1},
    };
    for (const auto& [value, expected] : valid) {
        EXPECT_EQ(counter_number_of(value), expected) << value.dump();
    }
    // Text is stricter than a number: "1.5" is refused although the number 3.9 is accepted. A text
    // of blanks is refused too, unlike the empty one.
    for (const nlohmann::json& value : {nlohmann::json("abc"), nlohmann::json("1.5"), nlohmann::json("12a"),
                                        nlohmann::json(" "), nlohmann::json::array({1}), nlohmann::json::object()}) {
        EXPECT_THROW(counter_number_of(value), std::invalid_argument) << value.dump();
    }
}

TEST(DeviceTokenWire, TokenFileTextAndTokenField)
{
    EXPECT_EQ(token_file_text("dpapi:QUJD"), R"({"api_token": "dpapi:QUJD"})");

    // A number is turned into text, so 98765 gives "98765", but 0, false and null count as no
    // token. A document that is not an object gives an empty result instead of an exception, which
    // lets read_token_file() treat odd files as holding nothing.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {R"({"api_token": "abc"})", "abc"},
        {R"({"api_token": 98765})", "98765"},
        {R"({"api_token": ""})", ""},
        {R"({"api_token": null})", ""},
        {R"({"api_token": false})", ""},
        {R"({"api_token": 0})", ""},
        {R"({"other": "abc"})", ""},
        {R"(["abc"])", ""},
        {R"("abc")", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(token_field_of(nlohmann::ordered_json::parse(text)), expected) << text;
    }
}

// ---- the token holder against a fake main server ----

class DeviceTokenTest : public ::testing::Test {
protected:
    using Work = std::function<void(const core::Event&)>;

    std::filesystem::path root() const { return std::filesystem::path(dir.path().toStdString()); }
    // Nothing in the fixture creates the `config` folder, so a write has to make it first.
    std::filesystem::path token_file() const { return root() / "data" / CONFIG_DIR_NAME / TOKEN_FILE_NAME; }

    // Builds a holder whose surroundings the test controls: time moves when `clock` is advanced,
    // the host name is fixed, and the starter records background work in `started` without running
    // it. Two holders made with the same file but different stores stand for two machines. The
    // HTTP client is shared, so a hook installed by the holder also acts on calls made through
    // `http`.
    std::unique_ptr<DeviceToken> make_device(std::shared_ptr<const SecretStore> store, std::filesystem::path file = {})
    {
        return std::make_unique<DeviceToken>(http_client, std::move(store), DeviceTokenOptions{
            .token_file = file.empty() ? token_file() : file,
            .clock = clock,
            .hostname = [] { return std::string("POSTE-1"); },
            .starter = [this](std::string name, Work work) { started.emplace_back(std::move(name), std::move(work)); },
        });
    }

    // The closing slash is added on purpose, as enrolment must cope with a base written that way.
    EnrolArgs args(long long num_comptoir = 2) const
    {
        return {.base_api_url = server.base_url() + "/", .num_pharma = 4242, .pharmacy_id = "ph-1",
                .num_comptoir = num_comptoir};
    }

    // grant() and refuse() each replace the scripted enrolment answer, so the last one called
    // decides what the next request gets. Calling one does not itself send anything.
    void grant(const std::string& token) { server.answer_json("POST", ENROLL, {{"api_token", token}}); }
    void refuse(int status) { server.answer("POST", ENROLL, ScriptedAnswer::empty(status)); }
    std::size_t enrol_count() const { return server.requests_to("POST", ENROLL).size(); }

    std::vector<std::string> started_names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : started) {
            names.push_back(entry.first);
        }
        return names;
    }

    // Runs the recorded background work once: with its stop event already set, a loop makes one pass.
    void run_started(std::size_t index)
    {
        core::Event stop;
        stop.set();
        // at() throws on a wrong index, so a loop that was never recorded shows up as a failed
        // test and not as undefined behaviour.
        started.at(index).second(stop);
    }

    // Brings the holder to the usual starting point: hook installed, token in memory, and one
    // enrolment sent. The work just recorded is the last entry, hence the index. The closing check
    // asks for the token without permission to enrol, so it reads what is held and cannot fetch
    // one by itself. Its ASSERT leaves this helper, not the calling test.
    void start_enrolled(const std::string& token)
    {
        grant(token);
        device->start(args());
        run_started(started.size() - 1);
        ASSERT_EQ(device->get_token({}, false), token);
    }

    // Sends a real API call through the shared client and reports the token header the server saw,
    // or nothing when there was none. It first scripts a plain answer for the settings path, which
    // also removes any token status a test had put there. A later call through here thus brings no
    // new status to react to.
    std::optional<std::string> token_sent_to_api()
    {
        server.answer_json("GET", "/chat/api/settings/", {{"ok", true}});
        const auto response = http.get(server.url("/chat/api/settings/"), {.connect_seconds = 2, .read_seconds = 2});
        EXPECT_TRUE(response.ok());
        return server.requests_to("GET", "/chat/api/settings/").back().header(API_TOKEN_HEADER);
    }

    // The order of these members matters. root() reads `dir`, so `dir` must exist before `secrets`
    // is initialised, and make_device() uses the clock, the client and `started`, so `device`
    // comes last. Being last it is also destroyed first, while everything it was given still
    // exists.
    QTemporaryDir dir;
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    std::shared_ptr<const SecretStore> secrets = make_machine_secret_store(root() / "machine");
    FakeServer server;
    const std::shared_ptr<core::HttpClient> http_client = std::make_shared<core::HttpClient>();
    core::HttpClient& http = *http_client;
    std::vector<std::pair<std::string, Work>> started;
    std::unique_ptr<DeviceToken> device = make_device(secrets);
};

// ---- the token file ----

TEST_F(DeviceTokenTest, TokenFileIsStoredProtectedAndReadBackOnThisMachineOnly)
{
    ASSERT_FALSE(std::filesystem::exists(token_file().parent_path()));
    ASSERT_TRUE(device->write_token_file("tok-secret-1"));

    const std::string text = *core::read_text_file(token_file());
    EXPECT_TRUE(text.starts_with(R"({"api_token": "dpapi:)")) << text;
    EXPECT_TRUE(text.ends_with(R"("})")) << text;
    // The token must not be readable in the file. The two checks above already fix the outer JSON,
    // so what stands between them is the protected form.
    EXPECT_EQ(text.find("tok-secret-1"), std::string::npos);
    EXPECT_EQ(velmora::testing::temporary_files_beside(token_file()), std::vector<std::string> {});
    EXPECT_EQ(device->read_token_file(), "tok-secret-1");

    // The same file on another machine (another machine key) gives no token, and the next enrolment replaces it.
    const auto elsewhere = make_device(make_machine_secret_store(root() / "other-machine"));
    // An unreadable token counts as no token and not as an error, which is why the get_token()
    // below goes on to enrol and overwrites the file with one protected by the second machine's
    // key.
    EXPECT_EQ(elsewhere->read_token_file(), "");
    grant("tok-new");
    EXPECT_EQ(elsewhere->get_token(args()), "tok-new");
    EXPECT_EQ(elsewhere->read_token_file(), "tok-new");
}

// Another account turns the data folder's `config` into a link to a folder of its own: the token is never
// written there, nor the file of that name there removed; the link gives way to a real folder.
TEST_F(DeviceTokenTest, ALinkAtTheConfigFolderIsReplacedAndNothingOutsideIsWrittenOrRemoved)
{
    // Each case acts on the holder while the link is in place and says whether a token should be
    // readable afterwards. Forgetting must also replace the link by a folder, though it stores
    // nothing.
    const struct {
        const char* what;
        std::function<void(DeviceToken&, const std::filesystem::path& outside)> act;
        bool token_stored;
    } cases[] = {
        {"the token written", [](DeviceToken& token, const std::filesystem::path&) {
             EXPECT_TRUE(token.write_token_file("tok-planted"));
         }, true},
        {"the token forgotten", [](DeviceToken& token, const std::filesystem::path& outside) {
             // A file with the token's name is put in the foreign folder so that a removal going
             // through the link would be noticed. The case takes it away again, because the shared
             // check below expects that folder exactly as it was planted.
             std::ofstream(outside / TOKEN_FILE_NAME) << "their file of that name";
             EXPECT_TRUE(token.forget_token());
             EXPECT_TRUE(std::filesystem::exists(outside / TOKEN_FILE_NAME));
             std::filesystem::remove(outside / TOKEN_FILE_NAME);
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const velmora::testing::PlantedLink link(token_file().parent_path(), root() / "outside");
        c.act(*device, link.outside());
        EXPECT_EQ(link.outside_entries(), velmora::testing::PlantedLink::untouched());
        EXPECT_TRUE(link.replaced_by_folder());
        EXPECT_EQ(device->read_token_file(), c.token_stored ? "tok-planted" : "");
        // The next case plants its own link with the same outside folder, so this one must be
        // gone.
        std::filesystem::remove_all(root() / "outside");
    }
}

TEST_F(DeviceTokenTest, ClearAndByteOrderMarkFilesAreReadAndEmptyOnesGiveNothingSilently)
{
    // A token stored without the protection mark is still accepted on reading, although
    // write_token_file() stores a protected one.
    ASSERT_TRUE(core::unheld::write_file_atomic(token_file(), R"({"api_token": "clear-tok"})"));
    EXPECT_EQ(device->read_token_file(), "clear-tok");

    // The three bytes EF BB BF stand before the opening brace. A JSON parser given a file from an
    // editor that adds them must not take them for content, and the token behind them must still
    // be unprotected.
    const std::string stored = secrets->protect("bom-tok").get<std::string>();
    ASSERT_TRUE(core::unheld::write_file_atomic(token_file(), "\xEF\xBB\xBF" + token_file_text(stored)));
    EXPECT_EQ(device->read_token_file(), "bom-tok");

    const LogCapture log(DEVICE_TOKEN_LOGGER);
    // None of these contents leaves a log line, and neither does the missing file after the loop:
    // having no stored token is an ordinary state, so it is not reported as a failure.
    for (const char* content : {"", "[]", "null", "{}", R"({"api_token": ""})", R"({"api_token": null})", "not json"}) {
        ASSERT_TRUE(core::unheld::write_file_atomic(token_file(), content));
        EXPECT_EQ(device->read_token_file(), "") << content;
    }
    std::filesystem::remove(token_file());
    EXPECT_EQ(device->read_token_file(), "");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DeviceTokenTest, AStoredTokenHoldingALineBreakOrANulIsRefused)
{
    // The length 5 is needed for the second token: without it the string would end at the NUL and
    // become a plain "tok". In a header value a line break would start another header line. Both
    // tokens are protected before they are written, so the refusal has to come after unprotecting,
    // when the real characters are visible.
    for (const std::string& token : {std::string("tok\r\nX-Injected: yes"), std::string("tok\0x", 5)}) {
        ASSERT_TRUE(core::unheld::write_file_atomic(token_file(), token_file_text(secrets->protect(token).get<std::string>())));
        const LogCapture log(DEVICE_TOKEN_LOGGER);
        EXPECT_EQ(device->read_token_file(), "");
        EXPECT_EQ(log.messages(warn), std::vector<std::string>{"[T03] jeton enregistré refusé (saut de ligne ou NUL)"});
    }
}

TEST_F(DeviceTokenTest, TokenThatCannotBeProtectedServesInMemoryOnly)
{
    // This store fails as soon as it looks for the machine's protection. The token must then stay
    // out of the file altogether, since the other choice would be to write it in clear, and the
    // user gets a single warning.
    const auto clear_only = std::make_shared<const SecretStore>(SecretStoreOptions{
        .bind_protection = []() -> std::shared_ptr<const platform::MachineProtection> {
            throw std::runtime_error("no machine protection");
        },
    });
    device = make_device(clear_only);
    const LogCapture log(DEVICE_TOKEN_LOGGER);
    grant("tok-mem");

    EXPECT_EQ(device->get_token(args()), "tok-mem");

    EXPECT_FALSE(std::filesystem::exists(token_file()));
    EXPECT_TRUE(device->has_token());
    EXPECT_EQ(log.messages_starting(warn, "[T03]").size(), 1u);
}

TEST_F(DeviceTokenTest, FailedReplacementKeepsTheTokenInMemoryAndLogs)
{
    // A folder stands where the file should be: the rename over it fails.
    std::filesystem::create_directories(token_file() / "occupied");
    const LogCapture log(DEVICE_TOKEN_LOGGER);
    grant("tok-mem");

    EXPECT_EQ(device->get_token(args()), "tok-mem");

    EXPECT_EQ(log.messages_starting(warn, "[T03] écriture du jeton impossible (").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(token_file()));
    // Without permission to enrol and without arguments, this can only answer from what is held,
    // so it shows that the failed write did not cost the session its token.
    EXPECT_EQ(device->get_token({}, false), "tok-mem");
}

// A data folder that takes no byte (a full disk): the token serves this session, and no line says it was
// stored, whether it came from an enrolment or replaced a pharmacy-wide one; the failure says why and where.
TEST_F(DeviceTokenTest, ATokenTheDataFolderRefusesIsNeverLoggedAsStored)
{
    // `said` is the success line that belongs to each way of obtaining a token. It must be absent
    // here, since both ways end in a write that the folder refuses.
    const struct {
        const char* what;
        std::function<void()> obtain;
        const char* said;
    } cases[] = {
        {"an enrolment",
         [this] {
             grant("tok-refused");
             EXPECT_EQ(device->get_token(args()), "tok-refused");
         },
         "[T03] jeton du poste obtenu et enregistré"},
        {"a pharmacy-wide token replaced",
         [this] {
             grant("tok-refused");
             // start() only records its loop here and the loop is not run, so the request comes
             // from renew_token(), which takes its arguments from this start.
             device->start(args(7));
             EXPECT_TRUE(device->renew_token());
         },
         "[T03] jeton de pharmacie remplacé par un jeton de poste"},
    };
    // Protecting any text once makes the machine's key exist. Were it first needed while writes
    // are refused, the failure would come from the protection and not from the token file, and the
    // expected message would not appear.
    ASSERT_TRUE(is_protected(secrets->protect("the machine's key made before the disk fills")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new holder for each case starts without a token in memory, so the second case does not
        // inherit the token of the first.
        device = make_device(secrets);
        const LogCapture log(DEVICE_TOKEN_LOGGER);
        {
            // The refusal lasts until the end of this block. The checks after it run with normal
            // writes again, so a missing file is the result of the attempt itself.
            const velmora::testing::RefusedFileBytes full_disk;
            c.obtain();
        }
        EXPECT_EQ(device->get_token({}, false), "tok-refused");
        EXPECT_FALSE(std::filesystem::exists(token_file()));
        EXPECT_EQ(device->read_token_file(), "");
        for (const auto& line : log.lines()) {
            EXPECT_NE(line.text, c.said);
        }
        const auto failures = log.messages_starting(warn, "[T03] écriture du jeton impossible (");
        ASSERT_EQ(failures.size(), 1u);
        // The warning has to give the cause and the folder so that a user can act on it, and the
        // last check keeps the file's own name out of the message.
        EXPECT_NE(failures[0].find("Fichier trop volumineux, dossier "), std::string::npos)
            << failures[0];
        EXPECT_NE(failures[0].find(core::utf8_of_path(token_file().parent_path())), std::string::npos) << failures[0];
        EXPECT_EQ(failures[0].find(TOKEN_FILE_NAME), std::string::npos) << failures[0];
    }
}

// ---- the enrolment call ----

TEST_F(DeviceTokenTest, EnrolmentSendsTheWorkstationAndStoresTheToken)
{
    const LogCapture log(DEVICE_TOKEN_LOGGER);
    grant("tok-abc");

    EXPECT_EQ(device->get_token(args()), "tok-abc");

    const auto sent = server.requests_to("POST", ENROLL);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"num_pharma": 4242, "pharmacy_id": "ph-1", "hostname": "POSTE-1", "num_comptoir": 2})");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(log.messages(info), std::vector<std::string>{"[T03] jeton du poste obtenu et enregistré"});
    // Lines of every level are searched, debug included, because the token must not reach the log
    // by any of them.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("tok-abc"), std::string::npos) << line.text;
    }
    EXPECT_EQ(device->read_token_file(), "tok-abc");
    EXPECT_EQ(device->failures(), 0);
}

TEST_F(DeviceTokenTest, EnrolmentAnswersGiveATokenOrALoggedFailure)
{
    struct Case {
        ScriptedAnswer answer;
        std::string token;
        spdlog::level::level_enum level;
        std::string message;
    };
    const std::string waiting = "[T03] poste en attente d'autorisation — le serveur a prévenu la direction ; "
                                "nouvelle tentative automatique plus tard";
    // The HTTP status is judged before the body: the 500 answer holds a token that must be
    // ignored. A 403 means waiting for approval and is a warning, while other refusals are debug
    // lines. A 200 that is not JSON, or JSON without a usable token, counts as an answer without
    // one. The number 98765 is accepted as text.
    const std::vector<Case> cases = {
        // Received is not stored: the line that says so is the store's, once the file holds the token.
        {ScriptedAnswer::json({{"api_token", 98765}}), "98765", debug, "[T03] jeton du poste reçu"},
        {ScriptedAnswer::json({{"other", 1}}), "", warn, "[T03] réponse d'enrôlement sans jeton"},
        {ScriptedAnswer::json({{"api_token", ""}}), "", warn, "[T03] réponse d'enrôlement sans jeton"},
        {ScriptedAnswer::json(nlohmann::json::array()), "", warn, "[T03] réponse d'enrôlement sans jeton"},
        {ScriptedAnswer::text("<html>proxy</html>", 200, "text/html"), "", warn,
         "[T03] réponse d'enrôlement sans jeton"},
        {ScriptedAnswer::json({{"api_token", "tok\r\nX-Injected: yes"}}), "", warn,
         "[T03] jeton reçu refusé (saut de ligne ou NUL)"},
        {ScriptedAnswer::empty(403), "", warn, waiting},
        {ScriptedAnswer::json({{"api_token", "x"}}, 500), "", debug, "[T03] enrôlement refusé (HTTP 500)"},
        {ScriptedAnswer::empty(404), "", debug, "[T03] enrôlement refusé (HTTP 404)"},
    };
    for (const auto& c : cases) {
        server.answer("POST", ENROLL, c.answer);
        const LogCapture log(DEVICE_TOKEN_LOGGER);
        // enroll() is called directly, below the back-off that get_token() applies. The rows can
        // therefore follow each other with the clock standing still, and each one still sends its
        // request.
        EXPECT_EQ(device->enroll(args()), c.token) << c.message;
        EXPECT_EQ(log.messages(c.level), std::vector<std::string>{c.message});
        // Counting across all levels catches a second line that the check by level would miss.
        EXPECT_EQ(log.lines().size(), 1u) << c.message;
    }
}

TEST_F(DeviceTokenTest, UnreachableServerIsADebugLineAndAFailure)
{
    // The server lives only inside the inner block. Its address is kept after it has closed, which
    // gives a base where nobody answers.
    std::string closed_base;
    {
        const FakeServer gone;
        closed_base = gone.base_url();
    }
    const LogCapture log(DEVICE_TOKEN_LOGGER);
    EnrolArgs unreachable = args();
    unreachable.base_api_url = closed_base;

    EXPECT_EQ(device->get_token(unreachable), "");

    EXPECT_EQ(log.messages_starting(debug, "[T03] enrôlement injoignable (").size(), 1u);
    // An unreachable server counts as a failed attempt just like a refusal, so it starts the
    // back-off too.
    EXPECT_EQ(device->failures(), 1);
}

TEST_F(DeviceTokenTest, EnrolmentNeverCarriesTheTokenEvenWhenOneIsHeld)
{
    // The first enrolment goes out before any token exists and proves little. The one that matters
    // is the second, sent by renew_token() while "tok-held" is in memory and the hook is
    // installed.
    start_enrolled("tok-held");
    grant("tok-renewed");

    ASSERT_TRUE(device->renew_token());

    const auto sent = server.requests_to("POST", ENROLL);
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& request : sent) {
        EXPECT_FALSE(request.header(API_TOKEN_HEADER));
    }
    EXPECT_EQ(token_sent_to_api(), "tok-renewed");
}

// ---- back-off and the background loop ----

TEST_F(DeviceTokenTest, RefusedWorkstationBacksOffOnTheClockUntilGranted)
{
    refuse(403);
    const LogCapture log(DEVICE_TOKEN_LOGGER);
    const EnrolArgs enrol = args();

    // enrolment_pass() returns the seconds the loop should wait before its next pass, or nothing
    // when the loop can end. One failure gives the 300 s step.
    EXPECT_EQ(device->enrolment_pass(enrol), 300.0); // first attempt at once
    EXPECT_EQ(enrol_count(), 1u);

    struct Step {
        double advance;
        std::size_t requests;
        std::optional<double> next_wait;
    };
    // Each row advances the clock, then gives the total of requests and the wait returned. After
    // 299 s the 300 s gate still holds, so the count stays at 1, and the wait is the full step,
    // not the second that remains. One more second lets request 2 through, and two failures give
    // 900. The last row stops one second short of the hour, which the advance after the grant
    // completes.
    const std::vector<Step> steps = {
        {299, 1, 300},  {1, 2, 900},    {899, 2, 900},  {1, 3, 1800},
        {1800, 4, 3600}, {3600, 5, 3600}, {3599, 5, 3600},
    };
    for (const auto& step : steps) {
        clock->advance(step.advance);
        EXPECT_EQ(device->enrolment_pass(enrol), step.next_wait) << step.requests;
        EXPECT_EQ(enrol_count(), step.requests);
    }
    EXPECT_EQ(log.messages_starting(warn, "[T03] poste en attente d'autorisation").size(), 5u);

    grant("tok-late");
    clock->advance(1);
    EXPECT_EQ(device->enrolment_pass(enrol), std::nullopt);
    EXPECT_EQ(enrol_count(), 6u);
    EXPECT_EQ(device->failures(), 0);
    EXPECT_EQ(device->read_token_file(), "tok-late");
    EXPECT_EQ(device->enrolment_pass(enrol), std::nullopt); // a held token ends the loop without a request
    EXPECT_EQ(enrol_count(), 6u);
}

TEST_F(DeviceTokenTest, MissingEnrolmentArgumentsOrNoEnrolSendNothing)
{
    // The server would grant a token to anyone, so a request sent by mistake would show in the
    // count and in the token returned.
    grant("tok");
    EnrolArgs no_base = args();
    no_base.base_api_url.clear();
    EnrolArgs no_pharmacy = args();
    no_pharmacy.num_pharma = nullptr;
    EnrolArgs zero_pharmacy = args();
    zero_pharmacy.num_pharma = 0;
    for (const EnrolArgs& incomplete : {no_base, no_pharmacy, zero_pharmacy}) {
        // With no failure on record the pass returns the idle step of 60 s. Incomplete arguments
        // are not a failure, so the loop keeps looking at that pace instead of backing off.
        EXPECT_EQ(device->enrolment_pass(incomplete), 60.0);
    }
    EXPECT_EQ(device->get_token(args(), false), "");
    EXPECT_TRUE(device->auth_headers(args(), false).empty());
    EXPECT_EQ(enrol_count(), 0u);
    EXPECT_EQ(device->failures(), 0);

    refuse(500);
    EXPECT_EQ(device->get_token(args()), "");
    // Asking without permission to enrol neither sends a request nor adds to the failures, so both
    // counts below stay at 1.
    EXPECT_EQ(device->get_token(args(), false), "");
    EXPECT_EQ(device->failures(), 1);
    EXPECT_EQ(enrol_count(), 1u);
}

TEST_F(DeviceTokenTest, StartInstallsTheHookOnceAndEnrolsInTheBackground)
{
    grant("tok-start");
    // True means that the hook was installed by this call. The second start below returns false
    // for that reason, yet its loop is still recorded.
    EXPECT_TRUE(device->start(args()));
    EXPECT_EQ(started_names(), std::vector<std::string>{"device-enroll"});
    EXPECT_EQ(enrol_count(), 0u); // nothing is sent on the caller's thread

    run_started(0);
    EXPECT_EQ(enrol_count(), 1u);
    EXPECT_EQ(token_sent_to_api(), "tok-start");

    // A second start keeps the first base URL's hook and starts another loop, which ends at once.
    FakeServer other;
    EnrolArgs elsewhere = args();
    elsewhere.base_api_url = other.base_url();
    EXPECT_FALSE(device->start(elsewhere));
    ASSERT_EQ(started.size(), 2u);
    // The first token is already held, so this pass ends before it would contact the second
    // server, whose request count stays at zero.
    run_started(1);
    EXPECT_EQ(other.request_count(), 0u);
    EXPECT_EQ(token_sent_to_api(), "tok-start");
}

TEST_F(DeviceTokenTest, StartWithAStoredTokenSendsNoEnrolment)
{
    ASSERT_TRUE(device->write_token_file("tok-stored"));
    device->start(args());
    // The loop's single pass finds the stored token and has nothing to ask for, while the hook
    // installed by start() already sends it.
    run_started(0);
    EXPECT_EQ(enrol_count(), 0u);
    EXPECT_EQ(token_sent_to_api(), "tok-stored");
}

TEST_F(DeviceTokenTest, InsecureBaseUrlInstallsNoHook)
{
    EXPECT_FALSE(device->install_auth_hook(""));
    EXPECT_FALSE(device->install_auth_hook("main.example.fr"));
    const LogCapture log(DEVICE_TOKEN_LOGGER);
    EXPECT_FALSE(device->install_auth_hook("http://main.example.fr"));
    EXPECT_EQ(log.messages_starting(warn, "[T03]").size(), 1u);
    // The refusals before it must not use up the one installation: an acceptable base is still
    // taken afterwards.
    EXPECT_TRUE(device->install_auth_hook(server.base_url()));
}

TEST_F(DeviceTokenTest, PlainHttpBaseOnAnotherMachineIsNeverEnrolled)
{
    // 127.0.0.2 is not one of the loopback names the hook sends the token to: it stands for another machine.
    const std::string base = "http://127.0.0.2:1";
    std::vector<std::string> attempted;
    // Nobody listens on that address, so a failed connection would look the same as no attempt.
    // This hook notes the URL before the request leaves and so makes an attempt visible.
    http.add_hook(base, core::HttpHook{
        .before = [&attempted](core::HttpRequest& request) { attempted.push_back(request.url); },
        .after = nullptr,
    });
    EnrolArgs insecure = args();
    insecure.base_api_url = base + "/";
    const LogCapture log(DEVICE_TOKEN_LOGGER);

    EXPECT_FALSE(device->start(insecure));
    run_started(0);
    EXPECT_EQ(device->enrolment_pass(insecure), 60.0); // the loop idles as without a base URL
    // After a full hour no back-off could hold a request back, so the silence that follows is due
    // to the base URL alone.
    clock->advance(3600);
    EXPECT_EQ(device->get_token(insecure), "");
    EXPECT_FALSE(device->renew_token());
    EXPECT_EQ(device->enroll(insecure), "");

    EXPECT_TRUE(attempted.empty());
    // Declining to enrol is not an attempt, so the failure count does not move. The single warning
    // covers all the calls above, from the start to the direct enroll().
    EXPECT_EQ(device->failures(), 0);
    const auto warnings = log.messages_starting(warn, "[T03]");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("enrôlement"), std::string::npos) << warnings[0];
}

TEST_F(DeviceTokenTest, NewCounterNumberForgetsTheTokenAndEnrolsAgain)
{
    // Without a start there are no arguments to change and no loop to launch, so the call reports
    // that it did nothing.
    EXPECT_FALSE(device->set_num_comptoir(5)); // before start
    start_enrolled("tok-old");

    // The text "2" and the number 2 are the same counter once converted, and an unchanged counter
    // must not cost the workstation its token.
    EXPECT_FALSE(device->set_num_comptoir("2")); // unchanged
    EXPECT_EQ(device->get_token({}, false), "tok-old");
    // The value is converted before anything is changed: after the exception the old number and
    // the token file are both still there.
    EXPECT_THROW(device->set_num_comptoir("deux"), std::invalid_argument);
    EXPECT_EQ(device->start_args()->num_comptoir, 2);
    EXPECT_TRUE(std::filesystem::exists(token_file()));

    grant("tok-new");
    // A real change first drops the token from memory and disk, then records a new loop. Between
    // the two steps the holder has no token, which the checks below observe before the loop is
    // run.
    EXPECT_TRUE(device->set_num_comptoir(" 5 "));
    EXPECT_FALSE(std::filesystem::exists(token_file()));
    EXPECT_FALSE(device->has_token());
    EXPECT_EQ(started_names().back(), "device-reenroll");
    run_started(started.size() - 1);
    EXPECT_EQ(server.requests_to("POST", ENROLL).back().json()->at("num_comptoir"), 5);
    EXPECT_EQ(device->get_token({}, false), "tok-new");

    // Null is counter 0, which differs from 5 and so counts as a change. The empty text after it
    // is 0 as well, hence no change.
    EXPECT_TRUE(device->set_num_comptoir(nullptr));
    EXPECT_EQ(device->start_args()->num_comptoir, 0);
    EXPECT_FALSE(device->set_num_comptoir(""));
}

// ---- token status ----

TEST_F(DeviceTokenTest, UnknownTokenIsForgottenAndReplacedWithinTheThrottle)
{
    start_enrolled("tok-a");
    grant("tok-b");
    const LogCapture log(DEVICE_TOKEN_LOGGER);

    // True means that the status was acted on. The old token is gone at once, while its
    // replacement comes from the recorded loop, so the log has the forgetting line before any new
    // enrolment.
    EXPECT_TRUE(device->handle_token_status(" Unknown "));
    EXPECT_EQ(log.messages(warn), std::vector<std::string>{"[T03] jeton du poste inconnu par le serveur — oublié"});
    EXPECT_FALSE(std::filesystem::exists(token_file()));
    EXPECT_EQ(started_names().back(), "device-token-status");
    run_started(started.size() - 1);
    EXPECT_EQ(device->get_token({}, false), "tok-b");

    // The reaction above took place at time 0 and the throttle is 3600 s. At 600 s both "unknown"
    // and "legacy" are ignored, which shows that they share one throttle, and 600 + 3000 reaches
    // the limit where the next reaction passes.
    clock->advance(600);
    EXPECT_FALSE(device->handle_token_status("unknown"));
    EXPECT_FALSE(device->handle_token_status("legacy"));
    EXPECT_EQ(device->get_token({}, false), "tok-b");
    clock->advance(3000);
    EXPECT_TRUE(device->handle_token_status("legacy"));
}

TEST_F(DeviceTokenTest, RevokedTokenIsForgottenWithoutNewEnrolment)
{
    start_enrolled("tok-a");
    // A revoked workstation must not ask again on its own, so the number of recorded loops has to
    // stay the same after the reaction.
    const std::size_t loops = started.size();
    const LogCapture log(DEVICE_TOKEN_LOGGER);

    EXPECT_TRUE(device->handle_token_status("REVOKED"));

    EXPECT_EQ(log.messages(warn), std::vector<std::string>{"[T03] jeton du poste révoqué par le serveur — oublié"});
    EXPECT_EQ(started.size(), loops);
    EXPECT_FALSE(std::filesystem::exists(token_file()));
    EXPECT_FALSE(token_sent_to_api());
}

TEST_F(DeviceTokenTest, ARevokedTokenWhoseFileStaysIsNeverLoggedAsForgotten)
{
    start_enrolled("tok-a");
    // What stands at the token file's name cannot be removed as a file: the next start would find it again.
    std::filesystem::remove(token_file());
    // The folder has an entry inside it, which keeps an ordinary file removal from succeeding.
    std::filesystem::create_directories(token_file() / "kept");
    const LogCapture log(DEVICE_TOKEN_LOGGER);

    // The reaction is reported as done although the file stays, because the token is out of use
    // for this session. forget_token() below returns false, as it answers for the removal of the
    // file.
    EXPECT_TRUE(device->handle_token_status("revoked"));

    const std::vector<std::string> warnings = log.messages(warn);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_NE(warnings[0].find("révoqué par le serveur — oublié pour cette session, fichier du jeton non supprimé"),
              std::string::npos)
        << warnings[0];
    EXPECT_FALSE(device->forget_token());
    EXPECT_FALSE(token_sent_to_api());
}

// The server turns the token down while the `config` folder refuses the file's removal: the token is forgotten for
// the session all the same (the file that keeps it is not read again), and what follows the forgetting follows it:
// the token of the next enrolment, kept in memory, is the one sent.
TEST_F(DeviceTokenTest, AForgottenTokenWhoseFileTheFolderKeepsIsNeverSentAgain)
{
    // The two statuses lead to a new enrolment in different ways. After "revoked" something else
    // has to ask for it, here a new counter number, while "unknown" records its loop by itself and
    // needs no further step.
    const struct {
        const char* status;
        std::function<void()> next; // what leads to the next enrolment
        const char* loop;
    } cases[] = {
        {"revoked", [this] { EXPECT_TRUE(device->set_num_comptoir(5)); }, "device-reenroll"},
        {"unknown", [] {}, "device-token-status"},
    };
    const std::string settings = "/chat/api/settings/";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Each case starts from an empty `config` folder, an empty list of loops and a new holder,
        // since the case before leaves its token file behind.
        std::filesystem::remove_all(token_file().parent_path());
        started.clear();
        device = make_device(secrets);
        start_enrolled("tok-a");
        const std::size_t loops = started.size();
        const LogCapture log(DEVICE_TOKEN_LOGGER);
        {
            const velmora::testing::RefusedFolderChanges refusing(token_file().parent_path());
            // Where the folder accepts the removal anyway, the situation under test does not
            // exist, so the test is skipped and not failed.
            if (!refusing.refuses()) {
                GTEST_SKIP() << "the folder cannot be made to refuse a removal on this machine";
            }
            // The status arrives in the header of a real answer, so the whole path is used: the
            // call carries the token, the hook reads the answer, and the holder reacts before the
            // call returns.
            server.answer("GET", settings,
                          ScriptedAnswer::json({{"ok", true}}).with_header(TOKEN_STATUS_HEADER, c.status));
            ASSERT_TRUE(http.get(server.url(settings), {.connect_seconds = 2, .read_seconds = 2}).ok());
            EXPECT_EQ(server.requests_to("GET", settings).back().header(API_TOKEN_HEADER), "tok-a");

            const auto warnings = log.messages_starting(warn, "[T03] jeton du poste ");
            ASSERT_EQ(warnings.size(), 1U);
            EXPECT_NE(warnings[0].find("oublié pour cette session, fichier du jeton non supprimé"), std::string::npos)
                << warnings[0];
            EXPECT_EQ(device->read_token_file(), "tok-a");
            // The clock stands at 25 s and then at 40 s after the status. The file still holds
            // "tok-a" and could be read, so these checks show that the holder does not go back to
            // it as time passes.
            for (const double later : {25.0, 15.0}) {
                clock->advance(later);
                EXPECT_FALSE(token_sent_to_api());
                EXPECT_FALSE(device->has_token());
            }

            grant("tok-b");
            c.next();
            ASSERT_GT(started.size(), loops);
            EXPECT_EQ(started_names().back(), c.loop);
            run_started(started.size() - 1);
            EXPECT_EQ(token_sent_to_api(), std::optional<std::string>("tok-b"));
        }
        // The folder accepts changes again, but the file still has the old token because the new
        // one could not be written. The token in memory must win over the file.
        EXPECT_EQ(device->read_token_file(), "tok-a");
        EXPECT_EQ(token_sent_to_api(), std::optional<std::string>("tok-b"));
    }
}

TEST_F(DeviceTokenTest, OtherStatusValuesLeaveTheThrottleUntouched)
{
    start_enrolled("tok-a");
    for (const char* other : {"", "ok", "valid"}) {
        EXPECT_FALSE(device->handle_token_status(other)) << other;
    }
    EXPECT_EQ(device->get_token({}, false), "tok-a");
    // Had one of the ignored values started the hour's throttle, this first real status would have
    // been refused.
    EXPECT_TRUE(device->handle_token_status("revoked")); // the first reaction still passes
}

TEST_F(DeviceTokenTest, LegacyTokenIsReplacedOnlyWhenAWorkstationTokenComes)
{
    start_enrolled("tok-pharmacy");
    // The pharmacy-wide token still works at the server, so a refused replacement must not remove
    // it. Unlike "unknown", "legacy" keeps the current token until a new one has arrived.
    refuse(403);
    const LogCapture log(DEVICE_TOKEN_LOGGER);

    EXPECT_TRUE(device->handle_token_status("legacy"));
    EXPECT_EQ(started_names().back(), "device-token-status");
    run_started(started.size() - 1);
    EXPECT_EQ(log.messages_starting(info, "[T03] jeton par poste non délivré").size(), 1u);
    EXPECT_EQ(log.messages(info).back(), "[T03] jeton par poste non délivré — l'ancien jeton de pharmacie est conservé");
    EXPECT_EQ(device->get_token({}, false), "tok-pharmacy");
    EXPECT_EQ(device->read_token_file(), "tok-pharmacy");
    // A refused replacement does not add to the failure count, as the holder still has a usable
    // token.
    EXPECT_EQ(device->failures(), 0);

    // A full throttle period has to pass before a second "legacy" is acted on.
    clock->advance(3600);
    grant("tok-workstation");
    EXPECT_TRUE(device->handle_token_status("legacy"));
    run_started(started.size() - 1);
    EXPECT_EQ(log.messages(info).back(), "[T03] jeton de pharmacie remplacé par un jeton de poste");
    EXPECT_EQ(device->get_token({}, false), "tok-workstation");
    EXPECT_EQ(device->read_token_file(), "tok-workstation");
}

TEST_F(DeviceTokenTest, StatusOfAnApiAnswerReachesTheHolder)
{
    start_enrolled("tok-a");
    server.answer("GET", "/chat/api/settings/", ScriptedAnswer::json({{"ok", true}}).with_header(TOKEN_STATUS_HEADER, "revoked"));

    ASSERT_TRUE(http.get(server.url("/chat/api/settings/"), {.connect_seconds = 2, .read_seconds = 2}).ok());

    // There is no wait between the call and this check: the status must have been handled by the
    // time the client returns the answer.
    EXPECT_FALSE(device->has_token());
    EXPECT_FALSE(std::filesystem::exists(token_file()));
}

TEST_F(DeviceTokenTest, DestroyedHolderLeavesNoHookBehind)
{
    start_enrolled("tok-a");
    // The client belongs to the fixture and outlives the holder. Its next API call must neither
    // carry the token nor reach into the destroyed holder.
    device.reset();
    EXPECT_FALSE(token_sent_to_api());
}

// ---- real threads ----

template <class Condition>
bool eventually(Condition condition)
{
    // Polls for at most about two seconds of real time, independent of the test clock, which
    // stands still. The condition is tried before the deadline is looked at, so it is evaluated at
    // least once even on a slow machine. False means that the time ran out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(DeviceTokenTest, BackgroundThreadEnrolsAndStopsPromptlyWhenDestroyed)
{
    // No starter is given here, so the holder runs its loops on real threads. Only the clock
    // remains under the test's control.
    auto threaded = std::make_unique<DeviceToken>(http_client, secrets,
                                                  DeviceTokenOptions{.token_file = token_file(), .clock = clock});
    refuse(403);
    threaded->start(args());
    ASSERT_TRUE(eventually([this] { return enrol_count() == 1; }));

    // The loop now waits 300 s for its next attempt: destruction stops and joins it at once.
    const auto before = std::chrono::steady_clock::now();
    threaded.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));

    // The 300 s back-off belonged to the destroyed holder. The new one starts without failures, so
    // its first attempt goes out at once although the clock has not moved.
    threaded = std::make_unique<DeviceToken>(http_client, secrets,
                                             DeviceTokenOptions{.token_file = token_file(), .clock = clock});
    grant("tok-thread");
    threaded->start(args());
    // The file is read right after this wait, so it must already be written when has_token() turns
    // true.
    ASSERT_TRUE(eventually([&threaded] { return threaded->has_token(); }));
    EXPECT_EQ(threaded->read_token_file(), "tok-thread");
}

TEST_F(DeviceTokenTest, DestroyingTheHolderCutsShortAnEnrolmentThatTrickles)
{
    // A token a byte every 20 ms: no read time-out fires, and the whole answer would take ten seconds.
    core::Event asked;
    // The body is 25 bytes of JSON and 500 blanks, so 525 × 20 ms is about 10.5 s. Blanks after
    // the object are valid JSON, which means that a call left to finish would deliver a token. The
    // event tells the test that the request has reached the server, so the destruction falls in
    // the middle of the answer.
    server.handle("POST", ENROLL, [&asked](const velmora::testing::RecordedRequest&) {
        asked.set();
        return ScriptedAnswer::text(R"({"api_token": "tok-late"})" + std::string(500, ' '), 200, "application/json")
            .trickling(std::chrono::milliseconds(20));
    });
    auto threaded = std::make_unique<DeviceToken>(http_client, secrets,
                                                  DeviceTokenOptions{.token_file = token_file(), .clock = clock});
    threaded->start(args());
    ASSERT_TRUE(asked.wait(30.0));

    const auto before = std::chrono::steady_clock::now();
    threaded.reset();
    // Five seconds lie well below the 10.5 s of the full answer, so waiting for its end would fail
    // here, while a slow machine still has room.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // The cut call stored nothing: the next start enrols again.
    EXPECT_FALSE(std::filesystem::exists(token_file()));
}

TEST_F(DeviceTokenTest, DestroyingTheHolderWaitsForAThreadHeldUpElsewhereOnlyWithinItsBound)
{
    // The host name is asked on the enrolment thread; here it hangs until released, as a system call may.
    auto asked = std::make_shared<core::Event>();
    // The callable holds shared copies of both events, so they stay valid for a thread that
    // outlives the holder. The number of copies of `release` later tells whether that callable is
    // gone.
    auto release = std::make_shared<core::Event>();
    // A token is ready at the server, so a request sent after the stop would be recorded, and its
    // token could be stored.
    grant("tok-late");
    auto threaded = std::make_unique<DeviceToken>(http_client, secrets, DeviceTokenOptions{
        .token_file = token_file(),
        .clock = clock,
        .hostname = [asked, release] {
            asked->set();
            release->wait(60.0);
            return std::string("POSTE-1");
        },
        .stop_wait_seconds = 0.05});
    threaded->start(args());
    ASSERT_TRUE(asked->wait(30.0));

    // Released once the destruction returns, or after 20 s when it waits without a bound.
    core::Event destroyed;
    // Without this thread a holder that waited for its own thread would hang until the host name
    // gave up after 60 s. `destroyed` may be captured by reference because the thread is joined
    // before it goes out of scope.
    std::thread releaser([&destroyed, release] {
        destroyed.wait(20.0);
        release->set();
    });
    const auto before = std::chrono::steady_clock::now();
    threaded.reset();
    const auto took = std::chrono::steady_clock::now() - before;
    destroyed.set();
    releaser.join();
    // The holder's bound is 0.05 s and the releaser steps in after 20 s. Ten seconds separates the
    // two cases: a destruction that depended on the releaser would take longer than that.
    EXPECT_LT(took, std::chrono::seconds(10)) << "the holder waited for a thread held up elsewhere";

    // The thread left behind ends on its own share of the holder, which then goes (its host name callable with
    // it); its call was cut short by the stop, and nothing is stored.
    ASSERT_TRUE(eventually([&release] { return release.use_count() == 1; })) << "the holder outlived its thread";
    EXPECT_TRUE(server.requests_to("POST", ENROLL).empty());
    EXPECT_FALSE(std::filesystem::exists(token_file()));
}

TEST_F(DeviceTokenTest, BackgroundThreadsLeaveWhenTheirWorkIsDone)
{
    auto threaded = std::make_unique<DeviceToken>(http_client, secrets,
                                                  DeviceTokenOptions{.token_file = token_file(), .clock = clock});
    grant("tok-1");
    threaded->start(args());

    // One reaction at a time: two enrolment loops side by side may keep one waiting for its next pass.
    const auto settled = [&threaded] { return threaded->has_token() && threaded->background_threads() == 0; };
    ASSERT_TRUE(eventually(settled)) << threaded->background_threads() << " threads still held";
    for (int round = 0; round < 3; ++round) {
        // The clock stands still by itself, so each round has to move it past the throttle or the
        // second "legacy" would be ignored.
        clock->advance(STATUS_THROTTLE_S);
        ASSERT_TRUE(threaded->handle_token_status("legacy"));
        ASSERT_TRUE(eventually(settled)) << threaded->background_threads() << " threads still held";
        // The rounds use 10, 11 and 12 after the initial 2, so each call is a real change that
        // drops the token and starts another enrolment. The wait after it then needs the new token
        // as well as the end of every thread.
        ASSERT_TRUE(threaded->set_num_comptoir(10 + round));
        ASSERT_TRUE(eventually(settled)) << threaded->background_threads() << " threads still held";
    }
}

} // namespace
} // namespace velmora::infra
