/*
 * Checks how a print failure is sorted into a class, how the diagnostic record is built, and how
 * FailurePolicy turns both into a retry or a give-up. The first tests call the free functions
 * directly with tables and literals. The policy tests share a fixture whose fake spooler,
 * recording reporter, reconfiguration callback and manual clock are wired in by make_policy. A
 * test sets the fixture's answers, calls on_failure, and then reads back the action, the recorded
 * calls and the log lines. Because on_success ends an incident and the clock moves only by
 * advance, the order of these calls within a test is part of what it checks.
 */
#include "ticket_printer/policy.h"
#include "ticket_printer/text.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "platform/win_error.h"
#include "support/log_capture.h"

namespace velmora::ticket_printer::policy {
namespace policy_test {

using nlohmann::ordered_json;
using spdlog::level::level_enum;

// Builds the exception_ptr without a throw and catch. The default message serves the tests in
// which only the code matters.
std::exception_ptr win_error(int code, const std::string& message = "failure")
{
    return std::make_exception_ptr(platform::WinError(code, message));
}

std::exception_ptr plain_error(const std::string& message)
{
    return std::make_exception_ptr(std::runtime_error(message));
}

// ---- classification ---------------------------------------------------------------------------------------

struct ClassifyCase {
    const char* label;
    std::optional<int> code; // nothing: a plain runtime_error; -1: no exception at all
    // The four values are, in order, status bits, attribute bits, number of jobs and number of
    // stuck jobs. No value means that no status was obtained, which differs from a status of all
    // zeros, although both lead to UNKNOWN when nothing else matches.
    std::optional<SpoolerStatus> status;
    std::string_view expected;
};

TEST(Classify, FirstMatchingRuleWins)
{
    // The rows fix the order of the rules: configuration code first, then physical status or
    // attribute, then stuck jobs, else UNKNOWN. Code 1801 with paper out and one stuck job stays
    // CONFIG, and an offline printer with 2 of 3 jobs stuck stays PHYSICAL. The paused and error
    // bits alone decide nothing, so a change that adds them to the physical mask breaks two rows.
    const std::vector<ClassifyCase> cases = {
        {"no exception, no status", -1, std::nullopt, UNKNOWN},
        {"plain error, empty status", std::nullopt, SpoolerStatus {}, UNKNOWN},
        {"file not found", 2, std::nullopt, CONFIG},
        {"bad net path", 53, std::nullopt, CONFIG},
        {"bad device type", 66, std::nullopt, CONFIG},
        {"RPC server unavailable", 1722, std::nullopt, CONFIG},
        {"RPC server too busy", 1723, std::nullopt, CONFIG},
        {"invalid printer name", 1801, std::nullopt, CONFIG},
        {"config code beats paper out", 1801, SpoolerStatus {WIN_PRINTER_STATUS_PAPER_OUT, 0, 1, 1}, CONFIG},
        {"access denied is no config code", 5, std::nullopt, UNKNOWN},
        {"paused alone", 5, SpoolerStatus {WIN_PRINTER_STATUS_PAUSED, 0, 0, 0}, UNKNOWN},
        {"error bit alone", std::nullopt, SpoolerStatus {WIN_PRINTER_STATUS_ERROR, 0, 0, 0}, UNKNOWN},
        {"paper jam", 5, SpoolerStatus {WIN_PRINTER_STATUS_PAPER_JAM, 0, 0, 0}, PHYSICAL},
        {"paper out", 5, SpoolerStatus {WIN_PRINTER_STATUS_PAPER_OUT, 0, 0, 0}, PHYSICAL},
        {"paper problem", 5, SpoolerStatus {WIN_PRINTER_STATUS_PAPER_PROBLEM, 0, 0, 0}, PHYSICAL},
        {"offline", 5, SpoolerStatus {WIN_PRINTER_STATUS_OFFLINE, 0, 0, 0}, PHYSICAL},
        {"not available", 5, SpoolerStatus {WIN_PRINTER_STATUS_NOT_AVAILABLE, 0, 0, 0}, PHYSICAL},
        {"door open among other bits", 5,
         SpoolerStatus {WIN_PRINTER_STATUS_DOOR_OPEN | WIN_PRINTER_STATUS_PAUSED, 0, 0, 0}, PHYSICAL},
        {"work offline attribute, status 0", 5, SpoolerStatus {0, ATTRIBUTE_WORK_OFFLINE, 0, 0}, PHYSICAL},
        {"physical beats stuck jobs", 5, SpoolerStatus {WIN_PRINTER_STATUS_OFFLINE, 0, 3, 2}, PHYSICAL},
        {"stuck job", 5, SpoolerStatus {0, 0, 3, 1}, SPOOLER},
        {"stuck job, plain error", std::nullopt, SpoolerStatus {0, 0, 1, 1}, SPOOLER},
        {"jobs but none stuck", 5, SpoolerStatus {0, 0, 4, 0}, UNKNOWN},
    };
    for (const auto& c : cases) {
        std::exception_ptr error;
        if (!c.code) {
            error = plain_error("boom");
        } else if (*c.code >= 0) {
            // Code -1 matches neither branch and leaves the pointer null, which is the "no
            // exception" input.
            error = win_error(*c.code);
        }
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label
        // tells which row failed.
        EXPECT_EQ(classify(error, c.status), c.expected) << c.label;
    }

    // The overload taking a plain exception pointer must follow the same rules: the code is found
    // through the pointer, and a null pointer leaves the decision to the status, here one stuck
    // job.
    const platform::WinError config_error(1801, "bad name");
    EXPECT_EQ(classify(&config_error, std::nullopt), CONFIG);
    EXPECT_EQ(classify(static_cast<const std::exception*>(nullptr), SpoolerStatus{0, 0, 1, 1}), SPOOLER);
}

// ---- the diagnostic record --------------------------------------------------------------------------------

std::vector<std::string> keys_of(const ordered_json& object)
{
    std::vector<std::string> keys;
    // An ordered_json iterates in insertion order, so comparing the returned vector checks the
    // order of the keys as well as their presence.
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

TEST(PrintErrorReport, NineKeysInOrderThenApplicationInformation)
{
    // The "backend" entry collides with one of the nine fixed keys on purpose. The application
    // value wins but the key keeps its third place, while the two new keys are appended at the
    // end.
    const ordered_json app_info = {{"num_pharma", "750001"}, {"backend", "overridden"}, {"app", "wp_ocr"}};
    const auto report = make_print_error_report(
        CONFIG, win_error(1801, "bad name"), "EPSON", "gdi", SpoolerStatus{0x80, 0x400, 3, 1}, app_info);

    EXPECT_EQ(keys_of(report),
        (std::vector<std::string>{"error_class", "printer_name", "backend", "win_error", "message", "spooler_status",
            "spooler_attributes", "spooler_jobs", "spooler_stuck_jobs", "num_pharma", "app"}));
    // The middle literal uses the delimiter x because its text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string. The flags given in hex appear in
    // decimal: 0x80 as 128 and 0x400 as 1024.
    const std::string expected
        = R"({"error_class":"config","printer_name":"EPSON","backend":"overridden","win_error":1801,)"
          R"x("message":"(1801, bad name)","spooler_status":128,"spooler_attributes":1024,"spooler_jobs":3,)x"
          R"("spooler_stuck_jobs":1,"num_pharma":"750001","app":"wp_ocr"})";
    EXPECT_EQ(report.dump(), expected);
}

TEST(PrintErrorReport, PlainErrorHasNullCodeAndMessageIsCutToFiveHundredCharacters)
{
    std::string long_text;
    for (int i = 0; i < 600; ++i) {
        long_text += "é"; // two bytes, one character
    }
    // A null application object must add no keys, which the count of nine below confirms.
    const auto report = make_print_error_report(UNKNOWN, plain_error(long_text), "", "escpos", {}, nullptr);
    EXPECT_TRUE(report["win_error"].is_null());
    const auto message = report["message"].get<std::string>();
    // The limit counts characters, not bytes: the 600 two-byte characters take 1200 bytes, and the
    // 500 that are kept take 1000. A cut by bytes could split a character and leave invalid UTF-8
    // in the record.
    EXPECT_EQ(message.size(), 1000U);
    EXPECT_EQ(message, long_text.substr(0, 1000));
    EXPECT_EQ(keys_of(report).size(), 9U);

    EXPECT_EQ(utf8_substr("abc", 0, 500), "abc");
    // The euro sign takes three bytes, so two characters are four bytes here. The neighbouring
    // lines cover a count larger than the text and an empty text.
    EXPECT_EQ(utf8_substr("a€b", 0, 2), "a€");
    EXPECT_EQ(utf8_substr("", 0, 3), "");
}

// ---- the policy -------------------------------------------------------------------------------------------

// A spooler access that answers set statuses and purge counts and counts the queries.
class FakeSpooler final : public SpoolerAccess {
public:
    std::map<std::string, SpoolerStatus> statuses;
    // The number of jobs a purge claims to have deleted. Zero means that the purge achieved
    // nothing, so the policy has no ground for a retry.
    int purge_answer = 0;
    std::vector<std::string> status_queries;
    std::vector<std::string> purges;

    std::vector<std::string> list_printers() override { return {}; }
    // Does nothing because the policy tests hand the error to on_failure themselves and print
    // nothing.
    void send_raw(const std::string&, std::string_view, const std::string&) override {}
    SpoolerStatus get_status(const std::string& printer_name) override
    {
        status_queries.push_back(printer_name);
        const auto found = statuses.find(printer_name);
        // A printer without an entry answers a default status, which matches no rule and leaves a
        // plain error UNKNOWN.
        return found == statuses.end() ? SpoolerStatus{} : found->second;
    }
    int purge_stuck_jobs(const std::string& printer_name) override
    {
        purges.push_back(printer_name);
        return purge_answer;
    }
    std::optional<int> get_paper_width_mm(const std::string&, double) override { return std::nullopt; }
};

// The policy's callbacks capture the fixture, so a policy must not outlive it. The tests keep each
// policy in a local variable, which is destroyed first.
class PolicyTest : public ::testing::Test {
protected:
    // Leaving out a callback leaves its option empty, which is a different case from a callback
    // that refuses or throws.
    FailurePolicy make_policy(bool with_callback = true, bool with_reporter = true)
    {
        FailurePolicyOptions options{.io = spooler, .clock = [this] { return clock.monotonic(); }};
        if (with_reporter) {
            options.reporter = [this](const ordered_json& report) {
                // The report is stored before the throw, so the list counts attempts to send,
                // including failed ones.
                reports.push_back(report);
                if (reporter_throws) {
                    throw std::runtime_error("server down");
                }
            };
        }
        if (with_callback) {
            options.reconfigure_cb = [this] {
                // Counted before the throw for the same reason: a crashed dialog was still shown
                // once.
                ++callback_calls;
                if (callback_throws) {
                    throw std::runtime_error("dialog crashed");
                }
                return callback_answer;
            };
        }
        return FailurePolicy(std::move(options));
    }

    std::vector<std::string> classes_reported() const
    {
        std::vector<std::string> classes;
        for (const auto& report : reports) {
            classes.push_back(report["error_class"].get<std::string>());
        }
        return classes;
    }

    std::shared_ptr<FakeSpooler> spooler = std::make_shared<FakeSpooler>();
    core::ManualClock clock;
    std::vector<ordered_json> reports;
    bool reporter_throws = false;
    int callback_calls = 0;
    bool callback_answer = true;
    bool callback_throws = false;
    velmora::testing::LogCapture logs;
};

TEST_F(PolicyTest, EmptyPrinterNameIsNotQueriedAndReportsZeros)
{
    auto policy = make_policy();
    // With no name there is no status to look at, so the plain error alone gives "unknown", and
    // the record still carries the four spooler fields as zeros.
    EXPECT_EQ(policy.on_failure(plain_error("no printer"), "", "escpos"), ACTION_GIVE_UP);
    EXPECT_TRUE(spooler->status_queries.empty());
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0]["error_class"], "unknown");
    EXPECT_EQ(reports[0]["printer_name"], "");
    EXPECT_TRUE(reports[0]["win_error"].is_null());
    for (const char* key : {"spooler_status", "spooler_attributes", "spooler_jobs", "spooler_stuck_jobs"}) {
        EXPECT_EQ(reports[0][key], 0) << key;
    }
}

TEST_F(PolicyTest, StatusOfTheNamedPrinterDecidesAndIsReported)
{
    // Error 5 is no configuration code, so the paper-out bit decides. Of the two queued jobs none
    // is stuck, and a physical failure neither opens the dialog nor purges.
    spooler->statuses["EPSON"] = SpoolerStatus {WIN_PRINTER_STATUS_PAPER_OUT, 0, 2, 0};
    auto policy = make_policy();
    EXPECT_EQ(policy.on_failure(win_error(5, "access denied"), "EPSON", "escpos", {{"app", "wp_ocr"}}),
        ACTION_GIVE_UP);
    EXPECT_EQ(spooler->status_queries, std::vector<std::string>{"EPSON"});
    EXPECT_EQ(callback_calls, 0);
    EXPECT_TRUE(spooler->purges.empty());
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0]["error_class"], "physical");
    EXPECT_EQ(reports[0]["win_error"], 5);
    EXPECT_EQ(reports[0]["spooler_status"], WIN_PRINTER_STATUS_PAPER_OUT);
    EXPECT_EQ(reports[0]["spooler_jobs"], 2);
    EXPECT_EQ(reports[0]["app"], "wp_ocr");

    EXPECT_EQ(logs.messages(level_enum::warn),
        std::vector<std::string>{"[POLICY] print failure class=physical printer=EPSON err=(5, access denied)"});
    EXPECT_EQ(logs.messages(level_enum::info), std::vector<std::string>{"[POLICY] diagnostic sent (physical)"});
}

