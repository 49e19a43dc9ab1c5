#include "entretien/chronic_banners.h"
#include "entretien/chronic_billing.h"
#include "entretien/chronic_catalogue.h"
#include "entretien/molecule_banner.h"
#include "entretien/molecule_fiches.h"
#include "entretien/step_specs.h"

#include "support/log_capture.h"

#include <fstream>

#include <QColor>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora::entretien {
namespace chronic_rules_test {

using Json = nlohmann::json;

// A catalogue file in a fresh program folder.
class FichesFolder {
public:
    explicit FichesFolder(const std::string& content)
    {
        std::ofstream(path() / FICHES_FILENAME, std::ios::binary) << content;
    }
    std::filesystem::path path() const { return dir_.path().toStdString(); }
    MoleculeFichesSource source(std::string base = "https://srv.example/") const
    {
        return {.unpack_dir = std::nullopt, .program_dir = path(), .base_url = std::move(base)};
    }

private:
    QTemporaryDir dir_;
};

const Json& sample_fiches()
{
    static const Json fiches = Json::parse(R"({"fiches": [
        {"dci": "létrozole", "brand": "Femara", "aliases": ["letrozole"], "billing": "AC1",
         "schema_prise": "En continu, à heure fixe."},
        {"dci": "ribociclib", "brand": "Kisqali", "billing": "AC2"},
        {"dci": "palbociclib", "brand": "Ibrance", "billing": "AC2"},
        {"dci": "capécitabine", "brand": "Xeloda"},
        {"dci": "imatinib", "brand": "IMATINIB"},
        {"dci": "évérolimus"}
    ]})");
    return fiches;
}

TEST(ChronicBanners, InrVerdictsOnTheFirstNumber)
{
    struct Case {
        const char* text;
        const char* level;
        const char* title;
        const char* ending;
    };
    const Case cases[] = {
        {"2", "now", "INR 2 dans la cible", "calendrier."},
        {"3", "now", "INR 3 dans la cible", "calendrier."},
        {"2,50", "now", "INR 2.5 dans la cible", "calendrier."},
        {"1,95", "schedule", "INR 1.95 bas — sous-dosage", "prévenir le médecin."},
        {"3,1", "schedule", "INR 3.1 haut — surdosage", "avis médical rapide (cible par défaut 2-3)."},
        {"4,5", "schedule", "INR 4.5 haut — surdosage", "avis médical rapide (cible par défaut 2-3)."},
        {"4.6", "schedule", "INR 4.6 haut — surdosage", "avis médical URGENT (cible par défaut 2-3)."},
        {"contrôle du 12/03 : 2,4", "schedule", "INR 12 haut — surdosage", "URGENT (cible par défaut 2-3)."},
        {"-2", "now", "INR 2 dans la cible", "calendrier."},
    };
    for (const Case& c : cases) {
        const auto banner = avk_inr_status(c.text);
        ASSERT_TRUE(banner) << c.text;
        EXPECT_EQ(banner->level, c.level) << c.text;
        EXPECT_EQ(banner->title, c.title) << c.text;
        EXPECT_TRUE(banner->message.ends_with(c.ending)) << banner->message;
    }
    EXPECT_FALSE(avk_inr_status(""));
    EXPECT_FALSE(avk_inr_status("en attente"));
}

