// The timeline shows the eligibility server's search, what the counter made of each server's answer, and which
// channel each rules pull asked for.
#include <gtest/gtest.h>

#include "sim/timeline.h"

namespace timeline_test {

using velmora::sim::timeline_entry_of;

TEST(Timeline, ShowsTheSearchAndTheOutcomeOfEachServerQuestion)
{
    struct Case {
        const char* line;
        const char* kind;
    };
    const Case cases[] = {
        {"2026-12-17 15:26:13  [DISCOVERY] Écoute broadcast UDP port 33008 pendant 6s…", "searched"},
        {"2026-12-17 15:26:20  [DISCOVERY] Serveur éligibilités enregistré : 127.0.0.1:48823", "searched"},
        {"2026-12-17 15:26:52  [ELIGIBILITY] Request error: body of 45 bytes is not JSON", "heard"},
        {"2026-12-17 15:26:45  [STARTUP] API unreachable: answer is not JSON (syntax error at byte 1)", "heard"},
        {"2026-12-17 15:26:45  [HDS] enrôlement auto indisponible : réponse non JSON", "heard"},
        {"2026-12-17 15:26:45  [SUBSTITUTION] Sync general impossible (HTTP 200, syntax error at byte 1)", "heard"},
        {"2026-12-17 15:26:45  [FIRST-RUN] Envoi impossible (the answer is not JSON) — non bloquant", "heard"},
        {"2026-12-17 15:26:25  [API] Success basket #1 oid=4242 has_content=True", "asked"},
        {"2026-12-17 15:26:14  [SIM] Window shown: velmora::ui::NotificationWidget -> 004.png", "showed"},
    };
    for (const Case& c : cases) {
        const auto entry = timeline_entry_of(c.line);
        ASSERT_TRUE(entry.has_value()) << c.line;
        EXPECT_EQ(entry->first, c.kind) << c.line;
        EXPECT_EQ(entry->second.front(), '[') << "the text starts at the tag: " << entry->second;
    }
    EXPECT_FALSE(timeline_entry_of("2026-12-17 15:26:45  [OVELA] Disabled (ovela_enabled=False)").has_value());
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
