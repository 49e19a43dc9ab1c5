#include "entretien/step_sheet.h"

#include "ameli/ameli_fiches.h"
#include "ameli/step_module.h"
#include "core/error_text.h"

#include "sheet_support.h"
#include "support/log_capture.h"

#include <fstream>
#include <map>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora::entretien {
namespace step_sheet_test {

using sheet_support::RecordedTexts;
using sheet_support::TempProfile;

StepFormData avk_data()
{
    StepFormData data;
    data.engine.valeurs = {{"nom", "Le Gall"}, {"prenom", "D'Arc-Levy"}, {"naissance", "01/02/1950"},
                           {"inr", "2,4"}, {"conclusions", "RAS"}};
    data.engine.date = QDateTime(QDate(2025, 1, 14), QTime(10, 30, 5));
    data.billing_status = billing_status("anticoag_asthme", 3, 2);
    return data;
}

// An official step with two forms, whose writer records its calls and writes each form.
StepSpec official_step()
{
    StepSpec step = build_thematic_step(nullptr, "avk", {"observance", "surveillance"}, 2);
    step.officielle = ameli::StepSpec{};
    step.officielle->_ameli = {ameli::FormEntry{"avk/02_surveillance"}, ameli::FormEntry{"avk/00_adhesion"}};
    return step;
}

std::filesystem::path avk_folder(const TempProfile& profile)
{
    return profile.public_root / "Documents" / "OVELA" / "Entretiens AVK";
}

OfficialFormsWriter writing_forms()
{
    return [](const StepFormData& data, const std::filesystem::path& folder, const std::string&, int num,
              const StepSpec& step) {
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : step.officielle->_ameli) {
            std::string f = entry.fiche.value();
            std::replace(f.begin(), f.end(), '/', '-');
            const auto path = folder
                / ("AMELI_" + f + "_E" + std::to_string(num) + "_"
                   + data.engine.date->toString("yyyyMMdd_HHmmss").toStdString() + ".pdf");
            std::ofstream(path) << "%PDF";
            paths.push_back(path);
        }
        return paths;
    };
}

TEST(StepSheet, FormsFirstThenTheSheetUnderOneTimeStamp)
{
    const TempProfile profile;
    RecordedTexts texts;
    const StepSheetServices services{writing_forms(), PdfDocOptions{.recorder = &texts}, profile.inputs};
    std::vector<std::filesystem::path> produced;
    const auto main = build_step_pdf(avk_data(), avk_folder(profile), "avk", 2, official_step(), {"Sait quoi faire."}, &produced,
                                     services);
    ASSERT_EQ(produced.size(), 3U);
    EXPECT_EQ(main, produced[0]);
    EXPECT_EQ(produced[0].filename(), "AMELI_avk-02_surveillance_E2_20250114_103005.pdf");
    EXPECT_EQ(produced[2].filename(), "Entretien_AVK_E2_Le_Gall_D_Arc-Levy_20250114_103005.pdf");
    EXPECT_EQ(produced[2].parent_path(), profile.public_root / "Documents" / "OVELA" / "Entretiens AVK");

    EXPECT_TRUE(texts.contains(QString::fromUtf8("Date de l'entretien : 14/01/2025 à 10:30")));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Facturer ASS — montant non prévu")));
    EXPECT_TRUE(texts.find_prefix(QString::fromUtf8("Points non maîtrisés à l'évaluation : Sait quoi faire.")));
    // Six unanswered Girerd questions: count 0, non-observance in red.
    const auto score = texts.find_prefix(QString::fromUtf8("Score de Girerd : 0 / 6"));
    ASSERT_TRUE(score);
    EXPECT_EQ(score->color, PdfDoc::RED);
    EXPECT_TRUE(texts.find_prefix(QString::fromUtf8("6. Pensez-vous avoir trop de médicaments à prendre ?")));

    const auto pages = sheet_support::render_pdf(produced[2], profile.dir.path().toStdString());
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages[0].width(), PdfDoc::W);
}

TEST(StepSheet, AFailingEngineOnlyCostsTheForms)
{
    const TempProfile profile;
    const testing::LogCapture capture("velmora.entretien");
    const StepSheetServices services {[](const StepFormData&, const std::filesystem::path&, const std::string&, int,
                                         const StepSpec&) -> std::vector<std::filesystem::path> {
                                          throw std::filesystem::filesystem_error(
                                              "moteur en panne", "AMELI_avk_DUPONT_Jean.pdf",
                                              std::make_error_code(std::errc::no_space_on_device));
                                      },
                                      {},
                                      profile.inputs};
    StepFormData data = avk_data();
    data.engine.valeurs["nom"] = " ,; ";
    data.engine.valeurs.erase("prenom");
    std::vector<std::filesystem::path> produced;
    const auto main = build_step_pdf(data, avk_folder(profile), "avk", 2, official_step(), {}, &produced, services);
    EXPECT_EQ(produced, std::vector<std::filesystem::path>{main});
    EXPECT_EQ(main.filename(), "Entretien_AVK_E2_anonyme_anonyme_20250114_103005.pdf");
    EXPECT_EQ(capture.messages(spdlog::level::warn),
              std::vector<std::string> {"[AMELI] fiches officielles non produites : erreur système : "
                                        + core::error_text(std::make_error_code(std::errc::no_space_on_device))
                                        + " (dossier Entretiens AVK)"});
}

