#include "counter/panel/billing_window_watch.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace billing_window_watch_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Counters = std::map<std::string, long long>;

constexpr platform::WindowHandle H = 4242;
constexpr platform::WindowHandle H2 = 5151;
const std::string TITRE_A = "RarAzuvuv - Facturation";     // 23 characters
const std::string TITRE_B = "RarAzuvuv - Facturation é";   // 25 characters, 26 bytes
// sha256("sel-fixe" + title), first 8 digits, computed with sha256sum.
const std::string SIG_A = "6eaf4b2d";
const std::string SIG_B = "3e04bb8d";

class FacturationWatcherTest : public ::testing::Test {
protected:
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(1'800'000'000.0, 0.0);
    FacturationWatcher watcher{{.salt = "sel-fixe", .clock = clock}};
};

TEST_F(FacturationWatcherTest, SignatureIsTheSaltedDigestAndNeverTheTitle)
{
    EXPECT_EQ(watcher.title_signature(TITRE_A), SIG_A);
    EXPECT_EQ(watcher.title_signature(TITRE_B), SIG_B);
    EXPECT_EQ(watcher.title_signature(std::nullopt), std::nullopt);

    const FacturationWatcher same_salt{{.salt = "sel-fixe", .clock = clock}};
    EXPECT_EQ(same_salt.title_signature(TITRE_A), SIG_A);
    const FacturationWatcher random_1{{.clock = clock}};
    const FacturationWatcher random_2{{.clock = clock}};
    EXPECT_NE(random_1.title_signature(TITRE_A), random_2.title_signature(TITRE_A));
    EXPECT_NE(random_1.title_signature(TITRE_A), SIG_A);
}

TEST_F(FacturationWatcherTest, WindowOpeningRetitlingClosingAndReplacement)
{
    EXPECT_THAT(watcher.observe(std::nullopt, std::nullopt, std::nullopt), IsEmpty());

    EXPECT_THAT(watcher.observe(H, TITRE_A, std::nullopt),
                ElementsAre("fenêtre facturation None → 4242 (titre " + SIG_A + ", 23 car.)"));
    EXPECT_THAT(watcher.observe(H, TITRE_A, std::nullopt), IsEmpty());

    EXPECT_THAT(watcher.observe(H, TITRE_B, std::nullopt),
                ElementsAre("titre de la fenêtre 4242 changé : " + SIG_A + " → " + SIG_B + " (25 car.)"));
    EXPECT_THAT(watcher.observe(H, TITRE_B, std::nullopt), IsEmpty());

    EXPECT_THAT(watcher.observe(std::nullopt, TITRE_B, std::nullopt),
                ElementsAre("fenêtre facturation 4242 → None (titre None, 0 car.)"));
    EXPECT_THAT(watcher.observe(H, TITRE_B, std::nullopt),  // same handle after a closing: an opening
                ElementsAre("fenêtre facturation None → 4242 (titre " + SIG_B + ", 25 car.)"));
    // A new handle with a new title: one line, no separate title change.
    EXPECT_THAT(watcher.observe(H2, TITRE_A, std::nullopt),
                ElementsAre("fenêtre facturation 4242 → 5151 (titre " + SIG_A + ", 23 car.)"));

    EXPECT_EQ(watcher.counters(),
              (Counters{{"fenetre_ouverte", 2}, {"fenetre_fermee", 1}, {"hwnd_change", 1}, {"titre_change", 1}}));
}

TEST_F(FacturationWatcherTest, PatientChangesAreSetAgainstWindowAndTitle)
{
    EXPECT_THAT(watcher.observe(H, TITRE_A, "cle-a"), ElementsAre(::testing::StartsWith("fenêtre facturation")));
    EXPECT_THAT(watcher.observe(H, TITRE_B, "cle-b"),
                ElementsAre("titre de la fenêtre 4242 changé : " + SIG_A + " → " + SIG_B + " (25 car.)",
                            "patient changé — fenêtre identique, titre DIFFÉRENT"));
    EXPECT_THAT(watcher.observe(H2, TITRE_B, "cle-a"),
                ElementsAre(::testing::StartsWith("fenêtre facturation 4242 → 5151"),
                            "patient changé — fenêtre DIFFÉRENTE, titre identique"));

    EXPECT_THAT(watcher.observe(H2, TITRE_B, "cle-a"), IsEmpty());
    EXPECT_THAT(watcher.observe(std::nullopt, std::nullopt, "cle-a"), ElementsAre(::testing::StartsWith("fenêtre")));
    EXPECT_THAT(watcher.observe(H, TITRE_A, "cle-a"),  // the last identity survived the closing
                ElementsAre(::testing::StartsWith("fenêtre"), "même patient relu dans une AUTRE fenêtre",
                            "même patient relu sous un AUTRE titre"));
    // No key (a name or first name missing): nothing about the patient, the last identity stays.
    EXPECT_THAT(watcher.observe(H, TITRE_A, ""), IsEmpty());
    EXPECT_THAT(watcher.observe(H, TITRE_A, std::nullopt), IsEmpty());

    const Counters counters = watcher.counters();
    EXPECT_EQ(counters.at("patient_change"), 2);
    EXPECT_EQ(counters.at("patient_change_meme_hwnd"), 1);
    EXPECT_EQ(counters.at("patient_change_autre_hwnd"), 1);
    EXPECT_EQ(counters.at("patient_change_meme_titre"), 1);
    EXPECT_EQ(counters.at("patient_change_autre_titre"), 1);
    EXPECT_EQ(counters.at("meme_patient_relu"), 2);
    EXPECT_EQ(counters.at("meme_patient_autre_hwnd"), 1);
    EXPECT_EQ(counters.at("meme_patient_autre_titre"), 1);
}

TEST_F(FacturationWatcherTest, WithoutTitlesOnlyHandlesAndPatientsCount)
{
    watcher.observe(H, std::nullopt, "cle-a");
    EXPECT_THAT(watcher.observe(H, std::nullopt, "cle-b"),
                ElementsAre("patient changé — fenêtre identique, titre identique"));
    EXPECT_EQ(watcher.counters().count("titre_change"), 0U);
}

TEST_F(FacturationWatcherTest, SummaryEveryHalfHourOfObservationsWithAllCounters)
{
    std::vector<std::string> summaries;
    for (int n = 1; n <= 1200; ++n) {
        clock->advance(3.0);
        for (const std::string& line : watcher.observe(H, TITRE_A, "cle-a")) {
            if (line.starts_with("bilan")) {
                summaries.push_back(std::to_string(n) + " " + line);
            }
        }
    }
    EXPECT_THAT(summaries, ElementsAre(R"(600 bilan : {"fenetre_ouverte": 1, "meme_patient_relu": 599})",
                                       R"(1200 bilan : {"fenetre_ouverte": 1, "meme_patient_relu": 1199})"));
}

// A window system that answers one title per handle, or a failed read.
class TitleWindows final : public platform::WindowSystem {
public:
    explicit TitleWindows(std::map<platform::WindowHandle, platform::WindowText> titles) : titles_(std::move(titles)) {}

