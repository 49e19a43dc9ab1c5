// The renewal client against the fake health-data server and a fake main server: what each call sends, which
// answers count as a success, what a closed service or an unreachable server gives, and the background runner.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QDate>
#include <nlohmann/json.hpp>

#include "core/http.h"
#include "core/threads.h"
#include "support/fake_hds_server.h"
#include "support/fake_server.h"
#include "support/log_capture.h"
#include "renewal/comptoir.h"
#include "renewal/en_fond.h"
#include "renewal/messages.h"

namespace comptoir_test {

using namespace velmora;
using namespace velmora::renewal;
using nlohmann::json;

const std::string REF(64, 'a');

class ComptoirTest : public ::testing::Test {
protected:
    fakes::FakeHdsServer hds;
    fakes::FakeServer main_server;
    std::string num = "012345";

    std::unique_ptr<Comptoir> client(std::string hds_url = {}, std::string cle = fakes::FAKE_HDS_KEY)
    {
        auto c = std::make_unique<Comptoir>(ComptoirOptions{
            .hds_url = hds_url.empty() ? hds.base_url() + "//" : hds_url,
            .render_url = main_server.base_url() + "/",
            .api_key = [cle] { return cle; },
            .num_pharma = [this] { return num; },
            .source = "wp",
            .ref_fn = [](const std::string& nom, const std::string&, const std::string&) -> std::optional<std::string> {
                if (nom == "boom") {
                    throw std::runtime_error("hash");
                }
                return nom.empty() ? std::nullopt : std::optional<std::string>(REF);
            },
            .http = std::make_shared<core::HttpClient>(),
            .aujourd_hui = [] { return QDate(2026, 3, 10); },
        });
        c->set_actif(true);
        return c;
    }