TEST(ChronicBanners, MissedDoseRuleAndClassBanners)
{
    const std::pair<const char*, const char*> aod[] = {
        {"Eliquis 5 mg", "Oubli — Apixaban (Eliquis), 2×/jour"},
        {"XARELTO", "Oubli — Rivaroxaban (Xarelto), 1×/jour"},
        {"édoxaban (Lixiana)", "Oubli — Édoxaban (Lixiana), 1×/jour"},
        {"Édoxaban", "Conduite en cas d'oubli — AOD"},
        {"warfarine", "Conduite en cas d'oubli — AOD"},
        {"eliquis puis xarelto", "Oubli — Apixaban (Eliquis), 2×/jour"},
    };
    for (const auto& [text, title] : aod) {
        const auto banner = aod_oubli_status(text);
        ASSERT_TRUE(banner) << text;
        EXPECT_EQ(banner->title, title) << text;
        EXPECT_EQ(banner->level, "schedule");
    }
    EXPECT_FALSE(aod_oubli_status(""));
    EXPECT_FALSE(aod_oubli_status("  \t"));

    const std::pair<const char*, const char*> classes[] = {
        {"Imatinib", "Inhibiteur de tyrosine kinase — facturation AC2 (80 €)"},
        {"tamoxifène", "Hormonothérapie / long cours — facturation AC1 (60 €)"},
        {"palbociclib + létrozole", "Inhibiteur de tyrosine kinase — facturation AC2 (80 €)"},
        {"ribociclib + létrozole", "Hormonothérapie / long cours — facturation AC1 (60 €)"},
    };
    for (const auto& [text, title] : classes) {
        const auto banner = cancer_class_status(text);
        ASSERT_TRUE(banner) << text;
        EXPECT_EQ(banner->title, title) << text;
    }
    EXPECT_FALSE(cancer_class_status("capécitabine"));
    EXPECT_FALSE(cancer_class_status(""));
}

TEST(MoleculeFichesCatalogue, LookupsByLongestNameAndAssociation)
{
    EXPECT_EQ(_norm_mol("Létrozole 2,5 mg"), "ltrozolemg");
    EXPECT_EQ(_norm_mol("Ribociclib + létrozole"), "ribociclibltrozole");
    const FichesFolder folder(sample_fiches().dump());
    const MoleculeFiches fiches(folder.source("https://srv.example//"));

    const auto dci_of = [](const MoleculeFiche* f) { return f ? fiche_text(*f, "dci") : std::string("-"); };
    EXPECT_EQ(dci_of(fiches.anticancer_fiche_for("Femara 2,5 mg")), "létrozole");
    EXPECT_EQ(dci_of(fiches.anticancer_fiche_for("letrozole")), "létrozole"); // by its alias
    EXPECT_EQ(dci_of(fiches.anticancer_fiche_for("20 mg")), "-");

    const auto dcis = [&](const char* text) {
        std::vector<std::string> out;
        for (const MoleculeFiche* f : fiches.anticancer_fiches_for(text)) {
            out.push_back(fiche_text(*f, "dci"));
        }
        return out;
    };
    EXPECT_EQ(dcis("ribociclib + létrozole"), (std::vector<std::string>{"ribociclib", "létrozole"}));
    EXPECT_EQ(dcis("létrozole, létrozole"), (std::vector<std::string>{"létrozole"}));
    // Capitals do not split: the whole text gives the longest name.
    EXPECT_EQ(dcis("ribociclib ET létrozole"), (std::vector<std::string>{"ribociclib"}));
    EXPECT_EQ(dcis("ribociclib +"), (std::vector<std::string>{"ribociclib"}));
    EXPECT_EQ(dcis("inconnu / Kisqali"), (std::vector<std::string>{"ribociclib"}));

    const auto links = fiches.anticancer_fiches_omedit("Kisqali et Femara");
    ASSERT_EQ(links.size(), 2U);
    EXPECT_EQ(links[0], std::make_pair(std::string("Kisqali"), std::string("https://srv.example/chat/fiche-omedit/ribociclib/")));
    EXPECT_EQ(links[1].second, "https://srv.example/chat/fiche-omedit/létrozole/");

    // Brand equal to the DCI but for case: the brand alone; accented initials after the unaccented ones.
    EXPECT_EQ(fiches.anticancer_molecule_choices(),
              (std::vector<std::string>{"Femara (létrozole)", "Ibrance (palbociclib)", "IMATINIB",
                                        "Kisqali (ribociclib)", "Xeloda (capécitabine)", "évérolimus"}));
}

