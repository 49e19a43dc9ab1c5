// The timeline shows the eligibility server's search and what the counter made of each server's answer (both read
// from the counter's log file, where they log at debug level too), and which channel each rules pull asked for.
#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sim/log_file_lines.h"
#include "sim/timeline.h"

namespace timeline_test {

using velmora::sim::LOG_FILE_TAGS;
using velmora::sim::timeline_entry_of;

TEST(Timeline, ShowsTheSearchAndTheOutcomeOfEachServerQuestionOnceFromTheLogFile)
{
    struct Case {
        const char* line;
        const char* kind;
    };
    const Case from_log_file[] = {
        {"2026-12-17 15:26:13  [DISCOVERY] Écoute broadcast UDP port 33008 pendant 6s…", "searched"},
        {"2026-12-17 15:26:20  [DISCOVERY] Serveur éligibilités enregistré : 127.0.0.1:48823", "searched"},
        {"2026-12-17 15:26:52  [ELIGIBILITY] Request error: body of 45 bytes is not JSON", "heard"},
        {"2026-12-17 15:26:45  [STARTUP] API unreachable: answer is not JSON (syntax error at byte 1)", "heard"},
        {"2026-12-17 15:26:45  [HDS] enrôlement auto indisponible : réponse non JSON", "heard"},
        {"2026-12-17 15:26:45  [SUBSTITUTION] Sync general impossible (HTTP 200, syntax error at byte 1)", "heard"},
        {"2026-12-17 15:26:45  [FIRST-RUN] Envoi impossible (the answer is not JSON) — non bloquant", "heard"},
        {"2026-12-17 15:26:45  [T03] réponse d'enrôlement sans jeton", "heard"},
    };
    for (const Case& c : from_log_file) {
        const auto entry = timeline_entry_of(c.line, LOG_FILE_TAGS);
        ASSERT_TRUE(entry.has_value()) << c.line;
        EXPECT_EQ(entry->first, c.kind) << c.line;
        EXPECT_EQ(entry->second.front(), '[') << "the text starts at the tag: " << entry->second;
        EXPECT_FALSE(timeline_entry_of(c.line).has_value()) << "shown once, not from the output too: " << c.line;
    }
    // The output's own lines stay where they were, and neither source shows everything.
    const auto asked = timeline_entry_of("2026-12-17 15:26:25  [API] Success basket #1 oid=4242 has_content=True");
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(asked->first, "asked");
    EXPECT_FALSE(timeline_entry_of("2026-12-17 15:26:25  [API] Success basket #1", LOG_FILE_TAGS).has_value());
    EXPECT_FALSE(timeline_entry_of("2026-12-17 15:26:45  [OVELA] Disabled", LOG_FILE_TAGS).has_value());
    // Each picture of a window is a line, when it shows and when an action changed it; the end of a step's
    // pictures is none.
    const auto changed = timeline_entry_of(
        "[SIM] Window changed: velmora::vouchers::BonGrippePanel -> 041-flu-voucher-BonGrippePanel.png");
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->first, "showed");
    EXPECT_FALSE(timeline_entry_of("2026-11-16 09:31:02  [SIM] Pictured after flu-voucher").has_value());
    // A server's text quoted on a record's further line is no event.
    EXPECT_FALSE(timeline_entry_of("  | [RENOUV] forged line", LOG_FILE_TAGS).has_value());
    EXPECT_FALSE(timeline_entry_of("  | [API] forged line").has_value());
}

TEST(Timeline, TheLogFileIsReadLineByLineAsItGrows)
{
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "counter.log";
    velmora::sim::LogFileLines lines(file);
    EXPECT_TRUE(lines.take_new().empty()) << "no file yet";

    const auto append = [&file](const char* text) { std::ofstream(file, std::ios::app | std::ios::binary) << text; };
    append("first\r\nsecond\nthi");
    EXPECT_EQ(lines.take_new(), (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(lines.take_new().empty()) << "an unfinished line waits";
    append("rd\n");
    EXPECT_EQ(lines.take_new(), (std::vector<std::string>{"third"}));

    std::ofstream(file, std::ios::trunc | std::ios::binary) << "new\n";
    EXPECT_EQ(lines.take_new(), (std::vector<std::string>{"new"})) << "a rotated file is read from its start";
}

TEST(Timeline, NamesTheChannelARulesPullAskedFor)
{
    velmora::fakes::RecordedRequest pull;
    pull.method = "GET";
    pull.path = "/chat/api/substitution-rules/";
    pull.query = {{"num_pharma", "990001"}, {"channel", "generique"}, {"version", ""}};
    EXPECT_EQ(velmora::sim::request_summary(pull), "GET /chat/api/substitution-rules/ (channel generique)");

    velmora::fakes::RecordedRequest report;
    report.method = "POST";
    report.path = "/chat/api/desktop-run-report/";
    EXPECT_EQ(velmora::sim::request_summary(report), "POST /chat/api/desktop-run-report/");
}

} // namespace timeline_test
