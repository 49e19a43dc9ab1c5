// The identity check finds the simulated patient's name, first name or birth date wherever a run left them.
#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sim/identity_sentinel.h"

namespace identity_sentinel_test {

using velmora::sim::identity_leaks;
using velmora::sim::SentinelInputs;

const velmora::sim::SimPatient PATIENT{.nom = "QUENTAVIRE", .prenom = "ISOLDINE", .dob = "23/09/1961"};

velmora::fakes::RecordedRequest request(std::string target, std::string body, velmora::fakes::NameValues headers = {})
{
    velmora::fakes::RecordedRequest recorded;
    recorded.method = "POST";
    recorded.path = target.substr(0, target.find('?'));
    recorded.target = std::move(target);
    recorded.body = std::move(body);
    recorded.headers = std::move(headers);
    return recorded;
}

TEST(IdentitySentinel, FindsEachMarkInEachKindOfPlace)
{
    struct Case {
        const char* name;
        velmora::fakes::RecordedRequest request;
        const char* mark;
    };
    const Case cases[] = {
        {"name in a body, another case", request("/chat/api/eligibility-stats/", R"({"n": "Quentavire"})"), "quentavire"},
        {"first name in a URL", request("/chat/api/x/?q=isoldine", ""), "isoldine"},
        {"birth date as written", request("/a/", "dob=23/09/1961"), "23/09/1961"},
        {"birth date in ISO form", request("/a/", R"({"d": "1961-09-23"})"), "1961-09-23"},
        {"birth date packed", request("/a/", "19610923"), "19610923"},
        {"name in a header", request("/a/", "", {{"X-Patient", "QUENTAVIRE"}}), "quentavire"},
    };
    for (const Case& c : cases) {
        const auto leaks = identity_leaks(PATIENT, SentinelInputs{.requests = {{"main server", c.request}}});
        ASSERT_EQ(leaks.size(), 1U) << c.name;
        EXPECT_NE(leaks[0].find(c.mark), std::string::npos) << c.name << ": " << leaks[0];
        EXPECT_NE(leaks[0].find("main server POST /"), std::string::npos) << leaks[0];
    }
}

TEST(IdentitySentinel, LooksIntoEveryFileOfTheFoldersAndTheOutputButNotElsewhere)
{
    QTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());
    std::filesystem::create_directories(root / "config");
    std::ofstream(root / "config" / "queue.jsonl") << R"({"prenom": "Isoldine"})";
    std::ofstream(root / "clean.log") << "[PATIENT] New patient detected\n";

    const auto leaks = identity_leaks(
        PATIENT, SentinelInputs{.folders = {root},
                                .texts = {{"the counter's output", "[PATIENT] 2 eligibilities"}},
                                .requests = {{"main server", request("/chat/api/log-startup/", R"({"a": 1})")}}});
    ASSERT_EQ(leaks.size(), 1U);
    EXPECT_NE(leaks[0].find("queue.jsonl"), std::string::npos) << leaks[0];

    EXPECT_EQ(identity_leaks(PATIENT, SentinelInputs{.texts = {{"output", "Isoldine est là"}}}).size(), 1U);
}

} // namespace identity_sentinel_test