TEST_F(PolicyTest, ReconfigurationIsOfferedOncePerIncident)
{
    auto policy = make_policy();
    EXPECT_EQ(policy.on_failure(win_error(1801), "BAD", "escpos"), ACTION_RETRY);
    EXPECT_EQ(callback_calls, 1);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(policy.reconfig_used());

    // The retry failed the same way: no second dialog, a report instead.
    EXPECT_EQ(policy.on_failure(win_error(1801), "BAD", "escpos"), ACTION_GIVE_UP);
    EXPECT_EQ(callback_calls, 1);
    EXPECT_EQ(classes_reported(), std::vector<std::string>{"config"});

    // A success ends the incident: the next configuration failure asks again.
    policy.on_success();
    EXPECT_FALSE(policy.reconfig_used());
    // Code 53 differs from the earlier 1801 but belongs to the same class, so the offer is tied to
    // the class and the incident, not to one code.
    EXPECT_EQ(policy.on_failure(win_error(53), "BAD", "escpos"), ACTION_RETRY);
    EXPECT_EQ(callback_calls, 2);
}

TEST_F(PolicyTest, RefusedOrFailingReconfigurationGivesUpWithAReport)
{
    callback_answer = false;
    auto policy = make_policy();
    EXPECT_EQ(policy.on_failure(win_error(1801), "BAD", "gdi"), ACTION_GIVE_UP);
    EXPECT_EQ(callback_calls, 1);
    EXPECT_EQ(classes_reported(), std::vector<std::string>{"config"});

    policy.on_success();
    callback_throws = true;
    // The first give-up opened a report window for this class. Without the advance the second
    // report would be held back and the list would keep a single entry.
    clock.advance(REPORT_WINDOW_S);
    EXPECT_EQ(policy.on_failure(win_error(1801), "BAD", "gdi"), ACTION_GIVE_UP);
    EXPECT_EQ(callback_calls, 2);
    // A callback that throws counts as a refusal and still uses up the offer of the incident.
    EXPECT_TRUE(policy.reconfig_used());
    EXPECT_EQ(classes_reported(), (std::vector<std::string>{"config", "config"}));
    EXPECT_EQ(logs.messages(level_enum::err),
        std::vector<std::string>{"[POLICY] reconfigure_cb failed: dialog crashed"});
}

