#include "entretien/ui/entretien_controller.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/threads.h"
#include "entretien/documents_folders.h"
#include "entretien/pharmacien_memoire.h"
#include "platform/desk/recorded_url_opener.h"
#include "support/log_capture.h"

namespace velmora::entretien {
namespace entretien_controller_test {

using Json = nlohmann::ordered_json;

// A panel that counts what the controller asks of it.
class StubPanel final : public InterviewPanel {
public:
    explicit StubPanel(PanelArgs panel_args, bool with_fields = true) : args(std::move(panel_args))
    {
        if (with_fields) {
            for (const char* key : {"nom", "prenom", "naissance", "age"}) {
                fields.emplace(key, new QLineEdit(this));
            }
        }
    }
    void prefill() override { ++prefills; }
    void reopen_check() override { ++reopen_checks; }
    void show_next_to(QWidget* handle) override
    {
        ++docks;
        docked_beside = handle;
        show();
    }
    std::optional<SaisiesPanneau> _fields() const override
    {
        return fields.empty() ? std::nullopt : std::optional(fields);
    }
    SaisiesPanneau _complements() const override { return complements; }

    void set(const char* key, const char* text) { fields.at(key)->setText(QString::fromUtf8(text)); }
    std::string text(const char* key) const { return fields.at(key)->text().toStdString(); }
    void add_complement(const char* key) { complements.emplace(key, new QLineEdit(this)); }

    PanelArgs args;
    SaisiesPanneau fields;
    SaisiesPanneau complements;
    int prefills = 0;
    int reopen_checks = 0;
    int docks = 0;
    QWidget* docked_beside = nullptr;
};

struct TavelleStub final : TavelleComptoir {
    bool on = false;
    bool actif() const override { return on; }
};

class EntretienControllerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::map<std::string, int> built;
    std::vector<StubPanel*> panels;
    bool fail_next_build = false;
    std::map<std::string, bool> switches;
    std::string bilan_url;
    std::string mad_url;
    std::string orthese_url;
    std::shared_ptr<platform::RecordedUrlOpener> opener = std::make_shared<platform::RecordedUrlOpener>();
    std::vector<Json> completed;
    Json host_context = Json::object();
    Json held = Json::object();
    std::function<Json(const std::string&, const std::string&, const std::string&)> assurance;
    std::vector<std::function<void()>> lookups;
    std::optional<double> saved_y;
    QWidget* ovela = nullptr;

    PanelFactory factory(const std::string& kind, bool with_fields = true)
    {
        return [this, kind, with_fields](const PanelArgs& args) -> std::unique_ptr<InterviewPanel> {
            if (fail_next_build) {
                fail_next_build = false;
                throw std::runtime_error("panel broken");
            }
            ++built[kind];
            auto panel = std::make_unique<StubPanel>(args, with_fields);
            panels.push_back(panel.get());
            return panel;
        };
    }

    EntretienControllerOptions options()
    {
        InterviewPanelFactories factories{
            .entretien = [this](const InterviewSpec& spec, const PanelArgs& args) { return factory(spec.key)(args); },
            .mcisaac = factory("angine"),
            .cystite = factory("cystite"),
            .kit_colorectal = factory("kit_colorectal"),
            .bon_grippe = factory("bon_grippe"),
            .bon_vaccin = factory("bon_vaccin"),
            .renouvellement = [this](std::shared_ptr<TavelleComptoir>, const PanelArgs& args) {
                return factory("renouvellement")(args);
            },
        };
        return EntretienControllerOptions{
            .context_provider = [this] { return host_context; },
            .load_y = [this] { return saved_y; },
            .ovela_handle_getter = [this] { return ovela; },
            .on_completed = [this](const Json& info) { completed.push_back(info); },
            .bilan_url_provider = [this] { return bilan_url; },
            .interview_enabled_provider =
                [this](const std::string& key) {
                    const auto it = switches.find(key);
                    if (it == switches.end()) {
                        throw std::runtime_error("no switch " + key);
                    }
                    return it->second;
                },
            .orthese_genou_url_provider = [this] { return orthese_url; },
            .assurance_provider = [this](const std::string& n, const std::string& p,
                                         const std::string& d) { return assurance(n, p, d); },
            .bon_grippe_identite_provider = [this] { return held; },
            .mad_url_provider = [this] { return mad_url; },
            .panels = factories,
            .url_opener = opener,
            .bon_grippe_actif = [] { return true; },
            .preparer_bon_vaccin = [] {},
            .pharmacien_chemin = std::filesystem::path(dir.path().toStdString()) / "entretien_pharmacien.json",
            .lancer_lgo = [this](std::function<void()> body) { lookups.push_back(std::move(body)); },
        };
    }