TEST(MoleculeFichesCatalogue, MissingOrBomFileGivesAnEmptyCatalogueLoggedOnce)
{
    const testing::LogCapture capture("velmora.entretien");
    const QTemporaryDir empty;
    const MoleculeFiches missing({.program_dir = empty.path().toStdString()});
    EXPECT_TRUE(missing.anticancer_molecule_choices().empty());
    EXPECT_TRUE(missing.anticancer_fiches_for("Femara").empty());
    EXPECT_EQ(capture.messages_starting(spdlog::level::warn, "[ENTRETIEN] anticancer_molecule_fiches.json introuvable")
                  .size(),
              1U);

    const FichesFolder bom("\xEF\xBB\xBF" + sample_fiches().dump());
    const MoleculeFiches with_bom(bom.source());
    EXPECT_TRUE(with_bom.anticancer_molecule_choices().empty());
    EXPECT_EQ(capture.messages_starting(spdlog::level::warn, "[ENTRETIEN] fiches molécule illisibles").size(), 1U);
}

TEST(MoleculeFichesCatalogue, SheetsNestedTooDeepOrAFileOverItsCapGiveAnEmptyCatalogue)
{
    const testing::LogCapture capture("velmora.entretien");
    const std::size_t depth = 50000;
    const FichesFolder deep(R"({"fiches": [)" + std::string(depth, '[') + std::string(depth, ']') + "]}");
    EXPECT_TRUE(MoleculeFiches(deep.source()).anticancer_molecule_choices().empty());

    FichesFolder large(sample_fiches().dump());
    std::filesystem::resize_file(large.path() / FICHES_FILENAME, FICHES_MAX_BYTES + 1);
    EXPECT_TRUE(MoleculeFiches(large.source()).anticancer_molecule_choices().empty());

    const auto warnings = capture.messages_starting(spdlog::level::warn, "[ENTRETIEN] fiches molécule illisibles");
    ASSERT_EQ(warnings.size(), 2U);
    EXPECT_TRUE(warnings[0].ends_with(" : nesting deeper than 64 at byte 74")) << warnings[0];
    EXPECT_TRUE(warnings[1].ends_with(" : fichier de plus de 4194304 octets")) << warnings[1];
    EXPECT_EQ(parse_molecule_fiches(sample_fiches().dump()).size(), 6U);
}

TEST(MoleculeBanner, WorkedSheetsAloneAndTogether)
{
    const Json a = Json::parse(R"J({"brand": "A", "billing": "AC2",
        "schema_prise": "Avaler entier, pendant un repas. 21 jours sur 28.",
        "effets_indesirables": [{"ei": "Diarrhée (fréquente)", "conduite": "hydrater"},
                                {"ei": "Fatigue", "conduite": "repos"}],
        "interactions": ["x", "y"], "conduite_vehicules": "prudence"})J");
    const Json b = Json::parse(R"({"dci": "b", "billing": "AC1", "schema_prise": "En continu, à heure fixe."})");
    const FichesFolder folder(Json{{"fiches", {a, b}}}.dump());
    const MoleculeFiches fiches(folder.source());

    const auto alone = anticancer_molecule_status("A", fiches);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->title, "A · AC2");
    EXPECT_EQ(alone->message,
              "<b>Prise</b> Avaler entier, pendant un repas.<br><b>Rythme</b> Cures : 21 jours de prise sur 28.<br>"
              "<b>À surveiller</b> Diarrhée · Fatigue<br><i>Doses, conduite par effet indésirable, interactions et "
              "grossesse : fiche imprimée.</i>");
    EXPECT_EQ(alone->message_pdf,
              "Prise : Avaler entier, pendant un repas. 21 jours sur 28.   •   EI à surveiller — Diarrhée (fréquente) "
              "(hydrater) ; Fatigue (repos)   •   Interactions : x, y   •   Conduite : prudence");

    const auto both = anticancer_molecule_status("A + b", fiches);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->title, "2 molécules — A (AC2), b (AC1)");
    EXPECT_EQ(both->message,
              "<b>A</b> — <b>Prise</b> Avaler entier, pendant un repas.<br><b>Rythme</b> Cures : 21 jours de prise "
              "sur 28.<br><b>À surveiller</b> Diarrhée · Fatigue<br><b>b</b> — <b>Prise</b> En continu, à heure "
              "fixe.<br><b>Rythme</b> En continu, tous les jours.<br><i>Doses, conduite par effet indésirable, "
              "interactions et grossesse : fiche imprimée.</i>");
    EXPECT_EQ(both->message_pdf, "[A] " + alone->message_pdf.value() + "\n\n[b] Prise : En continu, à heure fixe.");

    // No sheet (the one-letter names are in neither text): the class banner of the same text.
    EXPECT_EQ(anticancer_molecule_status("hydroxyurée", fiches), cancer_class_status("hydroxyurée"));
    EXPECT_FALSE(anticancer_molecule_status("xyz", fiches));
}