    std::vector<platform::TopLevelWindow> top_level_windows() const override { return {}; }
    std::vector<platform::ChildWindow> descendants(platform::WindowHandle) const override { return {}; }
    platform::WindowText text(platform::WindowHandle handle, std::chrono::milliseconds) const override
    {
        const auto found = titles_.find(handle);
        return found == titles_.end() ? platform::WindowText::gone() : found->second;
    }
    bool exists(platform::WindowHandle handle) const override { return titles_.contains(handle); }
    std::optional<std::chrono::duration<double>> ping(platform::WindowHandle, std::chrono::milliseconds) const override
    {
        return std::nullopt;
    }

private:
    std::map<platform::WindowHandle, platform::WindowText> titles_;
};

class FactWatchTest : public FacturationWatcherTest {
protected:
    velmora::testing::LogCapture capture{APP_LOGGER_NAME};
    std::vector<std::pair<std::string, std::string>> keyed{};
    FactWatchFacilities facilities{
        .windows = std::make_shared<TitleWindows>(std::map<platform::WindowHandle, platform::WindowText>{
            {H, platform::WindowText::ok(TITRE_A)}, {H2, platform::WindowText::unreadable()}}),
        .passage_key =
            [this](const std::string& nom, const std::string& prenom) -> std::optional<std::string> {
            keyed.emplace_back(nom, prenom);
            return "cle-" + std::to_string(keyed.size());
        },
    };
};

TEST_F(FactWatchTest, LogsEachLineWithoutTitleOrName)
{
    fact_watch(watcher, facilities, std::nullopt);
    fact_watch(watcher, facilities, H, "DURAND", "Léa");
    fact_watch(watcher, facilities, H, "MARTIN", "Paul");
    fact_watch(watcher, facilities, H, "MARTIN", std::nullopt);  // no key asked

    EXPECT_THAT(capture.messages(spdlog::level::info),
                ElementsAre("[FACT-WATCH] fenêtre facturation None → 4242 (titre " + SIG_A + ", 23 car.)",
                            "[FACT-WATCH] patient changé — fenêtre identique, titre identique"));
    EXPECT_EQ(keyed, (std::vector<std::pair<std::string, std::string>>{{"DURAND", "Léa"}, {"MARTIN", "Paul"}}));
    for (const auto& line : capture.lines()) {
        for (const char* secret : {"Facturation", "DURAND", "Léa", "MARTIN", "cle-"}) {
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
        }
    }
}

TEST_F(FactWatchTest, FailuresEndTheStepInOneDebugLineWithNothingObserved)
{
    fact_watch(watcher, facilities, H2, "DURAND", "Léa");  // title unreadable
    facilities.passage_key = [](const std::string&, const std::string&) -> std::optional<std::string> {
        throw std::runtime_error("sel absent");
    };
    fact_watch(watcher, facilities, H, "DURAND", "Léa");

    EXPECT_THAT(capture.messages(spdlog::level::info), IsEmpty());
    EXPECT_THAT(capture.messages(spdlog::level::debug),
                ElementsAre(::testing::StartsWith("[FACT-WATCH] observation impossible : "),
                            "[FACT-WATCH] observation impossible : sel absent"));
    EXPECT_THAT(watcher.counters(), IsEmpty());
}

TEST_F(FactWatchTest, WithoutWindowFunctionsTitlesAreNone)
{
    fact_watch(watcher, {.passage_key = facilities.passage_key}, H, "DURAND", "Léa");
    EXPECT_THAT(capture.messages(spdlog::level::info),
                ElementsAre("[FACT-WATCH] fenêtre facturation None → 4242 (titre None, 0 car.)"));
}

} // namespace
} // namespace velmora::counter
