/*
 * Drives the patient tracker through scripted panel readings and checks its answers, the current
 * passage number and the event names it hands to its counter callback. Time comes from a manual
 * clock, so the limits are tested to a fraction of a second without waiting. The fixture shares
 * that clock and a name collector with the tracker; a step sets the clock, calls the tracker, then
 * compares. A table of scenarios covers the timed rules, while separate tests cover the
 * notification memory, a throwing or absent counter, and concurrent callers.
 */
#include "identity/suivi_patient.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::identity {
namespace suivi_patient_test {

// A start other than zero keeps the clock's reading distinct from the time since the test began:
// `a(30)` sets it to 1030.
constexpr double ORIGINE = 1000.0;

// Event names the tracker handed over, in order. Thread-safe.
class Compteur {
public:
    // The callback holds a bare pointer to this object, so the collector must outlive every call
    // made through it. The fixture gets this by declaring it before the tracker, which is
    // therefore destroyed first.
    CompteurEvenements fonction()
    {
        return [this](const std::string& nom) {
            const std::lock_guard lock(mutex_);
            noms_.push_back(nom);
        };
    }
    std::vector<std::string> noms() const
    {
        // Returns a copy made under the lock, so the caller can walk the names while other threads
        // go on adding to the list.
        const std::lock_guard lock(mutex_);
        return noms_;
    }
    std::vector<std::string> prendre()
    {
        const std::lock_guard lock(mutex_);
        // Takes the names and leaves an empty list in one locked step, so no name is lost between
        // copying and clearing. The next check then sees only the events since this call.
        return std::exchange(noms_, {});
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> noms_;
};

class SuiviPatientTest : public ::testing::Test {
protected:
    // Puts the clock at `t` seconds after the origin.
    void a(double t) { clock->set_monotonic(ORIGINE + t); }