TEST(MoleculeBanner, SheetTextsAreEscapedOnScreenOnly)
{
    // A sheet file is outside input: its markup is shown as text on screen and printed unchanged.
    const Json sheet = Json::parse(R"J({"brand": "<u>Z</u>", "dci": "zed", "billing": "AC1",
        "schema_prise": "Avaler entier <img src=x> & boire.",
        "effets_indesirables": [{"ei": "Nausée <b>forte</b>", "conduite": "ok"}]})J");
    const Json other = Json::parse(R"({"dci": "autre"})");
    const FichesFolder folder(Json{{"fiches", {sheet, other}}}.dump());
    const MoleculeFiches fiches(folder.source());

    const auto alone = anticancer_molecule_status("zed", fiches);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->message, "<b>Prise</b> Avaler entier &lt;img src=x&gt; &amp; boire.<br><b>À surveiller</b> "
                              "Nausée &lt;b&gt;forte&lt;/b&gt;<br><i>Doses, conduite par effet indésirable, "
                              "interactions et grossesse : fiche imprimée.</i>");
    EXPECT_EQ(alone->message_pdf, "Prise : Avaler entier <img src=x> & boire.   •   EI à surveiller — Nausée "
                                  "<b>forte</b> (ok)");
    const auto both = anticancer_molecule_status("zed + autre", fiches);
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->message.starts_with("<b>&lt;u&gt;Z&lt;/u&gt;</b> — ")) << both->message;
    EXPECT_TRUE(both->message_pdf->starts_with("[<u>Z</u>] Prise")) << *both->message_pdf;
}

TEST(MoleculeBanner, ScreenSummaryRules)
{
    const auto prise = [](const std::string& schema) { return _resume_prise(Json{{"schema_prise", schema}}); };
    EXPECT_EQ(prise("Prendre 400 mg par jour, au cours d'un repas."), "");
    EXPECT_EQ(prise("À prendre à jeun ; avaler les comprimés entiers avec un verre d'eau."),
              "À prendre à jeun. Avaler les comprimés entiers avec un verre d'eau.");
    EXPECT_EQ(prise("Durée : selon tolérance. Prise le matin, pendant le repas."), "Prise le matin, pendant le repas.");
    EXPECT_EQ(prise("Avaler entier ; en cas d'oubli ne pas rattraper."), "");
    const std::string long_clause = "Avaler " + std::string(40, 'a') + " " + std::string(60, 'b') + " "
        + std::string(60, 'c') + " " + std::string(35, 'd');
    EXPECT_EQ(prise(long_clause), "Avaler " + std::string(40, 'a') + " " + std::string(60, 'b') + "…");

    const auto rythme = [](const std::string& schema) { return _resume_rythme(Json{{"schema_prise", schema}}); };
    EXPECT_EQ(rythme("Prendre tous les jours pendant 21 jours puis 7 jours sans traitement."),
              "Cures : 21 jours de prise, puis 7 jours sans.");
    EXPECT_EQ(rythme("3 semaines sur 4"), "");
    EXPECT_EQ(rythme("Cycle de 28 jours : prendre du J1 au J21, soit 21 premiers jours."),
              "Cycles de 28 jours : prise les 21 premiers jours.");
    EXPECT_EQ(rythme("UNE fois par semaine"), "UNE SEULE prise par semaine.");

    const std::pair<const char*, const char*> names[] = {
        {"Hypertension artérielle (fréquente)", "Hypertension artérielle"},
        {"Syndrome main-pied — grade 2", "Syndrome main-pied"},
        {"(rare) éruption cutanée", "(rare) éruption cutanée"},
    };
    for (const auto& [ei, name] : names) {
        EXPECT_EQ(_ei_name(Json{{"ei", ei}}), name);
    }
    Json five = Json::array();
    for (const char* ei : {"Nausées et vomissements", "Diarrhée, parfois sévère — voir conduite", "C", "D", "E"}) {
        five.push_back({{"ei", ei}, {"conduite", "x"}});
    }
    const auto lines = _resume_ecran(Json{{"effets_indesirables", five}});
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].second, "Nausées · Diarrhée · C · D  (+1 autres sur la fiche)");
    // A sheet with none of the keys: only the closing line, no printed text.
    const FichesFolder folder(R"({"fiches": [{"dci": "zz"}]})");
    const MoleculeFiches fiches(folder.source());
    const auto bare = anticancer_molecule_status("zz", fiches);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->message.starts_with("<br><i>"));
    EXPECT_EQ(bare->message_pdf, "");
}