    void SetUp() override
    {
        switches = {{"femme_enceinte", true}, {"opioides", true}, {"mad", true}, {"orthese_genou", true}};
        assurance = [](const std::string&, const std::string&, const std::string&) {
            return Json{{"status", "ok"}};
        };
    }
    void TearDown() override { delete ovela; }

    // Runs the pending lookups and delivers their queued answers.
    void run_lookups()
    {
        auto pending = std::move(lookups);
        lookups.clear();
        for (auto& body : pending) {
            body();
        }
        QCoreApplication::processEvents();
    }

    static std::vector<std::string> labels(const std::vector<ChooserOption>& options)
    {
        std::vector<std::string> out;
        for (const auto& option : options) {
            out.push_back(option.label.toStdString());
        }
        return out;
    }
};

TEST_F(EntretienControllerTest, TabPlacementSavedThenAboveTheAssistantThenCentred)
{
    EntretienController controller(options());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    controller.set_enabled(true);
    EXPECT_EQ(controller.handle()->y(), area.top() + (area.height() - EntretienEdgeHandle::H) / 2);

    ovela = new QWidget;
    ovela->setGeometry(area.right() - 30, area.top() + 400, 24, 150);
    ovela->show();
    controller.set_enabled(true);
    EXPECT_EQ(controller.handle()->y(), ovela->y() - 150 - 14);

    saved_y = area.top() + 390.0; // overlapping the assistant's tab: the saved place still wins
    controller.set_enabled(true);
    EXPECT_EQ(controller.handle()->y(), area.top() + 390);
    EXPECT_TRUE(controller.handle()->isVisible());
}

TEST_F(EntretienControllerTest, OneTabOneClickConnectionAndTheMenuToggles)
{
    EntretienController controller(options());
    controller.set_enabled(false); // before any start: nothing built
    EXPECT_EQ(controller.handle(), nullptr);

    controller.set_enabled(true);
    EntretienEdgeHandle* const tab = controller.handle();
    controller.set_enabled(true);
    EXPECT_EQ(controller.handle(), tab);

    Q_EMIT tab->clicked();
    ASSERT_NE(controller.chooser(), nullptr);
    EXPECT_TRUE(controller.chooser()->isVisible());
    Q_EMIT tab->clicked();
    EXPECT_FALSE(controller.chooser()->isVisible());
}

TEST_F(EntretienControllerTest, MenuFollowsTheSwitchesAtEachOpening)
{
    testing::LogCapture capture("velmora.entretien");
    TavelleStub tavelle;
    EntretienController controller(options());
    controller.tavelle = std::shared_ptr<TavelleComptoir>(&tavelle, [](TavelleComptoir*) {});
    switches.erase("opioides"); // a failing switch offers its entry
    bilan_url = "  ";           // blanks only: no link
    mad_url = "https://mad.example/guide";
    switches["orthese_genou"] = false;
    orthese_url = "https://ortho.example";

    auto options_now = controller._chooser_options();
    EXPECT_EQ(labels(options_now),
              (std::vector<std::string>{"🤰  Femme enceinte", "💊  Opioïdes", "💉  Bon vaccination grippe",
                                        "💉  Bon vaccin (hors grippe)", "🌡️  TROD angine (McIsaac)", "🧪  TROD cystite",
                                        "🧫  Kit dépistage colorectal", "🏠  MAD · Maison & autonomie"}));
    EXPECT_EQ(capture.messages(spdlog::level::debug),
              std::vector<std::string>{"[ENTRETIEN] interview_enabled_provider error: no switch opioides"});
    const auto groupes = grouper_par_rubrique(options_now);
    ASSERT_EQ(groupes.size(), 3U);
    EXPECT_EQ(groupes[0].title.toStdString(), "Entretiens pharmaceutiques");
    EXPECT_EQ(groupes[1].title.toStdString(), "Vaccination, TROD & dépistage");

    tavelle.on = true;
    controller.trod_cystite_enabled = false;
    switches = {{"femme_enceinte", false}, {"opioides", false}, {"mad", false}, {"orthese_genou", true}};
    EXPECT_EQ(labels(controller._chooser_options()),
              (std::vector<std::string>{"💉  Bon vaccination grippe", "💉  Bon vaccin (hors grippe)",
                                        "🌡️  TROD angine (McIsaac)", "🧫  Kit dépistage colorectal", "🦵  Orthopédie",
                                        "🔁  Inscrire à Tavelle"}));
}

TEST_F(EntretienControllerTest, VoucherChecksHideTheirEntryOnFailure)
{
    testing::LogCapture capture("velmora.entretien");
    auto opts = options();
    opts.bon_grippe_actif = []() -> bool { throw std::runtime_error("module absent"); };
    opts.preparer_bon_vaccin = {};
    EntretienController controller(std::move(opts));
    for (const auto& label : labels(controller._chooser_options())) {
        EXPECT_EQ(label.find("Bon vacc"), std::string::npos) << label;
    }
    EXPECT_EQ(capture.messages(spdlog::level::debug)[0], "[ENTRETIEN] bon grippe indisponible : module absent");
}

TEST_F(EntretienControllerTest, PanelsAreBuiltOnceReusedAndDockedBesideTheTab)
{
    EntretienController controller(options());
    controller.set_enabled(true);
    controller.toggle_chooser();

    controller._open_mcisaac();
    EXPECT_FALSE(controller.chooser()->isVisible());
    controller._open_mcisaac();
    controller._open_cystite();
    controller._open_cystite();
    controller._open_bon_grippe();
    controller._open_bon_grippe();
    controller._open_interview("opioides");
    controller._open_interview("inconnu");

    EXPECT_EQ(built, (std::map<std::string, int>{{"angine", 1}, {"bon_grippe", 1}, {"cystite", 1}, {"opioides", 1}}));
    StubPanel* const angine = panels[0];
    EXPECT_EQ(controller.panel("angine"), angine);
    EXPECT_EQ(angine->prefills, 1);
    EXPECT_EQ(angine->docks, 2);
    EXPECT_EQ(angine->docked_beside, controller.handle());
    EXPECT_EQ(panels[1]->reopen_checks, 1); // cystitis: the staleness test, not a prefill
    EXPECT_EQ(panels[2]->reopen_checks, 1); // voucher
    EXPECT_EQ(panels[2]->docks, 2);
    EXPECT_EQ(angine->args.out_dir, default_output_dir_angine());
    EXPECT_TRUE(panels[2]->args.assurance_provider);
    EXPECT_FALSE(panels[2]->args.ref_provider);

    // A panel whose build failed is not cached: the next opening builds it again.
    fail_next_build = true;
    EXPECT_THROW(controller._open_kit_colorectal(), std::runtime_error);
    EXPECT_EQ(controller.panel("kit_colorectal"), nullptr);
    controller._open_kit_colorectal();
    EXPECT_EQ(built["kit_colorectal"], 1);
    // A menu button whose opening fails logs it and lets nothing reach the event loop.
    fail_next_build = true;
    for (const ChooserOption& option : controller._chooser_options()) {
        if (option.label.contains(QStringLiteral("Femme enceinte"))) {
            EXPECT_NO_THROW(option.cb());
        }
    }
    EXPECT_EQ(controller.panel("femme_enceinte"), nullptr);

    // stop closes the menu and every panel and hides the tab; a new start brings back the same tab, panels closed.
    controller.toggle_chooser();
    controller.set_enabled(false);
    EXPECT_FALSE(controller.chooser()->isVisible());
    EXPECT_FALSE(angine->isVisible());
    EXPECT_FALSE(controller.handle()->isVisible());
    controller.set_enabled(true);
    EXPECT_TRUE(controller.handle()->isVisible());
    EXPECT_FALSE(angine->isVisible());
    controller._open_mcisaac();
    EXPECT_EQ(controller.panel("angine"), angine);
}

TEST_F(EntretienControllerTest, VouchersStartNoIdentityLookupOtherKindsDo)
{
    EntretienController controller(options());
    controller.set_enabled(true);
    controller._open_bon_vaccin();
    panels.back()->set("nom", "Martin");
    panels.back()->set("prenom", "Lea");
    controller._open_bon_vaccin();
    EXPECT_TRUE(lookups.empty());

    controller._open_mcisaac();
    panels.back()->set("nom", "Martin");
    panels.back()->set("prenom", "Lea");
    controller._open_mcisaac();
    EXPECT_EQ(lookups.size(), 1U);
}

TEST_F(EntretienControllerTest, OuvrirTrodRefusesWhatItCannotOpen)
{
    EntretienController controller(options());
    EXPECT_FALSE(controller.ouvrir_trod("angine")); // tab never built
    controller.set_enabled(true);
    EXPECT_FALSE(controller.ouvrir_trod("Angine"));
    EXPECT_FALSE(controller.ouvrir_trod("autre"));
    controller.trod_cystite_enabled = false;
    controller.toggle_chooser();
    EXPECT_FALSE(controller.ouvrir_trod("cystite"));
    EXPECT_TRUE(controller.chooser()->isVisible());
    EXPECT_TRUE(controller.ouvrir_trod("angine"));
    EXPECT_FALSE(controller.chooser()->isVisible());
    EXPECT_EQ(built["angine"], 1);
    controller.set_enabled(false);
    EXPECT_FALSE(controller.ouvrir_trod("angine"));
}

TEST_F(EntretienControllerTest, OuvrirTrodAnswersFalseWhenThisBuildHoldsNoPanelOfThatKind)
{
    auto opts = options();
    opts.panels = {};
    EntretienController controller(std::move(opts));
    controller.set_enabled(true);
    controller.toggle_chooser();
    EXPECT_FALSE(controller.ouvrir_trod("angine"));
    EXPECT_FALSE(controller.ouvrir_trod("cystite"));
    EXPECT_FALSE(controller.chooser()->isVisible()); // the opening ran: the menu closed all the same
    EXPECT_EQ(controller.panel("angine"), nullptr);
    EXPECT_EQ(controller.panel("cystite"), nullptr);
}

TEST_F(EntretienControllerTest, RenewalPanelTakesTheCounterObjectAndReportsNothing)
{
    auto opts = options();
    std::vector<std::shared_ptr<TavelleComptoir>> received;
    opts.panels.renouvellement = [this, &received](std::shared_ptr<TavelleComptoir> counter, const PanelArgs& args) {
        received.push_back(std::move(counter));
        return factory("renouvellement")(args);
    };
    EntretienController controller(std::move(opts));
    controller.tavelle = std::make_shared<TavelleStub>();
    controller.set_enabled(true);
    held = Json{{"generation", 1}, {"nom", "Petit"}, {"prenom", "Jean"}, {"naissance", "01/01/1980"}};

    controller._open_renouvellement();
    controller._open_renouvellement();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0], controller.tavelle);
    StubPanel& panel = *panels.back();
    EXPECT_EQ(controller.panel("renouvellement"), &panel);
    EXPECT_FALSE(panel.args.on_completed);
    EXPECT_FALSE(panel.args.ref_provider);
    ASSERT_TRUE(panel.args.context_provider);
    EXPECT_EQ(panel.args.context_provider()["nom"], "Petit"); // the enriched context, not the host's alone
    EXPECT_EQ(panel.prefills, 1);
    EXPECT_EQ(panel.reopen_checks, 0);
    EXPECT_EQ(panel.docks, 2);
    EXPECT_EQ(panel.docked_beside, controller.handle());
}