// A step sheet that cannot be written (a folder stands where it goes) fails with a text that names neither the
// patient nor the file, and leaves no temporary file.
TEST(StepSheet, ASheetThatCannotBeWrittenKeepsThePatientOutOfItsError)
{
    const TempProfile profile;
    const testing::LogCapture capture("velmora.entretien");
    StepFormData data = avk_data();
    data.engine.valeurs["nom"] = "SENTINELNOM";
    const std::filesystem::path folder = avk_folder(profile);
    const std::filesystem::path sheet = folder / "Entretien_AVK_E2_SENTINELNOM_D_Arc-Levy_20250114_103005.pdf";
    std::filesystem::create_directories(sheet);
    try {
        build_step_pdf(data, folder, "avk", 2, official_step(), {}, nullptr, {writing_forms(), {}, profile.inputs});
        FAIL() << "no error";
    } catch (const SheetWriteError& error) {
        EXPECT_EQ(std::string(error.what()).find("SENTINEL"), std::string::npos) << error.what();
    }
    for (const auto& line : capture.lines()) {
        EXPECT_EQ(line.text.find("SENTINEL"), std::string::npos) << line.text;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().extension(), ".pdf") << entry.path() << " left behind";
    }
}

TEST(StepSheet, ScoresDeviceAndGatheredHelp)
{
    struct GirerdCase {
        std::vector<std::optional<bool>> answers;
        const char* score;
        QColor color;
    };
    const GirerdCase girerd[] = {
        {{false, false, false, false, false, false}, "Score de Girerd : 6 / 6 réponses favorables (« non ») — bonne observance", PdfDoc::GREEN},
        {{false, false, true, false, true, false}, "Score de Girerd : 4 / 6 réponses favorables (« non ») — faible observance", PdfDoc::AMBER},
        {{false, false, false}, "Score de Girerd : 3 / 6 réponses favorables (« non ») — non-observance", PdfDoc::RED},
    };
    for (const GirerdCase& c : girerd) {
        RecordedTexts texts;
        PdfDoc doc("f", "ameli", PdfDocOptions{.recorder = &texts});
        _pdf_girerd(doc, c.answers, PdfDoc::BLUE);
        const auto line = texts.find_prefix(QString::fromUtf8(c.score));
        ASSERT_TRUE(line) << c.score;
        EXPECT_EQ(line->color, c.color);
    }
    struct ActCase {
        std::vector<std::optional<int>> act;
        const char* verdict;
    };
    const ActCase act[] = {
        {{5, 5, 5, 5, 4}, "Score ACT : 24 / 25 — asthme contrôlé."},
        {{4, 4, 4, 4, 4}, "Score ACT : 20 / 25 — asthme contrôlé."},
        {{3, 3, 3, 3, 3}, "Score ACT : 15 / 25 — asthme potentiellement NON contrôlé — orienter le médecin."},
        {{5, 5, 5, 5}, "Score ACT : non complété."},
    };
    for (const ActCase& c : act) {
        RecordedTexts texts;
        PdfDoc doc("f", "ameli", PdfDocOptions{.recorder = &texts});
        _pdf_act(doc, c.act, PdfDoc::BLUE);
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.verdict))) << c.verdict;
    }

    // An official group without help blocks gathers the "non" help lines of its questions, each line once.
    const TempProfile profile;
    RecordedTexts texts;
    StepSpec step = build_thematic_step(nullptr, "asthme", {"technique"}, 2);
    step.groups.push_back(QuestionGroup{"Officiel", {"Q1", "Q2", "Q3"}, {}});
    const auto item = [](std::optional<std::string> aide_si, std::vector<std::string> aide) {
        auto i = std::make_shared<ameli::StepItem>();
        i->aide_si = std::move(aide_si);
        i->aide = std::move(aide);
        return ameli::StepItemRef(i);
    };
    step.officielle = ameli::StepSpec{};
    step.officielle->_ouinon = {{item(std::nullopt, {"A"})},
                                {item(std::nullopt, {"L1", "L2"}), item("non", {"L2"}), item("oui", {"L3"})}};
    StepFormData data = avk_data();
    data.device = "inconnu";
    build_step_pdf(data, avk_folder(profile), "asthme", 2, step, {}, nullptr,
                   StepSheetServices{{}, PdfDocOptions{.recorder = &texts}, profile.inputs});
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Gestes — ")));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("À expliquer")));
    EXPECT_TRUE(texts.contains("L1") && texts.contains("L2"));
    EXPECT_FALSE(texts.contains("L3") || texts.contains("A"));
}