TEST(ChronicBilling, ActsBySchemeYearAndStep)
{
    const auto b = billing_status("anticoag_asthme", 1, 1).value();
    EXPECT_EQ(b, (StepBilling{"ASI", "anticoagulants oraux / asthme", "15 €", 1, 3, "50 €", 70, true,
                              AdhesionAct{"TAC", "0,01 €", 100}, std::nullopt}));
    struct Case {
        const char* family;
        int step;
        int year;
        const char* code;
        std::optional<std::string> montant;
        int used_step;
        int n_steps;
        const char* total;
    };
    const Case cases[] = {
        {"anticancer_autres", 3, 1, "AC2", "50 €", 3, 3, "80 €"},
        {"anticancer_lc", 3, 1, "AC1", "30 €", 3, 3, "60 €"},
        {"anticancer_lc", 2, 2, "AC3", "20 €", 2, 2, "30 €"},
        {"anticancer_lc", 2, 5, "AC3", "20 €", 2, 2, "30 €"},
        {"anticoag_asthme", 3, 2, "ASS", std::nullopt, 3, 2, "30 €"},
        {"anticoag_asthme", 0, 0, "ASI", "15 €", 1, 3, "50 €"},
        {"anticoag_asthme", -4, -1, "ASI", "15 €", 1, 3, "50 €"},
    };
    for (const Case& c : cases) {
        const auto got = billing_status(c.family, c.step, c.year).value();
        EXPECT_EQ(got.code, c.code) << c.family << c.step << c.year;
        EXPECT_EQ(got.montant, c.montant) << c.family << c.step << c.year;
        EXPECT_EQ(got.step, c.used_step);
        EXPECT_EQ(got.n_steps, c.n_steps);
        EXPECT_EQ(got.total, c.total);
        EXPECT_EQ(got.annee_1, c.year <= 1);
    }
    EXPECT_FALSE(billing_status("inconnue"));
}

TEST(ChronicBilling, AnticancerFamilyAndConflict)
{
    const FichesFolder folder(sample_fiches().dump());
    const MoleculeFiches fiches(folder.source());
    using Family = std::pair<std::optional<std::string>, std::optional<std::string>>;
    EXPECT_EQ(anticancer_billing_family("inconnu", fiches), (Family{std::nullopt, std::nullopt}));
    EXPECT_TRUE(anticancer_billing_conflict("inconnu", fiches).empty());
    EXPECT_EQ(anticancer_billing_family("létrozole + ribociclib", fiches), (Family{std::nullopt, std::nullopt}));
    EXPECT_EQ(anticancer_billing_conflict("létrozole + ribociclib", fiches),
              (std::vector<std::pair<std::string, std::string>>{{"Femara", "AC1"}, {"Kisqali", "AC2"}}));
    EXPECT_EQ(anticancer_billing_family("ribociclib + palbociclib", fiches),
              (Family{"anticancer_autres", "Kisqali + Ibrance"}));
    EXPECT_TRUE(anticancer_billing_conflict("ribociclib + palbociclib", fiches).empty());
    EXPECT_EQ(anticancer_billing_family("Femara / Xeloda", fiches), (Family{"anticancer_lc", "Femara + Xeloda"}));
}