TEST_F(EntretienControllerTest, FlowPanelsKeepTheirKeyAndCloseLeavesTheCacheWhole)
{
    EntretienController controller(options());
    controller.set_enabled(true);
    auto step = std::make_unique<StubPanel>(PanelArgs{});
    StubPanel* const first = step.get();
    EXPECT_EQ(controller.cache_panel("avk_1", std::move(step)), first);
    EXPECT_EQ(controller.cache_panel("avk_1", std::make_unique<StubPanel>(PanelArgs{})), first); // key kept
    EXPECT_EQ(controller.cache_panel("vide", nullptr), nullptr);
    EXPECT_EQ(controller.panel("vide"), nullptr);

    first->show();
    controller._open_mcisaac();
    StubPanel* const angine = panels.back();
    controller.toggle_chooser();
    controller.close();
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(angine->isVisible());
    EXPECT_FALSE(controller.chooser()->isVisible());
    EXPECT_FALSE(controller.handle()->isVisible());
    EXPECT_EQ(controller.panel("avk_1"), first);
    EXPECT_EQ(controller.panel("angine"), angine);

    controller.set_enabled(true); // the closed tab comes back
    EXPECT_TRUE(controller.handle()->isVisible());
}

TEST_F(EntretienControllerTest, WebToolsOpenTheirLinkAndOnlyTheCheckUpIsReported)
{
    testing::LogCapture capture("velmora.entretien");
    EntretienController controller(options());
    controller.set_enabled(true);
    controller.toggle_chooser();

    bilan_url = " https://bilan.example/q ";
    controller._open_bilan();
    EXPECT_TRUE(controller.chooser()->isVisible());
    ASSERT_EQ(completed.size(), 1U);
    EXPECT_EQ(completed[0].dump(), R"({"category":"BILAN_PREVENTION_OPENED","label":"Bilan de prévention ouvert",)"
                                   R"("interview":"bilan_prevention","score":null})");

    opener->set_failure("no browser");
    controller._open_bilan();
    EXPECT_EQ(completed.size(), 1U);
    opener->set_failure(std::nullopt);

    switches["mad"] = false;
    mad_url = "https://mad.example";
    controller._open_mad();
    EXPECT_TRUE(controller.chooser()->isVisible());

    switches["orthese_genou"] = false; // not checked again at the click
    orthese_url = "https://ortho.example";
    controller._open_orthese_genou();
    EXPECT_FALSE(controller.chooser()->isVisible());

    EXPECT_EQ(opener->opened(), (std::vector<std::string>{"https://bilan.example/q", "https://bilan.example/q",
                                                          "https://ortho.example"}));
    EXPECT_EQ(capture.messages(spdlog::level::info),
              (std::vector<std::string>{"[ENTRETIEN] Bilan de prévention ouvert : https://bilan.example/q",
                                        "[ENTRETIEN] Orthopédie ouverte : https://ortho.example"}));
    EXPECT_EQ(capture.messages(spdlog::level::warn),
              std::vector<std::string>{"[ENTRETIEN] ouverture bilan de prévention échouée : no browser"});
}