// The engine's open questions print the text typed after their label, "—" when none, and no tick box: an empty
// box would read as a question not dealt with.
TEST(StepSheet, AnOpenQuestionPrintsWhatWasTyped)
{
    struct Case {
        const char* key;
        int num;
        std::map<ameli::QuestionKey, std::string> typed;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"avk",
         2,
         {{"inr_cible_valeur", " 2 à 3 "}, {"inr_frequence", ""}},
         {"Fourchette cible (carnet ou patient) : 2 à 3", "Fréquence des contrôles : —"}},
        {"aod", 1, {{"poids", "72"}}, {"Poids du patient (kg) : 72"}},
    };
    const QTemporaryDir engine_dir;
    const ameli::AmeliFiches engine(engine_dir.path().toStdString(), ameli::compiled_step_modules());
    for (const Case& c : cases) {
        const TempProfile profile;
        RecordedTexts texts;
        std::optional<StepSpec> step = _etape_ameli(&engine, c.key, c.num);
        ASSERT_TRUE(step) << c.key;
        StepFormData data = avk_data();
        data.engine._ouverts = c.typed;
        build_step_pdf(data, profile.dir.path().toStdString(), c.key, c.num, *step, {}, nullptr,
                       StepSheetServices {{}, PdfDocOptions {.recorder = &texts}, profile.inputs});
        for (const char* line : c.lines) {
            const auto drawn = texts.find(QString::fromUtf8(line));
            ASSERT_TRUE(drawn) << line;
            // In the tick boxes' label column.
            EXPECT_DOUBLE_EQ(drawn->x, PdfDoc::M + 38) << line;
        }
        // The label is never drawn alone, as beside an empty box.
        for (const ameli::StepItems& group : step->ouinon()) {
            for (const ameli::StepItemRef& item : group) {
                if (item->ouvert) {
                    EXPECT_FALSE(texts.contains(QString::fromStdString(item->libelle))) << item->libelle;
                }
            }
        }
    }
}

// A line or paragraph separator pasted into what the pharmacist types becomes a space on the sheet, as on the
// forms: the words it kept apart are never glued ("200 mglévothyroxine"), in a note, an identity field, the
// molecule of the act to bill or an open answer.
TEST(StepSheet, APastedLineBreakPrintsAsASpace)
{
    const QTemporaryDir engine_dir;
    const ameli::AmeliFiches engine(engine_dir.path().toStdString(), ameli::compiled_step_modules());
    const std::optional<StepSpec> step = _etape_ameli(&engine, "aod", 1);
    ASSERT_TRUE(step);
    for (const char* separator : {"\r", "\n", "\r\n", "\v", "\f", "\x1e", "\u0085", "\u2028", "\u2029"}) {
        const std::string sep(separator);
        const TempProfile profile;
        RecordedTexts texts;
        StepFormData data = avk_data();
        data.engine.valeurs["conclusions"] = "Kardegic 200 mg" + sep + "lévothyroxine";
        data.engine.valeurs["molecule"] = "apixaban" + sep + "5 mg";
        data.engine._ouverts
            = std::map<ameli::QuestionKey, std::string> {{"professionnels", "dentiste" + sep + "kiné"}};
        data.billing_status = billing_status("anticoag_asthme", 1, 1);
        data.billing_status->molecule = "apixaban" + sep + "5 mg";
        build_step_pdf(data, profile.dir.path().toStdString(), "aod", 1, *step, {}, nullptr,
                       StepSheetServices {{}, PdfDocOptions {.recorder = &texts}, profile.inputs});
        const std::string shown = ::testing::PrintToString(sep);
        EXPECT_TRUE(texts.contains(QString::fromUtf8("Kardegic 200 mg lévothyroxine"))) << shown;
        EXPECT_TRUE(texts.contains(QString::fromUtf8("apixaban 5 mg"))) << shown;
        EXPECT_TRUE(
            texts.find_prefix(QString::fromUtf8("Autres professionnels de santé qu'il consulte : dentiste kiné")))
            << shown;
        bool billed = false;
        for (const DrawnText& text : texts.texts) {
            EXPECT_FALSE(text.text.contains(QString::fromUtf8("mglévothyroxine")) || text.text.contains("apixaban5")
                         || text.text.contains("dentistekiné"))
                << shown << ": " << text.text.toStdString();
            billed = billed || text.text.contains(QString::fromUtf8("apixaban 5 mg · Entretien"));
        }
        EXPECT_TRUE(billed) << shown;
    }
}

} // namespace step_sheet_test
} // namespace velmora::entretien