TEST(ChronicCatalogue, RowsThemesAndTables)
{
    std::vector<std::string> keys;
    for (const auto& [key, entry] : INTERVIEWS()) {
        keys.push_back(key);
        const Rgb rgb = chronic_rgb(key);
        EXPECT_EQ(QColor(rgb.r, rgb.g, rgb.b).name().toStdString(), entry.palette.accent) << key;
        EXPECT_EQ(entry.out_dir.parent_path().filename(), "OVELA");
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"avk", "aod", "asthme", "anticancer"}));
    EXPECT_TRUE(has_themes("avk") && has_themes("aod") && has_themes("asthme"));
    EXPECT_FALSE(has_themes("anticancer"));
    EXPECT_EQ(interview_entry("anticancer").steps.size(), 3U);
    EXPECT_TRUE(interview_entry("anticancer").steps.at(1).groups[0].explains.empty());
    EXPECT_FALSE(interview_entry("asthme").banner);
    for (const char* key : {"avk", "aod", "asthme"}) {
        const AccompanimentEntry& entry = interview_entry(key);
        EXPECT_TRUE(entry.themes.at("observance").groups.empty() && entry.themes.at("observance").girerd) << key;
        for (const std::string& theme : entry.theme_order) {
            EXPECT_EQ(entry.themes.at(theme).device, std::string(key) == "asthme" && theme == "technique");
        }
    }
    EXPECT_EQ(ACCOMP_MENU[3].second, "\U0001F397\uFE0F  Anticancéreux oraux");
}

TEST(StepSpecs, CatalogueStepsWithoutTheEngine)
{
    const StepSpec asthme = build_eval_step(nullptr, "asthme");
    EXPECT_TRUE(asthme.act);
    EXPECT_FALSE(asthme.girerd || asthme.device);
    EXPECT_EQ(asthme.label, "Entretien 1 — Évaluation");
    ASSERT_EQ(asthme.groups.size(), 1U);
    EXPECT_EQ(asthme.groups[0].title, "Évaluation des connaissances");
    EXPECT_EQ(asthme.groups[0].items.size(), 5U);
    const StepSpec avk = build_eval_step(nullptr, "avk");
    EXPECT_TRUE(avk.girerd && !avk.act);

    const StepSpec none = build_thematic_step(nullptr, "avk", {}, 3);
    EXPECT_EQ(none.label, "Entretien 3 — Thématique / bilan");
    EXPECT_TRUE(none.groups.empty());
    EXPECT_FALSE(none.girerd || none.act || none.device);

    const StepSpec two = build_thematic_step(nullptr, "avk", {"observance", "surveillance"}, 2);
    EXPECT_EQ(two.label, "Entretien 2 — Observance (Girerd) · Surveillance INR");
    ASSERT_EQ(two.groups.size(), 1U);
    EXPECT_EQ(two.groups[0].title, "Surveillance INR");
    EXPECT_TRUE(two.girerd);
    const StepSpec technique = build_thematic_step(nullptr, "asthme", {"technique"}, 2);
    EXPECT_TRUE(technique.device && !technique.act);

    const StepSpec fixed = build_fixed_step(nullptr, "anticancer", 2);
    EXPECT_EQ(fixed.label, "Entretien 2 — Vie quotidienne & effets indésirables");
    EXPECT_FALSE(fixed.girerd || fixed.act || fixed.device || fixed.officielle);
}

} // namespace chronic_rules_test
} // namespace velmora::entretien