    static Inscription saisie()
    {
        return {.nom = " Durand ", .prenom = "Anne", .naissance = "01/02/1950", .rythme = 28, .restants = "2"};
    }
};

TEST_F(ComptoirTest, SuccessOnlyOn200WithOkTrue)
{
    const auto c = client();
    struct Cas {
        const char* nom;
        fakes::ScriptedAnswer reponse;
        std::string erreur;
    };
    const Cas cas[] = {
        {"200 ok", fakes::ScriptedAnswer::json({{"ok", true}, {"deja", false}}), ""},
        {"201 ok", fakes::ScriptedAnswer::json({{"ok", true}}, 201), "http_201"},
        {"200 array", fakes::ScriptedAnswer::json(json::array({1}), 200), "http_200"},
        {"200 refused", fakes::ScriptedAnswer::json({{"ok", false}, {"error", "inconnu"}}), "inconnu"},
        {"200 no ok", fakes::ScriptedAnswer::json(json::object()), "http_200"},
        {"403 auth", fakes::ScriptedAnswer::json({{"error", "auth"}}, 403), "auth"},
        {"500 html", fakes::ScriptedAnswer::text("<html>oops</html>", 500, "text/html"), "http_500"},
        {"redirect not followed", fakes::ScriptedAnswer::empty(302), "http_302"},
    };
    for (const auto& cas_ : cas) {
        hds.answer(fakes::HDS_ROUTE_RENOUV_REMIS, cas_.reponse);
        const Resultat r = c->remis(REF);
        EXPECT_EQ(r.erreur, cas_.erreur) << cas_.nom;
        EXPECT_EQ(r.data.has_value(), cas_.erreur.empty()) << cas_.nom;
    }
    hds.answer_json(fakes::HDS_ROUTE_RENOUV_REMIS, {{"ok", true}, {"deja", true}});
    EXPECT_EQ(c->remis(REF).data, (json{{"ok", true}, {"deja", true}}));
}

TEST_F(ComptoirTest, BodiesKeepTheirOrderWithTheKeyHeaderAndPharmacyNumberLast)
{
    const auto c = client();
    num = "778899";
    ASSERT_TRUE(c->etat(REF, true).has_value());
    c->etat(REF);
    c->remis(REF, "2912345678906");
    c->remis(REF);
    const auto etats = hds.requests(fakes::HDS_ROUTE_RENOUV_ETAT);
    ASSERT_EQ(etats.size(), 2U);
    EXPECT_EQ(etats[0].body, R"({"patient_ref":")" + REF + R"(","detail":true,"num_pharma":"778899"})");
    EXPECT_EQ(etats[1].body, R"({"patient_ref":")" + REF + R"(","num_pharma":"778899"})");
    EXPECT_EQ(etats[0].header("X-Api-Key"), fakes::FAKE_HDS_KEY);
    EXPECT_EQ(etats[0].path, fakes::HDS_ROUTE_RENOUV_ETAT); // one "/" despite the trailing ones of the base
    const auto remis = hds.bodies(fakes::HDS_ROUTE_RENOUV_REMIS);
    EXPECT_EQ(remis[0].dump(), R"({"code":"2912345678906","num_pharma":"778899"})");
    EXPECT_EQ(remis[1].dump(), R"({"num_pharma":"778899","patient_ref":")" + REF + R"("})");
    EXPECT_EQ(hds.requests(fakes::HDS_ROUTE_RENOUV_REMIS)[1].body,
              R"({"patient_ref":")" + REF + R"(","num_pharma":"778899"})");
}

TEST_F(ComptoirTest, EnrolmentSendsOptionalKeysOnlyWhenSetThenOneSignal)
{
    const auto c = client();
    main_server.answer_json("POST", CHEMIN_DEMANDE, {{"ok", true}});
    ASSERT_EQ(c->inscrire(saisie()).erreur, "");
    Inscription complete = saisie();
    complete.commentaire = "  appeler\tsa fille \r\n";
    complete.livraison = true;
    complete.prochaine = "1/4/2026";
    complete.telephone = "06.12.34.56.78";
    complete.accord = true;
    ASSERT_EQ(c->inscrire(complete).erreur, "");
    Inscription blanc = saisie();
    blanc.commentaire = " \n \n";
    ASSERT_EQ(c->inscrire(blanc).erreur, "");

    const auto corps = hds.requests(fakes::HDS_ROUTE_RENOUV_INSCRIRE);
    ASSERT_EQ(corps.size(), 3U);
    EXPECT_EQ(corps[0].body, R"({"nom":"Durand","prenom":"Anne","naissance":"01/02/1950","rythme_jours":28,)"
                             R"("renouvellements":2,"source":"wp","livraison":false,"num_pharma":"012345"})");
    EXPECT_EQ(corps[1].body, R"({"nom":"Durand","prenom":"Anne","naissance":"01/02/1950","rythme_jours":28,)"
                             R"("renouvellements":2,"source":"wp","livraison":true,"commentaire":"appeler sa fille",)"
                             R"("prochaine":"2026-04-01","telephone":"06 12 34 56 78","accord":true,)"
                             R"("num_pharma":"012345"})");
    EXPECT_EQ(corps[2].body, corps[0].body);
    const auto signaux = main_server.requests();
    ASSERT_EQ(signaux.size(), 3U);
    EXPECT_EQ(signaux[0].path, CHEMIN_DEMANDE);
    EXPECT_EQ(signaux[0].body, R"({"num_pharma":"012345"})");
    EXPECT_FALSE(signaux[0].header("X-Api-Key").has_value());
}

TEST_F(ComptoirTest, RefusedOrFailingEnrolmentAndFailingSignal)
{
    const auto c = client();
    hds.queue_answer(fakes::HDS_ROUTE_RENOUV_INSCRIRE, fakes::ScriptedAnswer::json({{"error", "telephone"}}, 400));
    EXPECT_EQ(c->inscrire(saisie()).erreur, "telephone");
    EXPECT_TRUE(main_server.requests().empty());

    const auto sans_signal = std::make_unique<Comptoir>(ComptoirOptions{
        .hds_url = hds.base_url(), .render_url = "http://127.0.0.1:1", .api_key = [] { return std::string(fakes::FAKE_HDS_KEY); },
        .num_pharma = [] { return std::string("1"); }, .source = "wp", .ref_fn = {},
        .http = std::make_shared<core::HttpClient>(), .aujourd_hui = [] { return QDate(2026, 3, 10); }});
    sans_signal->set_actif(true);
    const Resultat r = sans_signal->inscrire(saisie());
    EXPECT_EQ(r.erreur, "");
    EXPECT_EQ(r.data, (json{{"ok", true}, {"inscrit", true}}));
}

TEST_F(ComptoirTest, ClosedServiceOrMissingKeySendsNothingButInvalidFormsKeepTheirCode)
{
    const auto ferme = client();
    ferme->set_actif(false);
    const auto sans_cle = client({}, "");
    for (const Comptoir* c : {ferme.get(), sans_cle.get()}) {
        EXPECT_EQ(c->remis(REF).erreur, "ferme");
        EXPECT_EQ(c->inscrire(saisie()).erreur, "ferme");
        EXPECT_FALSE(c->etat(REF).has_value());
        Inscription invalide = saisie();
        invalide.rythme = 3;
        EXPECT_EQ(c->inscrire(invalide).erreur, "reglage");
    }
    EXPECT_FALSE(client()->etat("").has_value());
    EXPECT_EQ(hds.request_count(), 0U);
    EXPECT_TRUE(main_server.requests().empty());
}

TEST_F(ComptoirTest, UnreachableOrPlainHttpElsewhereIsInjoignableAndLogsTheKindOnly)
{
    velmora::testing::LogCapture log("renouvellement_comptoir");
    const auto injoignable = client("http://127.0.0.1:1/");
    EXPECT_EQ(injoignable->remis(REF).erreur, "injoignable");
    const auto en_clair = client("http://hds.example.org");
    EXPECT_EQ(en_clair->remis(REF).erreur, "injoignable");
    const auto lignes = log.messages_starting(spdlog::level::info, "[RENOUV] HDS injoignable");
    ASSERT_EQ(lignes.size(), 2U);
    for (const auto& ligne : log.lines()) {
        EXPECT_EQ(ligne.text.find("127.0.0.1"), std::string::npos) << ligne.text;
        EXPECT_EQ(ligne.text.find("example"), std::string::npos) << ligne.text;
        EXPECT_EQ(ligne.text.find(fakes::FAKE_HDS_KEY), std::string::npos) << ligne.text;
        EXPECT_EQ(ligne.text.find(REF), std::string::npos) << ligne.text;
    }
}

TEST_F(ComptoirTest, AServerThatTricklesOrSendsTooMuchHoldsNoCallPastItsBudget)
{
    velmora::testing::LogCapture log("renouvellement_comptoir");
    const auto c = client();
    // A byte every 100 ms of a valid answer: no read time-out ever fires, and the whole would take minutes.
    const std::string lent = json{{"ok", true}, {"bourrage", std::string(4000, 'x')}}.dump();
    hds.answer(fakes::HDS_ROUTE_RENOUV_ETAT,
               fakes::ScriptedAnswer::json(json::parse(lent)).trickling(std::chrono::milliseconds(100)));
    const auto debut = std::chrono::steady_clock::now();
    EXPECT_FALSE(c->etat(REF).has_value());
    const double duree = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    EXPECT_LT(duree, *DELAI_ETAT.deadline_seconds + 2.0);

    hds.answer(fakes::HDS_ROUTE_RENOUV_REMIS,
               fakes::ScriptedAnswer::json({{"ok", true}, {"bourrage", std::string(8 * 1024 * 1024, 'x')}}));
    EXPECT_EQ(c->remis(REF).erreur, "injoignable");
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[RENOUV] HDS injoignable").size(), 2U);
}

TEST_F(ComptoirTest, TheServiceErrorIsCutToOneLineBeforeTheLogAndTheScreen)
{
    velmora::testing::LogCapture log("renouvellement_comptoir");
    const auto c = client();
    const std::string forge = std::string(5000, 'e') + "\n[RENOUV] forged line";
    hds.answer(fakes::HDS_ROUTE_RENOUV_REMIS, fakes::ScriptedAnswer::json({{"ok", false}, {"error", forge}}, 400));
    hds.answer(fakes::HDS_ROUTE_RENOUV_INSCRIRE, fakes::ScriptedAnswer::json({{"error", forge}}, 400));

    for (const Resultat& r : {c->remis(REF), c->inscrire(saisie())}) {
        EXPECT_EQ(r.erreur.find('\n'), std::string::npos);
        EXPECT_LT(r.erreur.size(), 240U);
        const std::string affiche = message(r.erreur);
        EXPECT_EQ(affiche.find('\n'), std::string::npos);
        EXPECT_LT(affiche.size(), 160U) << affiche;
    }
    for (const auto& ligne : log.lines()) {
        EXPECT_FALSE(ligne.text.starts_with("[RENOUV] forged")) << ligne.text;
        EXPECT_EQ(ligne.text.find('\n'), std::string::npos);
        EXPECT_LT(ligne.text.size(), 300U);
    }
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[RENOUV] sac remis refusé (eee").size(), 1U);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[RENOUV] inscription refusée (eee").size(), 1U);
}

