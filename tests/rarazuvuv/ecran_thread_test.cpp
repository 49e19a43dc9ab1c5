#include "rarazuvuv/ecran_thread.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include "core/threads.h"

namespace velmora::rarazuvuv {
namespace ecran_thread_test {

using Mesures = std::vector<std::pair<std::string, std::int64_t>>;

// ---------------------------------------------------------------------------------------------------------------
// Bucket labels and the local kill switch.

TEST(EcranThreadBucketTest, BoundsFallInTheUpperBucket)
{
    struct Case {
        std::string (*tranche)(double);
        double secondes;
        std::string label;
    };
    const Case cases[] = {
        {tranche_delai, 1.999, "moins_2s"},   {tranche_delai, 2.0, "2_5s"},
        {tranche_delai, 5.0, "5_15s"},        {tranche_delai, 15.0, "15_60s"},
        {tranche_delai, 60.0, "plus_60s"},    {tranche_releve, 0.0049, "moins_5ms"},
        {tranche_releve, 0.005, "5_20ms"},    {tranche_releve, 0.02, "20_50ms"},
        {tranche_releve, 0.05, "50_150ms"},   {tranche_releve, 0.15, "plus_150ms"},
        {tranche_ping, 0.0, "moins_1ms"},     {tranche_ping, 0.001, "1_5ms"},
        {tranche_ping, 0.005, "5_20ms"},      {tranche_ping, 0.02, "20_100ms"},
        {tranche_ping, 0.0999, "20_100ms"},   {tranche_ping, 0.1, "plus_100ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondes);
        EXPECT_EQ(c.tranche(c.secondes), c.label);
    }
}

TEST(EcranThreadEnvTest, KillSwitchRefusesOnlyTheNoWords)
{
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {" OFF ", false}, {"No", false}, {"0", false},      {"non", false}, {"FALSE", false},
        {std::nullopt, true}, {"", true}, {"oui", true},    {"1", true},    {"nope", true},
    };
    for (const auto& [value, allowed] : cases) {
        SCOPED_TRACE(value.value_or("<unset>"));
        Environnement env = {{"PATH", "/bin"}};
        if (value) {
            env[std::string(ENV_KILL)] = *value;
        }
        EXPECT_EQ(env_autorise(env), allowed);
    }

    const QByteArray previous = qgetenv("VELMORA_LECTURE_ECRAN");
    const bool had = qEnvironmentVariableIsSet("VELMORA_LECTURE_ECRAN");
    qputenv("VELMORA_LECTURE_ECRAN", "  off");
    EXPECT_FALSE(env_autorise());
    qunsetenv("VELMORA_LECTURE_ECRAN");
    EXPECT_TRUE(env_autorise());
    if (had) {
        qputenv("VELMORA_LECTURE_ECRAN", previous);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The loop, on a manual clock, with a scripted reader and a tracker that records what it is told.

// What the scripted reader answers; the test keeps it and changes it between steps.
struct ReaderScript {
    ScreenRead lecture = ScreenFields{};
    int refus = 0;
    bool incomplet = false;
    double duree = 0.01;
    double cout = 0.0;     // wall seconds a read takes on the manual clock
    double cout_cpu = 0.0; // CPU seconds it takes
    bool casse = false;    // the read throws
    Pouls pouls{Pouls::Statut::SansFenetre, std::nullopt};
    double cout_ping = 0.0;

    int releves = 0;
    int pings = 0;
    double cpu = 0.0;
};

class ScriptedReader final : public LecteurEcran {
public:
    ScriptedReader(std::shared_ptr<ReaderScript> script, std::shared_ptr<core::ManualClock> clock)
        : script_(std::move(script)), clock_(std::move(clock))
    {
    }
    ScreenRead relever() override
    {
        ++script_->releves;
        if (script_->casse) {
            throw std::runtime_error("window access failed");
        }
        clock_->advance(script_->cout);
        script_->cpu += script_->cout_cpu;
        return script_->lecture;
    }
    int refus() const override { return script_->refus; }
    bool incomplet() const override { return script_->incomplet; }
    double duree() const override { return script_->duree; }
    Pouls pinger(int timeout_ms) override
    {
        EXPECT_EQ(timeout_ms, 1000);
        ++script_->pings;
        clock_->advance(script_->cout_ping);
        return script_->pouls;
    }

private:
    std::shared_ptr<ReaderScript> script_;
    std::shared_ptr<core::ManualClock> clock_;
};

struct FakeTracker {
    void appliquer(const ScreenRead& read)
    {
        const std::lock_guard lock(mutex);
        reads.push_back(read);
        thread_name = core::current_thread_name();
        applied.set();
    }
    bool au_repos() const { return repos; }
    void suspendre()
    {
        ++suspensions;
        pause = true;
    }
    void reprendre()
    {
        ++reprises;
        pause = false;
    }
    bool en_pause() const { return pause; }

    std::size_t read_count()
    {
        const std::lock_guard lock(mutex);
        return reads.size();
    }

    bool repos = true;
    bool pause = false;
    int suspensions = 0;
    int reprises = 0;
    std::mutex mutex;
    std::vector<ScreenRead> reads;
    std::string thread_name;
    core::Event applied;
};

// Counters and journal lines, from whichever thread.
struct Recorder {
    void count(const std::string& name, std::int64_t n)
    {
        const std::lock_guard lock(mutex);
        counts.emplace_back(name, n);
    }
    void say(const std::string& text)
    {
        const std::lock_guard lock(mutex);
        lines.push_back(text);
    }
    Mesures counts_copy()
    {
        const std::lock_guard lock(mutex);
        return counts;
    }

    std::mutex mutex;
    Mesures counts;
    std::vector<std::string> lines;
};

class EcranThreadTest : public ::testing::Test {
protected:
    LectureEcranOptions options()
    {
        return {.suivi = feed_of(tracker),
                .lecteur = std::make_unique<ScriptedReader>(script, clock),
                .actif = [this] { return actif; },
                .compteur = [this](const std::string& name, std::int64_t n) { recorder.count(name, n); },
                .journal = [this](const std::string& text) { recorder.say(text); },
                .clock = clock,
                .cpu = [this] { return script->cpu; }};
    }

    std::unique_ptr<LectureEcran> loop(LectureEcranOptions opts) { return std::make_unique<LectureEcran>(std::move(opts)); }
    std::unique_ptr<LectureEcran> loop() { return loop(options()); }

    // One step at monotonic time t.
    bool step(LectureEcran& lecture, double t)
    {
        clock->set_monotonic(t);
        return lecture.pas(t);
    }

    // The accumulated measure of that name; 0 when absent.
    static std::int64_t measure(const LectureEcran& lecture, const std::string& name)
    {
        for (const auto& [n, v] : lecture.mesures()) {
            if (n == name) {
                return v;
            }
        }
        return 0;
    }

    bool has_measure_starting(const LectureEcran& lecture, const std::string& prefix) const
    {
        for (const auto& [n, v] : lecture.mesures()) {
            if (n.starts_with(prefix)) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(0.0, 0.0);
    std::shared_ptr<ReaderScript> script = std::make_shared<ReaderScript>();
    std::shared_ptr<FakeTracker> tracker = std::make_shared<FakeTracker>();
    Recorder recorder;
    bool actif = true;
};

TEST_F(EcranThreadTest, ConstructionNeedsEveryMemberOfTheTrackerFeed)
{
    auto opts = options();
    opts.suivi.en_pause = {};
    EXPECT_THROW(loop(std::move(opts)), std::invalid_argument);
}

TEST_F(EcranThreadTest, TimedReadIsAppliedAndMeasured)
{
    script->lecture = ScreenFields{{TOTAL, "3,00"}, {NOM, "DUPONT"}};
    script->cout = 0.015625;       // 15625 us
    script->cout_cpu = 0.00390625; // 3906.25 us, truncated
    auto lecture = loop();
    step(*lecture, 0.0);

    ASSERT_EQ(tracker->reads.size(), 1U);
    EXPECT_EQ(tracker->reads[0], script->lecture);
    EXPECT_EQ(measure(*lecture, "ecran_releves"), 1);
    EXPECT_EQ(measure(*lecture, "ecran_releve_us"), 15625);
    EXPECT_EQ(measure(*lecture, "ecran_releve_cpu_us"), 3906);
    EXPECT_EQ(measure(*lecture, "ecran_releve_duree_5_20ms"), 1);
    EXPECT_EQ(measure(*lecture, "ecran_releves_sans_wp"), 0);
    // Counted at once: the ids seen for the first time, and one journal line naming ids, never texts.
    EXPECT_EQ(recorder.counts, (Mesures{{"ecran_champ_vu_11542", 1}, {"ecran_champ_vu_11589", 1}}));
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"champs RarAzuvuv lus : [11542, 11589]"});

    // A later read bringing a new id counts it but writes no line.
    script->lecture = ScreenFields{{EAN, "3400930000000"}, {NOM, "DUPONT"}};
    step(*lecture, 1.5);
    EXPECT_EQ(recorder.counts.back(), (std::pair<std::string, std::int64_t>{"ecran_champ_vu_10651", 1}));
    EXPECT_EQ(recorder.lines.size(), 1U);
    EXPECT_EQ(lecture->champs_vus(), (std::set<int>{EAN, NOM, TOTAL}));
    EXPECT_EQ(measure(*lecture, "ecran_releves"), 2);
}

TEST_F(EcranThreadTest, ExceptionalReadsAreCountedAtOnceAndIncompleteOnesWithheld)
{
    script->lecture = ScreenFields{{NOM, "DUPONT"}};
    script->refus = 2;
    script->duree = 0.35;
    script->incomplet = true;
    auto lecture = loop();
    step(*lecture, 0.0);
    EXPECT_EQ(recorder.counts,
              (Mesures{{"ecran_releve_refus", 1}, {"ecran_releve_lent", 1}, {"ecran_releve_incomplet", 1}}));
    EXPECT_TRUE(tracker->reads.empty());
    EXPECT_EQ(measure(*lecture, "ecran_releves"), 0);
    EXPECT_TRUE(lecture->champs_vus().empty());

    // Refused and slow but complete: counted, and applied.
    recorder.counts.clear();
    script->incomplet = false;
    script->duree = 0.3; // not above LENT_S
    step(*lecture, 1.5);
    EXPECT_EQ(recorder.counts.front(), (std::pair<std::string, std::int64_t>{"ecran_releve_refus", 1}));
    EXPECT_EQ(tracker->reads.size(), 1U);
    EXPECT_EQ(measure(*lecture, "ecran_releves"), 1);
}

TEST_F(EcranThreadTest, AbsentRarAzuvuvIsStillAppliedAndPingsNothing)
{
    script->lecture = std::nullopt;
    auto lecture = loop();
    for (const double t : {0.0, 1.5, 3.0, 4.5, 6.0}) {
        step(*lecture, t);
    }
    EXPECT_EQ(tracker->reads, std::vector<ScreenRead>(5, std::nullopt));
    EXPECT_EQ(measure(*lecture, "ecran_releves"), 5);
    EXPECT_EQ(measure(*lecture, "ecran_releves_sans_wp"), 5);
    EXPECT_EQ(script->pings, 2); // at 0 and 5 s: asked, but no window means nothing counted
    EXPECT_FALSE(has_measure_starting(*lecture, "ecran_ping_"));
}

TEST_F(EcranThreadTest, PulseEveryFiveSecondsLabelledByWhatTheScreenShows)
{
    script->pouls = {Pouls::Statut::Ok, 0.001953125}; // 1953 us
    auto lecture = loop();
    step(*lecture, 0.0); // the first cycle takes a pulse
    EXPECT_EQ(measure(*lecture, "ecran_ping_lecture_n"), 1);
    EXPECT_EQ(measure(*lecture, "ecran_ping_lecture_us"), 1953);
    EXPECT_EQ(measure(*lecture, "ecran_ping_lecture_1_5ms"), 1);

    step(*lecture, 4.9);
    EXPECT_EQ(script->pings, 1);

    tracker->repos = false;
    script->pouls = {Pouls::Statut::Perdu, std::nullopt};
    step(*lecture, 5.0);
    EXPECT_EQ(measure(*lecture, "ecran_ping_vente_n"), 1);
    EXPECT_EQ(measure(*lecture, "ecran_ping_vente_perdu"), 1);
    EXPECT_EQ(measure(*lecture, "ecran_ping_vente_us"), 0);
    EXPECT_EQ(lecture->prochain_ping(), 10.0);
}

struct WaitCase {
    const char* name;
    bool repos;
    double cout;
    double attente;
};

TEST_F(EcranThreadTest, CycleWaitsTheIntervalLessTheStepsOwnCost)
{
    const WaitCase cases[] = {
        {"at rest", true, 0.375, 1.125},
        {"sale on screen", false, 0.375, 0.325},
        {"free step", false, 0.0, 0.7},
        {"overrun", false, 0.9, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tracker->repos = c.repos;
        script->cout = c.cout;
        auto lecture = loop();
        EXPECT_DOUBLE_EQ(lecture->cycle(), c.attente);
    }
    // The pulse belongs to the step: its cost counts too.
    script->cout = 0.25;
    script->cout_ping = 0.25;
    tracker->repos = true;
    EXPECT_DOUBLE_EQ(loop()->cycle(), 1.0);
}

TEST_F(EcranThreadTest, FailedStepCountsAnErrorAndWaitsFiveSeconds)
{
    auto lecture = loop();
    step(*lecture, 0.0);
    const auto accumulated = lecture->mesures();
    script->casse = true;
    clock->set_monotonic(100.0); // a pouring would be due: the failed step does not reach it
    EXPECT_DOUBLE_EQ(lecture->cycle(), 5.0);
    EXPECT_DOUBLE_EQ(lecture->cycle(), 5.0);
    EXPECT_EQ(recorder.counts, (Mesures{{"ecran_releve_erreur", 1}, {"ecran_releve_erreur", 1}}));
    EXPECT_EQ(lecture->mesures(), accumulated); // kept for a later pouring
}

TEST_F(EcranThreadTest, MeasuringPauseStartsAtRestAndPulsesEveryTwoSeconds)
{
    script->pouls = {Pouls::Statut::Ok, 0.01};
    auto lecture = loop();
    step(*lecture, 0.0);

    tracker->repos = false; // due at 600 s, but a sale is on screen
    EXPECT_FALSE(step(*lecture, 600.0));
    EXPECT_EQ(tracker->suspensions, 0);

    tracker->repos = true;
    const int reads_before = script->releves;
    EXPECT_TRUE(step(*lecture, 601.0));
    EXPECT_EQ(tracker->suspensions, 1);
    EXPECT_EQ(script->releves, reads_before); // no read during a pause
    EXPECT_EQ(lecture->fin_pause(), 631.0);
    EXPECT_EQ(measure(*lecture, "ecran_pause_mesure"), 1);
    EXPECT_DOUBLE_EQ(lecture->cycle(), 1.0); // waits for the first pulse, 1 s after the start

    EXPECT_TRUE(step(*lecture, 601.5));
    EXPECT_EQ(measure(*lecture, "ecran_ping_pause_n"), 0);
    EXPECT_TRUE(step(*lecture, 602.0));
    EXPECT_EQ(measure(*lecture, "ecran_ping_pause_n"), 1);
    EXPECT_EQ(measure(*lecture, "ecran_ping_pause_5_20ms"), 1);
    for (double t = 604.0; t < 631.0; t += 2.0) {
        EXPECT_TRUE(step(*lecture, t));
    }
    EXPECT_EQ(measure(*lecture, "ecran_ping_pause_n"), 15);
    EXPECT_EQ(script->releves, reads_before);

    // The first cycle at or after the end reads at once; its pulse is a reading-phase pulse.
    EXPECT_FALSE(step(*lecture, 632.0));
    EXPECT_EQ(tracker->reprises, 1);
    EXPECT_EQ(script->releves, reads_before + 1);
    EXPECT_EQ(lecture->fin_pause(), std::nullopt);
    EXPECT_EQ(lecture->prochaine_pause(), 1232.0);

    EXPECT_FALSE(step(*lecture, 1231.9));
    EXPECT_TRUE(step(*lecture, 1232.0));
    EXPECT_EQ(tracker->suspensions, 2);
}

TEST_F(EcranThreadTest, PauseWaitIsCappedAtTwoSecondsAndFloored)
{
    auto lecture = loop();
    clock->set_monotonic(600.0);
    EXPECT_DOUBLE_EQ(lecture->cycle(), 1.0); // pause started: first pulse 1 s later
    clock->set_monotonic(601.0);
    script->cout_ping = 0.5;
    EXPECT_DOUBLE_EQ(lecture->cycle(), 1.5); // next pulse at 603, the pulse took 0.5 s
    clock->set_monotonic(602.99);
    EXPECT_DOUBLE_EQ(lecture->cycle(), 0.05);
}

TEST_F(EcranThreadTest, ZeroPausePeriodNeverPauses)
{
    auto opts = options();
    opts.pause_toutes_s = 0.0;
    auto lecture = loop(std::move(opts));
    for (const double t : {0.0, 600.0, 1200.0, 5000.0}) {
        EXPECT_FALSE(step(*lecture, t));
    }
    EXPECT_EQ(tracker->suspensions, 0);
    EXPECT_EQ(script->releves, 4);
}

TEST_F(EcranThreadTest, SwitchedOffLoopReadsNothingAndAbandonsThePause)
{
    script->pouls = {Pouls::Statut::Ok, 0.01};
    auto lecture = loop();
    step(*lecture, 10.0);
    EXPECT_TRUE(recorder.counts.empty()); // a minute has not passed

    // Switched off: the measures are poured at every cycle; nothing is read, pinged or suspended.
    actif = false;
    const int reads = script->releves;
    const int pings = script->pings;
    clock->set_monotonic(20.0);
    EXPECT_DOUBLE_EQ(lecture->cycle(), 5.0);
    EXPECT_EQ(recorder.counts.front(), (std::pair<std::string, std::int64_t>{"ecran_releves", 1}));
    EXPECT_TRUE(lecture->mesures().empty());
    clock->set_monotonic(700.0); // a pause and a pulse are due
    EXPECT_DOUBLE_EQ(lecture->cycle(), 5.0);
    EXPECT_EQ(script->releves, reads);
    EXPECT_EQ(script->pings, pings);
    EXPECT_EQ(tracker->suspensions, 0);
    EXPECT_EQ(tracker->reprises, 0);

    actif = true;
    EXPECT_DOUBLE_EQ(lecture->cycle(), 1.0); // the due pause starts at once
    ASSERT_EQ(tracker->suspensions, 1);

    // Off during the pause: the tracker is resumed and the pause forgotten.
    actif = false;
    clock->set_monotonic(705.0);
    EXPECT_DOUBLE_EQ(lecture->cycle(), 5.0);
    EXPECT_EQ(tracker->reprises, 1);
    EXPECT_FALSE(tracker->pause);
    EXPECT_EQ(lecture->fin_pause(), std::nullopt);
    clock->set_monotonic(710.0);
    lecture->cycle();
    EXPECT_EQ(tracker->reprises, 1); // no longer suspended: nothing to resume

    // Back on at rest with the pause still due (the abandoned pause did not reschedule it).
    actif = true;
    EXPECT_DOUBLE_EQ(lecture->cycle(), 1.0);
    EXPECT_EQ(tracker->suspensions, 2);
}

TEST_F(EcranThreadTest, PouringKeepsOrderSkipsZerosAndSurvivesAFailingCounter)
{
    script->pouls = {Pouls::Statut::Ok, 0.0}; // a pulse under a microsecond: its "_us" stays at zero
    auto opts = options();
    opts.compteur = [this](const std::string& name, std::int64_t n) {
        if (name == "ecran_releve_us") {
            throw std::runtime_error("telemetry down");
        }
        recorder.count(name, n);
    };
    script->cout = 0.015625;
    auto lecture = loop(std::move(opts));
    step(*lecture, 0.0);
    step(*lecture, 59.9); // no pouring before a minute
    EXPECT_TRUE(recorder.counts.empty());

    step(*lecture, 60.0);
    const Mesures expected = {{"ecran_releves", 3},
                              {"ecran_releve_duree_5_20ms", 3},
                              {"ecran_ping_lecture_n", 2},
                              {"ecran_ping_lecture_moins_1ms", 2}};
    EXPECT_EQ(recorder.counts, expected);
    EXPECT_TRUE(lecture->mesures().empty());

    // The failed count is not retried; the next minute pours only what came since.
    recorder.counts.clear();
    step(*lecture, 61.0);
    step(*lecture, 120.0);
    EXPECT_EQ(recorder.counts, (Mesures{{"ecran_releves", 2},
                                        {"ecran_releve_duree_5_20ms", 2},
                                        {"ecran_ping_lecture_n", 1},
                                        {"ecran_ping_lecture_moins_1ms", 1}}));
}

TEST_F(EcranThreadTest, ReaderThatCannotBeBuiltEndsTheThreadWithOneLine)
{
    auto opts = options();
    opts.lecteur.reset();
    opts.fabrique = []() -> std::unique_ptr<LecteurEcran> { throw std::system_error(std::make_error_code(std::errc::not_supported)); };
    auto lecture = loop(std::move(opts));
    lecture->run(); // returns at once
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"lecture de l'écran impossible sur ce poste : std::system_error"});
    EXPECT_TRUE(recorder.counts.empty());
    EXPECT_TRUE(tracker->reads.empty());
}

TEST_F(EcranThreadTest, ThreadReadsUntilStoppedThenPoursItsMeasures)
{
    script->lecture = ScreenFields{{NOM, "DUPONT"}};
    auto opts = options();
    opts.lecteur.reset();
    opts.fabrique = [this] { return std::make_unique<ScriptedReader>(script, clock); };
    LectureEcranThread thread(std::make_shared<LectureEcran>(std::move(opts)));
    thread.start();
    ASSERT_TRUE(tracker->applied.wait(5.0));

    // The loop now waits 1.5 s on its stop event: stop cuts the wait short.
    const auto before = std::chrono::steady_clock::now();
    thread.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));

    EXPECT_EQ(tracker->thread_name, LectureEcranThread::NOM);
    EXPECT_EQ(recorder.lines.front(), "lecture de l'écran RarAzuvuv démarrée (en parallèle, mesure seule)");
    const auto counts = recorder.counts_copy();
    const auto releves = std::find_if(counts.begin(), counts.end(), [](const auto& c) { return c.first == "ecran_releves"; });
    ASSERT_NE(releves, counts.end());
    EXPECT_EQ(releves->second, static_cast<std::int64_t>(tracker->read_count()));
}

} // namespace
} // namespace velmora::rarazuvuv