    // Members are built in declaration order and the tracker's options use the two before it, so
    // `suivi` has to stay last.
    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>(0.0, ORIGINE);
    Compteur compteur;
    SuiviPatient suivi{{.clock = clock, .compteur = compteur.fonction()}};
};

// Presence runs from the latest reading, so the one at 30 s moves its end from 60 s to 90 s. The
// passage outlives presence: the same person read at 100 s gets number 1 back.
TEST_F(SuiviPatientTest, FirstReadingOpensPassageOneAndRereadingsKeepIt)
{
    EXPECT_TRUE(suivi.patient_lu("Dupont", "Marie"));
    EXPECT_EQ(compteur.prendre(), std::vector<std::string>{"patient_different"});
    EXPECT_TRUE(suivi.present());
    EXPECT_EQ(suivi.passage(), 1);

    a(30);
    // Letter case does not make another person, so nothing is opened and nothing is counted.
    EXPECT_FALSE(suivi.patient_lu("DUPONT", "MARIE"));
    EXPECT_TRUE(compteur.prendre().empty());

    // Presence is strict: exactly 60 s after the last reading nobody is present any more.
    a(89.9);
    EXPECT_EQ(suivi.passage(), 1);
    a(90);
    EXPECT_FALSE(suivi.present());
    EXPECT_EQ(suivi.passage(), std::nullopt);

    a(100);
    // False means that no passage was opened; the return after the gap shows only in the event
    // that follows.
    EXPECT_FALSE(suivi.patient_lu("Dupont", "Marie"));
    EXPECT_EQ(compteur.prendre(), std::vector<std::string>{"patient_relu_apres_masquage"});
    EXPECT_EQ(suivi.passage(), 1);
}

TEST_F(SuiviPatientTest, OcrNoiseKeepsThePassageAndTheFirstIdentityRead)
{
    ASSERT_TRUE(suivi.patient_lu("DUPONT", "MARIE"));
    a(3);
    // One extra letter is taken as noise, and the stored name stays DUPONT. If DUPONTS replaced
    // it, DUPONTSS would be one letter away and pass too, and the identity could drift reading by
    // reading.
    EXPECT_FALSE(suivi.patient_lu("DUPONTS", "MARIE"));
    // Two letters away from the stored DUPONT (one from the noisy reading): another person.
    a(6);
    EXPECT_TRUE(suivi.patient_lu("DUPONTSS", "MARIE"));
    EXPECT_EQ(suivi.passage(), 2);
}

// One scripted visit: what each reading answers and what is counted.
enum class Op { lu_a, lu_b, lu_nom_vide, lu_nom_chiffres, illisible, vide, inconnu, confirmer, passage };

// `t` is measured from the start of the scenario, not from the previous step, and several steps
// may share the same time.
struct Etape {
    double t = 0.0;
    Op op = Op::passage;
    // For the readings: the result; for `passage`: the passage number, 0 for none.
    long long attendu = 0;
};

// `comptes` is the complete list of events in order, so an extra, missing or misplaced name fails
// the scenario.
struct Scenario {
    const char* nom;
    std::vector<Etape> etapes;
    std::vector<std::string> comptes;
};

class SuiviPatientScenario : public SuiviPatientTest, public ::testing::WithParamInterface<Scenario> {
protected:
    // Brings the different return types to one number so that a table row can hold them: true
    // becomes 1, false 0, and an absent passage 0.
    long long jouer(Op op)
    {
        switch (op) {
        case Op::lu_a:
            return suivi.patient_lu("Dupont", "Marie");
        case Op::lu_b:
            return suivi.patient_lu("Martin", "Claude");
        case Op::lu_nom_vide:
            return suivi.patient_lu("", "Marie");
        case Op::lu_nom_chiffres:
            return suivi.patient_lu("1234", "Marie");
        case Op::illisible:
            return suivi.patient_illisible();
        case Op::vide:
            return suivi.encart_vide();
        case Op::inconnu:
            suivi.encart_inconnu();
            // The call gives no answer to compare, so its rows expect 0.
            return 0;
        case Op::confirmer:
            return suivi.confirmer();
        case Op::passage:
            return suivi.passage().value_or(0);
        }
        // Reached only by a value outside the enumeration; no row expects -1, so it would show as
        // a failure.
        return -1;
    }
};

TEST_P(SuiviPatientScenario, AnswersAndCounts)
{
    const Scenario& scenario = GetParam();
    for (std::size_t i = 0; i < scenario.etapes.size(); ++i) {
        const Etape& etape = scenario.etapes[i];
        a(etape.t);
        // A mismatch does not stop the scenario, so the step number and time in the message tell
        // which of several failures came first.
        EXPECT_EQ(jouer(etape.op), etape.attendu) << "step " << i << " at t=" << etape.t;
    }
    EXPECT_EQ(compteur.noms(), scenario.comptes);
}

// Each row runs on a new tracker. In the masked-panel row, the empty reading at 10 s is cancelled
// at 11 s, the run restarts at 14 s and confirms at 16.5 s, exactly 2.5 s later. In the safety-net
// row, presence has already lapsed at 479.9 s, but the departure is counted at 480 s, so the same
// person at 481 s opens passage 2 as returned. At 479 s, the row with masked readings still gets
// passage 1 back.
const Scenario SCENARIOS[] = {
    {"AnotherPersonReplacesThePassage",
     {{0, Op::lu_a, 1}, {1, Op::lu_b, 1}, {1, Op::passage, 2}},
     {"patient_different", "patient_parti_remplace", "patient_different"}},
    {"PersonBackAfterEmptyPanelIsCountedAsBack",
     {{0, Op::lu_a, 1}, {10, Op::vide, 0}, {13, Op::vide, 1}, {14, Op::lu_a, 1}, {14, Op::passage, 2}},
     {"patient_different", "patient_parti_encart_vide", "patient_revenu"}},
    {"OnlyTheLastIdentityReadIsRemembered",
     {{0, Op::lu_a, 1}, {1, Op::lu_b, 1}, {2, Op::lu_a, 1}, {2, Op::passage, 3}},
     {"patient_different", "patient_parti_remplace", "patient_different", "patient_parti_remplace",
      "patient_different"}},
    {"EmptyReadingsConfirmOnlyAfterTwoAndAHalfSeconds",
     {{0, Op::lu_a, 1}, {10, Op::vide, 0}, {11, Op::vide, 0}, {13, Op::vide, 1}, {13, Op::passage, 0}},
     {"patient_different", "patient_parti_encart_vide"}},
    {"TwoEmptyReadingsThreeSecondsApartConfirm",
     {{0, Op::lu_a, 1}, {10, Op::vide, 0}, {13, Op::vide, 1}},
     {"patient_different", "patient_parti_encart_vide"}},
    {"MaskedPanelRestartsTheEmptyRun",
     {{0, Op::lu_a, 1}, {10, Op::vide, 0}, {11, Op::inconnu, 0}, {14, Op::vide, 0}, {16.5, Op::vide, 1}},
     {"patient_different", "patient_parti_encart_vide"}},
    {"IdenticalImagesAfterEmptyReadingConfirmOnce",
     {{0, Op::lu_a, 1}, {10, Op::vide, 0}, {12, Op::confirmer, 0}, {12.5, Op::confirmer, 1}, {15, Op::confirmer, 0}},
     {"patient_different", "patient_parti_encart_vide"}},
    {"EmptyReadingsWithoutPassageConfirmNothing",
     {{0, Op::vide, 0}, {3, Op::vide, 0}, {6, Op::confirmer, 0}},
     {}},
    {"IdenticalImageAfterPersonKeepsPresenceWithoutCounting",
     {{0, Op::lu_a, 1}, {50, Op::confirmer, 0}, {100, Op::passage, 1}, {115, Op::confirmer, 0}, {170, Op::passage, 1}},
     {"patient_different"}},
    {"UnreadablePanelThenIdentityReadInTimeIsAdopted",
     {{0, Op::illisible, 1}, {20, Op::lu_a, 0}, {20, Op::passage, 1}},
     {"patient_illisible", "patient_illisible_puis_lu"}},
    {"UnreadablePanelThenIdentityReadTooLateOpensANewPassage",
     {{0, Op::illisible, 1}, {60, Op::lu_a, 1}, {60, Op::passage, 2}},
     {"patient_illisible", "patient_parti_remplace", "patient_different"}},
    {"UnreadablePanelLongAfterTheLastReadingOpensANewPassage",
     {{0, Op::lu_a, 1}, {30, Op::illisible, 0}, {90, Op::illisible, 1}, {90, Op::passage, 2}},
     {"patient_different", "patient_parti_remplace", "patient_illisible"}},
    {"NameWithoutLettersIsAnUnreadablePanel",
     {{0, Op::lu_nom_vide, 1}, {5, Op::lu_nom_chiffres, 0}, {5, Op::passage, 1}},
     {"patient_illisible"}},
    {"SafetyNetClosesThePassageAfterEightMinutes",
     {{0, Op::lu_a, 1}, {479.9, Op::passage, 0}, {480, Op::passage, 0}, {481, Op::lu_a, 1}, {481, Op::passage, 2}},
     {"patient_different", "patient_parti_delai", "patient_revenu"}},
    {"MaskedReadingsNeverEndThePassage",
     {{0, Op::lu_a, 1},
      {30, Op::inconnu, 0},
      {59, Op::passage, 1},
      {60, Op::passage, 0},
      {300, Op::inconnu, 0},
      {479, Op::inconnu, 0},
      {479, Op::lu_a, 0},
      {479, Op::passage, 1}},
     {"patient_different", "patient_relu_apres_masquage"}},
    {"EmptyPathHasNoSafetyNet",
     {{0, Op::lu_a, 1}, {500, Op::vide, 0}, {503, Op::vide, 1}},
     {"patient_different", "patient_parti_encart_vide"}},
};

// The scenario name becomes part of the test's name, so it must be unique in the table and hold
// only characters GoogleTest accepts there, hence no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Passages, SuiviPatientScenario, ::testing::ValuesIn(SCENARIOS),
                         [](const auto& param_info) { return std::string(param_info.param.nom); });

TEST_F(SuiviPatientTest, NotificationMemoryKeepsTheEightLatestInsertedPassages)
{
    suivi.noter_notification(3, "X");
    EXPECT_TRUE(suivi.deja_notifie(3));
    EXPECT_EQ(suivi.ordonnance(3), "X");
    EXPECT_FALSE(suivi.deja_notifie(4));
    EXPECT_EQ(suivi.ordonnance(4), std::nullopt);

    // With 3 already recorded, adding 4 to 10 makes eight entries, which fills the memory without
    // pushing anything out.
    for (NumeroPassage p = 4; p <= 10; ++p) {
        suivi.noter_notification(p, "A" + std::to_string(p));
    }
    // Recording 3 again replaces its identifier without making it the newest entry.
    suivi.noter_notification(3, "Y");
    EXPECT_EQ(suivi.ordonnance(3), "Y");
    // The ninth passage evicts 3, the earliest inserted, even though it was rewritten just before.
    // Given without an identifier, 11 counts as notified but has no `ordonnance`.
    suivi.noter_notification(11);
    EXPECT_FALSE(suivi.deja_notifie(3));
    EXPECT_EQ(suivi.ordonnance(3), std::nullopt);
    EXPECT_TRUE(suivi.deja_notifie(4));
    EXPECT_TRUE(suivi.deja_notifie(11));
    EXPECT_EQ(suivi.ordonnance(11), std::nullopt);
    // One event per recording, the rewrite included: 1 for the first 3, 7 for 4 to 10, 1 for the
    // second 3 and 1 for 11.
    EXPECT_EQ(compteur.prendre(), std::vector<std::string>(10, "notification_donnee"));

    // Without a passage number there is nothing to attach the notification to, so it is neither
    // stored nor counted.
    suivi.noter_notification(std::nullopt, "Z");
    EXPECT_FALSE(suivi.deja_notifie(std::nullopt));
    EXPECT_EQ(suivi.ordonnance(std::nullopt), std::nullopt);
    EXPECT_TRUE(compteur.prendre().empty());
}

TEST_F(SuiviPatientTest, FailingCounterLosesOnlyItsOwnName)
{
    std::vector<std::string> recus;
    suivi.brancher_compteur([&](const std::string& nom) {
        // Replacing Dupont by Martin queues this name ahead of the second arrival, so the throw
        // comes in the middle of a delivery. The arrival must still get through and the reading
        // must still answer true.
        if (nom == "patient_parti_remplace") {
            throw std::runtime_error("stats down");
        }
        recus.push_back(nom);
    });
    EXPECT_TRUE(suivi.patient_lu("Dupont", "Marie"));
    a(1);
    EXPECT_TRUE(suivi.patient_lu("Martin", "Claude"));
    EXPECT_EQ(recus, (std::vector<std::string>{"patient_different", "patient_different"}));
    EXPECT_EQ(suivi.passage(), 2);
}

TEST_F(SuiviPatientTest, NamesQueuedWithoutCounterAreDropped)
{
    suivi.brancher_compteur({});
    EXPECT_TRUE(suivi.patient_lu("Dupont", "Marie"));
    // Connecting a counter later does not bring back the arrival queued while there was none; only
    // the notification made afterwards is delivered.
    suivi.brancher_compteur(compteur.fonction());
    a(1);
    suivi.noter_notification(1);
    EXPECT_EQ(compteur.noms(), std::vector<std::string>{"notification_donnee"});
}

TEST_F(SuiviPatientTest, EveryQueuedNameIsHandedOverExactlyOnceAcrossThreads)
{
    constexpr int THREADS = 4;
    constexpr int READINGS = 300;
    std::atomic<int> nouveaux{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < THREADS; ++n) {
        threads.emplace_back([&, n] {
            for (int i = 0; i < READINGS; ++i) {
                // Parity alternates the two people within a thread and makes neighbouring threads
                // start with different ones, so replacements happen often. The clock stands still,
                // which rules out departures by delay.
                const bool pair = (i + n) % 2 == 0;
                if (suivi.patient_lu(pair ? "Dupont" : "Martin", pair ? "Marie" : "Claude")) {
                    ++nouveaux;
                }
                suivi.passage();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::map<std::string, int> comptes;
    // Read after the joins, when no reading is still running, so the totals are final.
    for (const auto& nom : compteur.noms()) {
        ++comptes[nom];
    }
    // Each opened passage counts one arrival, and each but the first replaced another.
    EXPECT_EQ(comptes["patient_different"] + comptes["patient_revenu"], nouveaux.load());
    EXPECT_EQ(comptes["patient_parti_remplace"], nouveaux.load() - 1);
    // Numbers start at 1 and rise by one for each opened passage, so the last number equals the
    // count of true answers. A skipped or doubled number under contention would break this.
    EXPECT_EQ(suivi.passage(), nouveaux.load());
}

} // namespace
} // namespace velmora::identity