TEST_F(ComptoirTest, OpeningAndClosingLogOnlyChanges)
{
    velmora::testing::LogCapture log("renouvellement_comptoir");
    const auto c = client(); // opened once
    c->set_actif(true);
    c->set_actif(false);
    c->set_actif(false);
    EXPECT_EQ(log.messages_starting(spdlog::level::info, "[RENOUV] module"),
              (std::vector<std::string>{"[RENOUV] module ouvert sur ce poste", "[RENOUV] module fermé sur ce poste"}));
}

TEST_F(ComptoirTest, EmpreinteIsEmptyWhenTheFunctionGivesNothingOrFails)
{
    const auto c = client();
    EXPECT_EQ(c->empreinte("Durand", "Anne", "01/02/1950"), REF);
    EXPECT_EQ(c->empreinte("", "Anne", "01/02/1950"), "");
    EXPECT_EQ(c->empreinte("boom", "Anne", "01/02/1950"), "");
}

TEST(EnFond, RunsOnANamedThreadAndTurnsAFailureIntoInjoignable)
{
    velmora::testing::LogCapture log("renouvellement_comptoir");
    core::Event fini;
    std::string nom_du_fil;
    Resultat recu{json(1), "x"};
    en_fond([]() -> Resultat { throw std::runtime_error("secret path /home/x"); },
            [&](const Resultat& r) {
                nom_du_fil = core::current_thread_name();
                recu = r;
                fini.set();
            });
    ASSERT_TRUE(fini.wait(10.0));
    EXPECT_EQ(nom_du_fil, THREAD_RENOUV);
    EXPECT_FALSE(recu.data.has_value());
    EXPECT_EQ(recu.erreur, "injoignable");
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string>{"[RENOUV] appel en fond échoué : std::runtime_error"}));
}

} // namespace comptoir_test
