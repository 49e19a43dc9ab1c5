// The counter follow-up: which reads are looked up, which answers become cards, and what a scanned label does.
// Worker threads are played inline so that each call's outcome is known when it returns.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDate>
#include <nlohmann/json.hpp>

#include "core/http.h"
#include "support/fake_hds_server.h"
#include "renewal/suivi_comptoir.h"

namespace suivi_comptoir_test {

using namespace velmora;
using namespace velmora::renewal;
using nlohmann::json;

const std::string A(64, 'a');
const std::string B(64, 'b');
const std::string CODE = "2912345678906";

class SuiviComptoirTest : public ::testing::Test {
protected:
    fakes::FakeHdsServer hds;
    std::shared_ptr<Comptoir> comptoir = std::make_shared<Comptoir>(ComptoirOptions{
        .hds_url = hds.base_url(),
        .render_url = "http://127.0.0.1:1",
        .api_key = [] { return std::string(fakes::FAKE_HDS_KEY); },
        .num_pharma = [] { return std::string("1"); },
        .source = "wp",
        .ref_fn = [](const std::string&, const std::string&, const std::string&) { return std::optional(A); },
        .http = std::make_shared<core::HttpClient>(),
        .aujourd_hui = [] { return QDate(2026, 3, 10); },
    });
    std::vector<std::pair<std::string, CounterCard>> montrees;
    SuiviComptoir suivi{SuiviOptions{
        .comptoir = comptoir,
        .montrer = [this](const std::string& ref, const CounterCard& c) { montrees.emplace_back(ref, c); },
        .aujourd_hui = [] { return QDate(2026, 3, 10); },
        .starter = [](const std::string&, std::function<void()> corps) { corps(); },
    }};

    void SetUp() override
    {
        comptoir->set_actif(true);
        hds.answer_json(fakes::HDS_ROUTE_RENOUV_ETAT,
                        {{"ok", true}, {"inscrit", true}, {"sac", {{"statut", "pret"}, {"date_prevue", "2026-03-12"}, {"numero", 2}}}});
    }
};

TEST_F(SuiviComptoirTest, OnlyANewFingerprintIsLookedUpWhileOpen)
{
    comptoir->set_actif(false);
    suivi.ref_lue(A); // closed: not remembered
    suivi.patient_lu("Durand", "Anne", "01/02/1950");
    comptoir->set_actif(true);
    suivi.ref_lue(std::nullopt);
    suivi.ref_lue(std::string());
    suivi.ref_lue(A);
    suivi.ref_lue(A);
    suivi.ref_lue(B);
    suivi.ref_lue(A);
    const auto corps = hds.bodies(fakes::HDS_ROUTE_RENOUV_ETAT);
    ASSERT_EQ(corps.size(), 3U);
    EXPECT_EQ(corps[0]["patient_ref"], A);
    EXPECT_EQ(corps[1]["patient_ref"], B);
    EXPECT_FALSE(corps[0].contains("detail"));
    ASSERT_EQ(montrees.size(), 3U);
    EXPECT_EQ(montrees[0].first, A);
    EXPECT_EQ(montrees[0].second, (CounterCard{"Sac prêt à remettre", "Renouvellement n° 2, prévu le 12/03.", "Sac remis"}));
    suivi.oublier();
    suivi.patient_lu("Durand", "Anne", "01/02/1950");
    EXPECT_EQ(hds.bodies(fakes::HDS_ROUTE_RENOUV_ETAT).size(), 4U);
}

TEST_F(SuiviComptoirTest, NothingToShowOrAFailedLookupShowsNoCard)
{
    hds.answer_json(fakes::HDS_ROUTE_RENOUV_ETAT, {{"ok", true}, {"inscrit", true},
                    {"sac", {{"statut", "a_preparer"}, {"date_prevue", "2026-03-18"}}}});
    suivi.ref_lue(A);
    hds.answer_json(fakes::HDS_ROUTE_RENOUV_ETAT, {{"error", "auth"}}, 403);
    suivi.ref_lue(B);
    EXPECT_TRUE(montrees.empty());
    suivi.ref_lue(B); // a failed lookup still counts as the last one
    EXPECT_EQ(hds.bodies(fakes::HDS_ROUTE_RENOUV_ETAT).size(), 2U);
}

TEST_F(SuiviComptoirTest, ScannedLabelsAreRecordedByCodeAndTheirOutcomeShown)
{
    int replis = 0;
    const auto repli = [&replis](const std::string& code) { replis += code == CODE ? 1 : 100; };
    EXPECT_FALSE(suivi.code_scanne("3400930000001", repli));
    EXPECT_FALSE(suivi.code_scanne("2912345678905", repli));

    hds.queue_answer(fakes::HDS_ROUTE_RENOUV_REMIS, fakes::ScriptedAnswer::json(
        {{"ok", true}, {"suivant", {{"date_prevue", "2026-04-07"}}}}));
    hds.queue_answer(fakes::HDS_ROUTE_RENOUV_REMIS, fakes::ScriptedAnswer::json({{"ok", false}, {"error", "inconnu"}}));
    hds.queue_answer(fakes::HDS_ROUTE_RENOUV_REMIS, fakes::ScriptedAnswer::json({{"error", "auth"}}, 403));
    EXPECT_TRUE(suivi.code_scanne(CODE + "\n", repli));
    EXPECT_TRUE(suivi.code_scanne(CODE, repli));
    EXPECT_TRUE(suivi.code_scanne(CODE));
    ASSERT_EQ(montrees.size(), 2U);
    EXPECT_EQ(montrees[0], std::make_pair(std::string(), CounterCard{"Sac remis ✓", "Enregistré en ligne. Prochain sac le 07/04.", std::nullopt}));
    EXPECT_EQ(montrees[1], std::make_pair(std::string(), CounterCard{"Sac non enregistré",
              "Poste non reconnu par le service (clé de la pharmacie).", std::nullopt}));
    EXPECT_EQ(replis, 1);
    for (const auto& corps : hds.bodies(fakes::HDS_ROUTE_RENOUV_REMIS)) {
        EXPECT_TRUE(corps.contains("code"));
        EXPECT_FALSE(corps.contains("patient_ref"));
    }
    comptoir->set_actif(false);
    EXPECT_FALSE(suivi.code_scanne(CODE, repli));
    EXPECT_EQ(hds.bodies(fakes::HDS_ROUTE_RENOUV_REMIS).size(), 3U);
}

} // namespace suivi_comptoir_test