TEST_F(EntretienControllerTest, ContextCompletedFromTheHeldIdentityAndTheOperatorsPharmacist)
{
    testing::LogCapture capture("velmora.entretien");
    auto opts = options();
    memoriser_pharmacien("Dr Roux", 7, opts.pharmacien_chemin);
    memoriser_pharmacien("Dr Blanc", 3, opts.pharmacien_chemin);
    EntretienController controller(opts);
    controller.set_ref_provider([](const std::string& n, const std::string& p, const std::string&) {
        return std::optional<std::string>(n + p);
    });
    host_context = Json{{"nom", "Martin"}, {"operateur", 7}};
    held = Json{{"generation", 1}, {"nom", "Petit"}, {"prenom", "Jean"}, {"naissance", "01/01/1980"}};
    const Json ctx = controller._contexte();
    EXPECT_EQ(ctx["nom"], "Petit");
    EXPECT_EQ(ctx["patient_ref"], "PetitJean");
    EXPECT_EQ(ctx["pharmacien"], "Dr Roux");

    // A failing host provider: an empty host context, the held identity still applies.
    auto failing = options();
    failing.context_provider = []() -> Json { throw std::runtime_error("state busy"); };
    EntretienController other(std::move(failing));
    EXPECT_EQ(other._contexte()["prenom"], "Jean");
    EXPECT_EQ(capture.messages(spdlog::level::debug),
              std::vector<std::string>{"[ENTRETIEN] context_provider error: state busy"});
}