TEST_F(PolicyTest, ConfigurationFailureWithoutCallbackGivesUp)
{
    auto policy = make_policy(/*with_callback=*/false);
    EXPECT_EQ(policy.on_failure(win_error(1801), "BAD", "escpos"), ACTION_GIVE_UP);
    // The offer is not marked as used, since there was nobody to ask.
    EXPECT_FALSE(policy.reconfig_used());
    EXPECT_EQ(classes_reported(), std::vector<std::string>{"config"});
}

TEST_F(PolicyTest, PurgeIsTriedOncePerIncidentAndRetriesOnlyWhenItDeleted)
{
    spooler->statuses["STUCK"] = SpoolerStatus{0, 0, 2, 1};
    auto policy = make_policy();

    spooler->purge_answer = 0;
    EXPECT_EQ(policy.on_failure(win_error(5), "STUCK", "escpos"), ACTION_GIVE_UP);
    EXPECT_EQ(spooler->purges, std::vector<std::string>{"STUCK"});
    EXPECT_EQ(classes_reported(), std::vector<std::string>{"spooler"});

    // The fake would now delete two jobs, so the give-up below can only come from the purge having
    // been tried already in this incident.
    spooler->purge_answer = 2;
    EXPECT_EQ(policy.on_failure(win_error(5), "STUCK", "escpos"), ACTION_GIVE_UP);
    EXPECT_EQ(spooler->purges.size(), 1U) << "second spooler failure of the incident: no purge";

    policy.on_success();
    EXPECT_EQ(policy.on_failure(win_error(5), "STUCK", "escpos"), ACTION_RETRY);
    EXPECT_EQ(spooler->purges.size(), 2U);
    // Two give-ups produced one report because the clock stands still and the second fell inside
    // the window of the first.
    EXPECT_EQ(reports.size(), 1U) << "a retry is never reported";
    EXPECT_EQ(callback_calls, 0);
}

