// The sheets through the module's one include, which must therefore hold them.
#include "entretien/entretien_opioides.h"

#include "sheet_support.h"
#include "support/log_capture.h"

#include <fstream>

#include "core/clock.h"

#include <gtest/gtest.h>

namespace velmora::entretien {
namespace fiches_test {

using sheet_support::RecordedTexts;

const QDateTime INTERVIEW(QDate(2025, 3, 5), QTime(14, 7, 9));

struct FichesTest : ::testing::Test {
    sheet_support::TempProfile profile;
    RecordedTexts recorder;
    core::ManualClock clock {1'800'000'000.0};
    FicheOptions options {.folders = profile.inputs, .clock = &clock, .recorder = &recorder};

    std::filesystem::path folder(std::string_view kind) const
    {
        return profile.public_root / "Documents" / "OVELA" / std::string(kind);
    }

    // Renders the file and checks every page: A4 at 150 dpi with the blue band. Returns the number of pages.
    std::size_t check_rendered(const std::filesystem::path& pdf) const
    {
        const std::vector<QImage> pages = sheet_support::render_pdf(pdf, profile.local_root.parent_path());
        for (const QImage& page : pages) {
            EXPECT_EQ(page.size(), QSize(1240, 1754));
            EXPECT_TRUE(sheet_support::near_colour(page.pixelColor(300, 3), PdfDoc::BLUE))
                << page.pixelColor(300, 3).name().toStdString();
        }
        return pages.size();
    }

    // Pages that received a text, as the recorder saw them.
    std::size_t pages_drawn() const
    {
        int last = -1;
        for (const DrawnText& text : recorder.texts) {
            last = std::max(last, text.page);
        }
        return static_cast<std::size_t>(last + 1);
    }

    QColor colour_of(const QString& text) const
    {
        const auto drawn = recorder.find(text);
        EXPECT_TRUE(drawn) << text.toStdString();
        return drawn ? drawn->color : QColor();
    }
};

TEST_F(FichesTest, SoreThroatSheetIsWrittenWithScoreInItsAccent)
{
    testing::LogCapture log("velmora.entretien");
    FicheMcIsaac data {.champs = {{"nom", "D'Arc-Levy"}, {"prenom", " Jeanne "}, {"age", "2"}},
                       .date = INTERVIEW,
                       .criteria = {{"fievre", true}, {"no_toux", true}, {"adeno", true}, {"exsudat", false}},
                       .age_band = "lt3"};
    const std::filesystem::path path = build_mcisaac_pdf(data, {}, options);
    EXPECT_EQ(path, folder("TROD angine") / "TROD_angine_D_Arc-Levy_Jeanne_20250305_140709.pdf");
    EXPECT_EQ(check_rendered(path), 1U);
    EXPECT_EQ(pages_drawn(), 1U);

    EXPECT_EQ(colour_of(QStringLiteral("Score de McIsaac : 3")), PdfDoc::GREEN);
    EXPECT_EQ(colour_of(QStringLiteral("Angine virale probable — pas de TROD")), PdfDoc::GREEN);
    EXPECT_EQ(colour_of(QStringLiteral("FICHE TROD ANGINE — SCORE DE McISAAC")), PdfDoc::AMBER);
    EXPECT_TRUE(recorder.contains(QStringLiteral("Date : 05/03/2025 à 14:07")));
    EXPECT_TRUE(recorder.contains(QStringLiteral("Âge : < 3 ans (0 point)")));
    EXPECT_TRUE(recorder.contains(QStringLiteral("Fièvre > 38 °C (+1)")));
    EXPECT_TRUE(recorder.contains(QStringLiteral("Non réalisé")));
    EXPECT_FALSE(recorder.contains(QStringLiteral("Notes / conseils complémentaires")));

    const std::vector<std::string> lines = log.messages(spdlog::level::info);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0],
              "[ENTRETIEN] Fiche TROD angine PDF générée dans " + folder("TROD angine").string() + " (1 page(s))");
}

TEST_F(FichesTest, SoreThroatSheetUsesGivenValuesAndRecomputesMissingOnes)
{
    struct Case {
        FicheMcIsaac data;
        const char* score_line;
        QColor accent;
        const char* age_line;
    };
    const Case cases[] = {
        {{.age_band = "3_14"}, "Score de McIsaac : 1", PdfDoc::AMBER, "Âge : 3 – 14 ans (+1 point)"},
        // A given score is printed as given, and the recommendation follows it rather than the criteria.
        {{.criteria = {{"fievre", true}, {"adeno", true}}, .age_band = "15_44", .score = 0},
         "Score de McIsaac : 0",
         PdfDoc::GREEN,
         "Âge : 15 – 44 ans (0 point)"},
        {{.criteria = {{"fievre", true}, {"adeno", true}}, .age_band = "15_44"},
         "Score de McIsaac : 2",
         PdfDoc::AMBER,
         "Âge : 15 – 44 ans (0 point)"},
        {{.age_band = "ge45"}, "Score de McIsaac : -1", PdfDoc::GREEN, "Âge : ≥ 45 ans (-1 point)"},
        {{}, "Score de McIsaac : 0", PdfDoc::GREEN, "Âge : — (0 point)"},
        {{.reco = StatusBanner {.level = "autre", .title = "Titre donné", .message = "m"}},
         "Score de McIsaac : 0",
         PdfDoc::AMBER,
         "Âge : — (0 point)"},
    };
    for (const Case& c : cases) {
        recorder.texts.clear();
        FicheMcIsaac data = c.data;
        data.trod_result = "  Positif ";
        data.conseils = "Revoir dans 48 h";
        build_mcisaac_pdf(data, profile.public_root / "angine", options);
        EXPECT_EQ(colour_of(QString::fromUtf8(c.score_line)), c.accent) << c.score_line;
        EXPECT_TRUE(recorder.contains(QString::fromUtf8(c.age_line))) << c.age_line;
        EXPECT_TRUE(recorder.contains(QStringLiteral("Positif")));
        EXPECT_TRUE(recorder.contains(QStringLiteral("Notes / conseils complémentaires")));
    }
    EXPECT_TRUE(recorder.contains(QStringLiteral("Titre donné")));
    // Without a date, the clock's time names the file: every sheet above replaced the one before.
    const QDateTime now = fiche_date(std::nullopt, options);
    EXPECT_EQ(now.toSecsSinceEpoch(), 1'800'000'000);
    EXPECT_EQ(sheet_support::file_names(profile.public_root / "angine"),
              std::vector<std::string> {nom_fichier_fiche("TROD_angine", "", "", now)});
}

TEST_F(FichesTest, CystitisSheetRecomputesTheVerdict)
{
    FicheCystite urgent {.champs = {{"nom", "Martin"}, {"prenom", "Léa"}},
                         .date = INTERVIEW,
                         .checked = {"pyelo", "grossesse"},
                         .resultat = "pos"};
    const std::filesystem::path path = build_cystite_pdf(urgent, {}, options);
    EXPECT_EQ(path, folder("TROD cystite") / "TROD_cystite_Martin_Léa_20250305_140709.pdf");
    EXPECT_EQ(check_rendered(path), pages_drawn());
    EXPECT_EQ(colour_of(QStringLiteral("Urgence — pas de test")), PdfDoc::RED);
    EXPECT_TRUE(recorder.contains(QStringLiteral("Non réalisé")));
    EXPECT_FALSE(recorder.find_prefix(QStringLiteral("Conduite à tenir")));
    EXPECT_FALSE(recorder.contains(QStringLiteral("Notes")));

    struct Case {
        FicheCystite data;
        const char* verdict;
        QColor verdict_colour;
        const char* result;
        const char* conduct;
        QColor conduct_colour;
    };
    const Case cases[] = {
        {{}, "Éligible au test", PdfDoc::GREEN, "Non réalisé", nullptr, {}},
        {{.checked = {"recidive"}, .resultat = "pos"},
         "Non éligible au test à l'officine",
         PdfDoc::AMBER,
         "Non réalisé",
         nullptr,
         {}},
        {{.resultat = "neg"},
         "Éligible au test",
         PdfDoc::GREEN,
         "Négatif",
         "Conduite à tenir — PEE 10 €",
         PdfDoc::AMBER},
        {{.resultat = "pos"},
         "Éligible au test",
         PdfDoc::GREEN,
         "Positif",
         "Conduite à tenir — PEE 15 € + bon amelipro · DMP",
         PdfDoc::VIOLET},
        {{.resultat = "autre"},
         "Éligible au test",
         PdfDoc::GREEN,
         "Ininterprétable",
         "Conduite à tenir — PEE 10 € si le test a été fait",
         PdfDoc::AMBER},
        {{.resultat = "bizarre"}, "Éligible au test", PdfDoc::GREEN, "Non réalisé", nullptr, {}},
    };
    for (const Case& c : cases) {
        recorder.texts.clear();
        FicheCystite data = c.data;
        data.conseils = " \n \n";
        build_cystite_pdf(data, {}, options);
        EXPECT_EQ(colour_of(QString::fromUtf8(c.verdict)), c.verdict_colour) << c.verdict;
        EXPECT_TRUE(recorder.contains(QString::fromUtf8(c.result))) << c.result;
        const auto conduct = recorder.find_prefix(QStringLiteral("Conduite à tenir"));
        EXPECT_EQ(conduct.has_value(), c.conduct != nullptr) << c.result;
        if (conduct && c.conduct) {
            EXPECT_EQ(conduct->text, QString::fromUtf8(c.conduct));
            EXPECT_EQ(conduct->color, c.conduct_colour);
        }
        EXPECT_FALSE(recorder.contains(QStringLiteral("Notes")));
    }
    // The conduct's lines become one flowing paragraph.
    EXPECT_FALSE(recorder.contains(QStringLiteral("Consultation médicale au mieux sous 24 h.")));
}

TEST_F(FichesTest, OpioidSheetGridScoreAndAlert)
{
    FicheOpioides data {.champs = {{"nom", "Bernard"}, {"prenom", "Paul"}, {"coordonnees", " 06 00 00 00 00"}},
                        .date = INTERVIEW,
                        .scored = {},
                        .pomi = {true, true, std::nullopt, std::nullopt, std::nullopt},
                        .checklists = {},
                        .bon_usage = {true, false, true}};
    const std::filesystem::path path = build_entretien_pdf(data, {}, options);
    EXPECT_EQ(path, folder("Entretiens opioïdes") / "Entretien_opioides_Bernard_Paul_20250305_140709.pdf");
    EXPECT_EQ(check_rendered(path), pages_drawn());

    const auto band = recorder.find(
        QStringLiteral("VIGILANCE — RISQUE DE MÉSUSAGE (score POMI 2/5) · alerter le prescripteur via MSS"));
    const auto title = recorder.find(QStringLiteral("FICHE ENTRETIEN ACCOMPAGNEMENT « OPIOÏDES » (DMP)"));
    ASSERT_TRUE(band && title);
    EXPECT_EQ(band->page, 0);
    EXPECT_LT(band->y, title->y);
    EXPECT_EQ(band->color, PdfDoc::WHITE);
    EXPECT_EQ(colour_of(QStringLiteral("Score POMI : 2 / 5")), PdfDoc::RED);
    EXPECT_EQ(recorder.find_prefix(QStringLiteral("Score POMI ≥ 2 : risque actuel"))->color, PdfDoc::RED);
    EXPECT_TRUE(recorder.contains(QStringLiteral("Date de l'entretien : 05/03/2025 à 14:07")));

    // Rows 1 and 2: OUI selected (white label), NON outlined; rows 3 to 5: both outlined (grey labels).
    std::vector<QColor> oui;
    std::vector<QColor> non;
    for (const DrawnText& text : recorder.texts) {
        if (text.text == QStringLiteral("OUI")) {
            oui.push_back(text.color);
        } else if (text.text == QStringLiteral("NON")) {
            non.push_back(text.color);
        }
    }
    EXPECT_EQ(oui, (std::vector<QColor> {PdfDoc::WHITE, PdfDoc::WHITE, PdfDoc::GREY, PdfDoc::GREY, PdfDoc::GREY}));
    EXPECT_EQ(non, std::vector<QColor>(5, PdfDoc::GREY));

    // The identity rows, "Coordonnées" fourth; the older good-use ticks.
    std::vector<QString> keys;
    for (const DrawnText& text : recorder.texts) {
        if (text.text.endsWith(QStringLiteral(" : ")) && text.color == PdfDoc::BLUE) {
            keys.push_back(text.text);
        }
    }
    ASSERT_EQ(keys.size(), 10U);
    EXPECT_EQ(keys[3], QStringLiteral("Coordonnées : "));
    EXPECT_TRUE(recorder.contains(QStringLiteral("06 00 00 00 00")));
    // The questionnaire's reference names its first author.
    EXPECT_TRUE(recorder.find_prefix(QStringLiteral("POMI-5F — Delage N et al., Can J Anesth 2022")));
}

TEST_F(FichesTest, OpioidSheetWithoutAlert)
{
    const std::vector<bool> no_ticks;
    FicheOpioides data {.scored = {false, true, false},
                        .pomi = {true, true, true},
                        .checklists = {ChecklistEntry {.titre = "Règles", .items = {}, .coches = no_ticks}},
                        .bon_usage = {true, true, true}};
    build_entretien_pdf(data, {}, options);
    EXPECT_FALSE(recorder.find_prefix(QStringLiteral("VIGILANCE")));
    EXPECT_EQ(colour_of(QStringLiteral("Score POMI : 1 / 5")), PdfDoc::GREEN);
    EXPECT_EQ(colour_of(QStringLiteral("Score < 2 : pas de signal de mésusage à ce stade.")), PdfDoc::GREY);
    EXPECT_EQ(detail::_checklist_bools(data), no_ticks);
    EXPECT_EQ(detail::_checklist_bools(FicheOpioides {.bon_usage = {true, false}}), (std::vector<bool> {true, false}));
}

TEST_F(FichesTest, PregnancySheetNoticeColourByLevel)
{
    const auto status = coqueluche_vaccination_status("24 SA");
    ASSERT_TRUE(status);
    FicheFemmeEnceinte data {
        .champs = {{"nom", "Petit"}, {"prenom", "Anna"}, {"terme", "24 SA"}},
        .date = INTERVIEW,
        .vaccine_status = status,
        .checklists
        = {ChecklistEntry {.titre = "Vaccination", .items = {"Statut vaccinal vérifié.", "Grippe"}, .coches = {true}}}};
    const std::filesystem::path path = build_femme_enceinte_pdf(data, {}, options);
    EXPECT_EQ(path, folder("Entretiens femme enceinte") / "Entretien_femme_enceinte_Petit_Anna_20250305_140709.pdf");
    EXPECT_EQ(check_rendered(path), pages_drawn());
    EXPECT_EQ(colour_of(QStringLiteral("Vaccination coqueluche à proposer maintenant")), PdfDoc::GREEN);
    EXPECT_EQ(colour_of(QStringLiteral("FICHE ENTRETIEN FEMME ENCEINTE")), PdfDoc::ROSE);
    EXPECT_EQ(colour_of(QStringLiteral("Vaccination")), PdfDoc::ROSE);
    EXPECT_TRUE(recorder.contains(QStringLiteral("Documents remis à la patiente")));
    EXPECT_EQ(recorder.find(QStringLiteral("Conseils délivrés et documents remis"))->color, PdfDoc::WHITE);

    for (const auto& [level, colour] : std::vector<std::pair<std::string, QColor>> {
             {"schedule", QColor(180, 83, 9)}, {"late", PdfDoc::SLATE}, {"autre", PdfDoc::SLATE}}) {
        EXPECT_EQ(couleur_statut_coqueluche(level), colour) << level;
    }

    // No status and no checklist: the introduction is followed by the first information block.
    recorder.texts.clear();
    build_femme_enceinte_pdf(FicheFemmeEnceinte {}, {}, options);
    EXPECT_FALSE(recorder.find_prefix(QStringLiteral("Vaccination coqueluche")));
    EXPECT_FALSE(recorder.contains(QStringLiteral("Vaccination")));
    EXPECT_TRUE(recorder.contains(QStringLiteral("Vaccinations recommandées pendant la grossesse")));
}

TEST_F(FichesTest, KitAttestationOutcomes)
{
    const KitCcrAucun all {{"symptomes", true}, {"antecedents", true}, {"examens", true}};
    FicheKitCcr handed {.champs = {{"nom", "Roux"}, {"prenom", "Marc"}, {"age", " 62 "}},
                        .date = QDateTime(QDate(2024, 2, 29), QTime(9, 30, 0)),
                        .aucun = all,
                        .remis = true,
                        .pharmacie = " Pharmacie du Centre "};
    const std::filesystem::path path = build_kit_ccr_pdf(handed, {}, options);
    EXPECT_EQ(path, folder("Kit dépistage colorectal") / "Kit_depistage_colorectal_Roux_Marc_20240229_093000.pdf");
    EXPECT_EQ(check_rendered(path), pages_drawn());
    EXPECT_EQ(colour_of(QStringLiteral("KIT REMIS — patient éligible")), PdfDoc::GREEN);
    EXPECT_TRUE(recorder.find_prefix(QStringLiteral("Les trois attestations ont été cochées. Prochain dépistage")));
    EXPECT_TRUE(recorder.contains(QStringLiteral("Questionnaire rempli le 29/02/2024 à 09:30 · Pharmacie du Centre")));
    EXPECT_TRUE(recorder.contains(QStringLiteral("62 ans")));
    EXPECT_TRUE(recorder.contains(QStringLiteral("Informations données au patient")));
    EXPECT_FALSE(recorder.find_prefix(QStringLiteral("Facturer l'acte RKD")));
    const auto patient = recorder.find(QStringLiteral("Signature du patient"));
    const auto pharmacist = recorder.find(QStringLiteral("Pharmacien : nom, cachet et signature"));
    ASSERT_TRUE(patient && pharmacist);
    EXPECT_EQ(patient->y, pharmacist->y);
    EXPECT_EQ(patient->page, pharmacist->page);
    EXPECT_EQ(pharmacist->x - patient->x, 555);

    struct Case {
        FicheKitCcr data;
        const char* title;
        QColor colour;
    };
    const Case cases[] = {
        {{.coches = {{"examens", {"test_2ans"}}}, .aucun = all, .remis = true},
         "KIT NON REMIS — Pas de kit pour le moment",
         PdfDoc::AMBER},
        {{.aucun = all, .remis = false}, "KIT NON REMIS — Patient éligible : remettre le kit", PdfDoc::AMBER},
        {{.coches = {{"symptomes", {"sang"}}}}, "KIT NON REMIS — Ne pas remettre le kit", PdfDoc::RED},
        {{.champs = {{"age", "80"}}, .aucun = all, .remis = true},
         "KIT NON REMIS — Hors dépistage organisé",
         PdfDoc::AMBER},
        {{.verdict = KitCcrVerdict {.level = "antecedents", .titre = "Verdict donné", .texte = "t"}, .remis = true},
         "KIT NON REMIS — Verdict donné",
         PdfDoc::RED},
    };
    for (const Case& c : cases) {
        recorder.texts.clear();
        build_kit_ccr_pdf(c.data, {}, options);
        EXPECT_EQ(colour_of(QString::fromUtf8(c.title)), c.colour) << c.title;
        EXPECT_FALSE(recorder.contains(QStringLiteral("Informations données au patient"))) << c.title;
        EXPECT_EQ(recorder.find_prefix(QStringLiteral("Questionnaire rempli le "))->text,
                  QStringLiteral("Questionnaire rempli le ") + date_heure_fr(fiche_date(std::nullopt, options)));
    }
}

TEST(KitCcrNextDate, TwoYearsLaterAnd29FebruaryBecomes28)
{
    const QTime time(16, 45, 12);
    EXPECT_EQ(detail::_kit_ccr_prochain(QDateTime(QDate(2024, 2, 29), time)), QDateTime(QDate(2026, 2, 28), time));
    EXPECT_EQ(detail::_kit_ccr_prochain(QDateTime(QDate(2025, 3, 1), time)), QDateTime(QDate(2027, 3, 1), time));
    EXPECT_EQ(detail::_kit_ccr_prochain(QDateTime(QDate(2022, 2, 28), time)), QDateTime(QDate(2024, 2, 28), time));
}

TEST_F(FichesTest, RefusedDocumentsFolderSendsTheSheetToTheFallback)
{
    std::ofstream(profile.public_root / "Documents") << "not a folder";
    const std::filesystem::path path = build_cystite_pdf(FicheCystite {.date = INTERVIEW}, {}, options);
    EXPECT_EQ(path,
              profile.local_root / "Velmora" / "OVELA" / "TROD cystite"
                  / "TROD_cystite_anonyme_anonyme_20250305_140709.pdf");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST_F(FichesTest, BadInputIsAClearErrorAndWritesNoSheet)
{
    const std::filesystem::path out = profile.public_root / "sortie";
    const std::filesystem::path kept = build_mcisaac_pdf(FicheMcIsaac {.date = INTERVIEW}, out, options);
    EXPECT_THROW(build_mcisaac_pdf(FicheMcIsaac {.date = QDateTime()}, out, options), std::invalid_argument);
    EXPECT_THROW(build_kit_ccr_pdf(FicheKitCcr {.date = QDateTime()}, out, options), std::invalid_argument);
    EXPECT_EQ(sheet_support::file_names(out), std::vector<std::string> {kept.filename().string()});
}

} // namespace fiches_test
} // namespace velmora::entretien