TEST_F(EntretienControllerTest, CompletionRemembersThePharmacistOfTheOperatorAtCompletionTime)
{
    auto opts = options();
    const auto chemin = *opts.pharmacien_chemin;
    EntretienController controller(opts);
    host_context = Json{{"operateur", 3}};
    const Json info = Json{{"category", "X"}, {"answers", {{"champs", {{"pharmacien", "Dr Vert"}}}}}};
    host_context = Json{{"operateur", 9}};
    controller._fin_entretien(info);
    EXPECT_EQ(charger_pharmacien(9, chemin), "Dr Vert");
    EXPECT_EQ(charger_pharmacien(3, chemin), "");
    ASSERT_EQ(completed.size(), 1U);
    EXPECT_EQ(completed[0], info);

    const Json sans = Json{{"answers", {{"champs", {{"pharmacien", ""}}}}}};
    controller._fin_entretien(sans);
    EXPECT_EQ(completed.size(), 2U);
    EXPECT_EQ(charger_pharmacien(nullptr, chemin), "Dr Vert");

    // Without a host callback the pharmacist is still remembered.
    auto no_host = options();
    no_host.on_completed = {};
    EntretienController alone(std::move(no_host));
    alone._fin_entretien(Json{{"answers", {{"champs", {{"pharmacien", "Dr Gris"}}}}}});
    EXPECT_EQ(charger_pharmacien(9, chemin), "Dr Gris");
}