TEST_F(PolicyTest, ReportsAreRateLimitedPerClass)
{
    auto policy = make_policy();
    EXPECT_EQ(policy.on_failure(plain_error("a"), "", "escpos"), ACTION_GIVE_UP);
    // Half a second short of the window, so the second failure is suppressed. The later advance of
    // 0.5 lands exactly on the limit, which must already count as expired.
    clock.advance(REPORT_WINDOW_S - 0.5);
    EXPECT_EQ(policy.on_failure(plain_error("b"), "", "escpos"), ACTION_GIVE_UP);
    EXPECT_EQ(reports.size(), 1U);
    EXPECT_EQ(logs.messages(level_enum::debug),
        std::vector<std::string>{"[POLICY] diagnostic unknown suppressed (rate limit)"});

    // Another class is not held back by the first.
    spooler->statuses["P"] = SpoolerStatus {WIN_PRINTER_STATUS_OFFLINE, 0, 0, 0};
    // The offline status makes this failure physical although the error itself is as plain as the
    // earlier ones.
    policy.on_failure(plain_error("c"), "P", "escpos");
    EXPECT_EQ(classes_reported(), (std::vector<std::string>{"unknown", "physical"}));

    // Exactly one window after the first report: reported again (the suppressed one did not restart it).
    clock.advance(0.5);
    policy.on_failure(plain_error("d"), "", "escpos");
    EXPECT_EQ(classes_reported(), (std::vector<std::string>{"unknown", "physical", "unknown"}));
    EXPECT_EQ(reports.back()["message"], "d");
}