TEST_F(EntretienControllerTest, IdentityLookupFillsOnlyEmptyInputsOfTheSamePatient)
{
    testing::LogCapture capture("velmora.entretien");
    std::vector<std::string> asked;
    assurance = [&asked](const std::string& n, const std::string& p, const std::string& d) {
        asked.push_back(n + "|" + p + "|" + d);
        return Json{{"status", "ok"}, {"naissance", "03/04/1985"}, {"nir", "1850578006084"}, {"organisme", "011234567"}};
    };
    EntretienController controller(options());
    controller.set_enabled(true);
    controller._open_mcisaac();
    StubPanel& panel = *panels.back();
    EXPECT_TRUE(lookups.empty()); // no name yet
    panel.set("nom", " Martin ");
    panel.set("prenom", "Lea");
    panel.add_complement("num_secu");
    panel.add_complement("regime");
    panel.complements.at("regime")->setText("typed");
    controller._montrer(&panel);
    ASSERT_EQ(lookups.size(), 1U);
    run_lookups();
    EXPECT_EQ(asked, std::vector<std::string>{"Martin|Lea|"});
    EXPECT_EQ(panel.text("naissance"), "03/04/1985");
    EXPECT_FALSE(panel.text("age").empty());
    EXPECT_EQ(panel.complements.at("num_secu")->text().toStdString(), "1 85 05 78 006 084 91");
    EXPECT_EQ(panel.complements.at("regime")->text().toStdString(), "typed");
    EXPECT_EQ(capture.messages(spdlog::level::info),
              std::vector<std::string>{"[ENTRETIEN] lecture LGO status=ok, 3 champ(s) remplis"});

    // Nothing left to fill: no lookup.
    controller._montrer(&panel);
    EXPECT_TRUE(lookups.empty());
}

TEST_F(EntretienControllerTest, StaleOrForeignAnswersAreDropped)
{
    testing::LogCapture capture("velmora.entretien");
    EntretienController controller(options());
    controller.set_enabled(true);
    controller._open_mcisaac();
    controller._open_cystite();
    StubPanel& first = *panels[0];
    StubPanel& second = *panels[1];
    for (StubPanel* panel : {&first, &second}) {
        panel->set("nom", "Martin");
        panel->set("prenom", "Lea");
        panel->set("naissance", "15/06/1982");
    }
    assurance = [](const std::string&, const std::string&, const std::string&) -> Json {
        throw std::runtime_error("server offline");
    };
    controller._montrer(&first);
    controller._montrer(&second); // a later lookup: the first answer is dropped
    run_lookups();
    EXPECT_EQ(first.text("age"), "");
    EXPECT_FALSE(second.text("age").empty()); // a failed lookup still fills the age from the birth date
    EXPECT_EQ(capture.messages(spdlog::level::info),
              std::vector<std::string>{"[ENTRETIEN] lecture LGO status=None, 1 champ(s) remplis"});
    EXPECT_EQ(capture.messages(spdlog::level::debug),
              (std::vector<std::string>{"[ENTRETIEN] lecture LGO : server offline", "[ENTRETIEN] lecture LGO : server offline"}));

    // The pharmacist edits the name while the lookup runs: dropped.
    second.set("age", "");
    controller._montrer(&second);
    second.set("prenom", "Leo");
    run_lookups();
    EXPECT_EQ(second.text("age"), "");
}

TEST_F(EntretienControllerTest, TheLookupRunsOnItsOwnNamedThread)
{
    auto opts = options();
    opts.lancer_lgo = {};
    std::string thread_name;
    assurance = [&thread_name](const std::string&, const std::string&, const std::string&) {
        thread_name = core::current_thread_name();
        return Json{{"status", "ok"}, {"naissance", "03/04/1985"}};
    };
    EntretienController controller(std::move(opts));
    controller.set_enabled(true);
    controller._open_mcisaac();
    StubPanel& panel = *panels.back();
    panel.set("nom", "Martin");
    panel.set("prenom", "Lea");
    controller._montrer(&panel);
    EXPECT_TRUE(QTest::qWaitFor([&panel] { return !panel.text("naissance").empty(); }, 5000));
    EXPECT_EQ(thread_name, "entretien-lgo");
}

} // namespace entretien_controller_test
} // namespace velmora::entretien