TEST_F(PolicyTest, FailingReporterStillStartsTheWindow)
{
    reporter_throws = true;
    auto policy = make_policy();
    EXPECT_EQ(policy.on_failure(plain_error("a"), "", "escpos"), ACTION_GIVE_UP);
    // The last warning is read because the failure itself was logged as a warning before it. The
    // reporter's exception must not leave on_failure, which still returns its action.
    EXPECT_EQ(logs.messages(level_enum::warn).back(), "[POLICY] diagnostic send failed: server down");
    clock.advance(10);
    EXPECT_EQ(policy.on_failure(plain_error("b"), "", "escpos"), ACTION_GIVE_UP);
    // Ten seconds later the failed attempt still blocks a new one, so a server that is down is not
    // called at every failure.
    EXPECT_EQ(reports.size(), 1U);
    EXPECT_EQ(logs.messages_starting(level_enum::debug, "[POLICY] diagnostic unknown suppressed").size(), 1U);
}

TEST_F(PolicyTest, WithoutReporterNothingIsReportedOrLoggedAboutReporting)
{
    auto policy = make_policy(/*with_callback=*/true, /*with_reporter=*/false);
    policy.on_failure(plain_error("a"), "", "escpos");
    policy.on_failure(plain_error("b"), "", "escpos");
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.text.find("diagnostic"), std::string::npos) << line.text;
    }
    // Leaving out the reporter silences only the lines about diagnostics; both failures are still
    // logged.
    EXPECT_EQ(logs.messages_starting(level_enum::warn, "[POLICY] print failure").size(), 2U);
}

} // namespace
} // namespace velmora::ticket_printer::policy
