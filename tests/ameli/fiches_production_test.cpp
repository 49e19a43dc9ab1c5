#include <gtest/gtest.h>

#include "ameli/fiches_catalogue.h"
#include "ameli/fiches_production.h"
#include "ameli_fixtures.h"
#include "core/error_text.h"
#include "support/log_capture.h"

namespace velmora::ameli {
namespace fiches_production_test {

using fixtures::StubModule;
using fixtures::TempAmeli;

std::string cleaner_of(const std::optional<std::string>& name)
{
    return name && !name->empty() ? *name : "anonyme";
}

struct ProductionFixture {
    TempAmeli folder;
    std::shared_ptr<StubModule> module = std::make_shared<StubModule>();
    std::unique_ptr<AmeliFiches> fiches;
    StepFormData data;
    std::filesystem::path out;

    ProductionFixture()
    {
        folder.write("questionnaires.json", R"({
          "avk/00_adhesion": [
            {"champ": "Nom", "question": "Nom", "nature": "texte"},
            {"champ": "Prénom", "question": "Prénom", "nature": "texte"},
            {"champ": "Date", "question": "Date", "nature": "texte"},
            {"champ": "N° immatriculation", "question": "NIR", "nature": "texte"},
            {"champ": "Accord", "question": "Accord", "nature": "ouinon", "etats": ["Oui"]}],
          "avk/03_observance": [
            {"champ": "Nom", "question": "Nom", "nature": "texte"},
            {"champ": "Girerd 1", "question": "Ce matin, avez-vous oublié de prendre votre médicament ?",
             "nature": "ouinon", "etats": ["OUI", "NON"]}]})");
        folder.copy_template("avk/00_adhesion");
        folder.copy_template("avk/03_observance");
        folder.copy_template("avk/02_surveillance");
        module->fiches = {"avk/03_observance", "avk/02_surveillance"};
        module->groupes = {{"G", {fixtures::item("q1")}}};
        StepModuleTable table;
        table.enregistrer("ameli_etape_avk_e1", [m = module] { return m; });
        fiches = std::make_unique<AmeliFiches>(folder.base(), std::move(table));
        data.valeurs = {{"nom", "EXEMPLE"}, {"prenom", "Test"}};
        data.date = QDateTime(QDate(2025, 3, 14), QTime(10, 15));
        data.scored = std::vector<std::optional<bool>>{false};
        out = std::filesystem::path(folder.dir.path().toStdString()) / "sortie" / "avk";
    }

    std::vector<std::filesystem::path> run(const StepSpec& step, const ProductionOptions& options = {}) const
    {
        return produire(*fiches, data, out, "avk", 1, step, cleaner_of, options);
    }
};

std::vector<std::string> names_of(const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::string> names;
    for (const auto& path : paths) {
        names.push_back(path.filename().string());
    }
    return names;
}

TEST(FichesProduction, WritesEveryFormOfTheStepTheAdhesionLast)
{
    testing::LogCapture log("velmora.entretien");
    ProductionFixture f;
    const StepSpec step = *f.fiches->etape("avk", 1);
    const auto paths = f.run(step);
    EXPECT_EQ(names_of(paths), (std::vector<std::string>{"AMELI_avk-03_observance_E1_EXEMPLE_Test_20250314_101500.pdf",
                                                          "AMELI_avk-02_surveillance_E1_EXEMPLE_Test_20250314_101500.pdf",
                                                          "AMELI_avk-00_adhesion_E1_EXEMPLE_Test_20250314_101500.pdf"}));
    for (const auto& path : paths) {
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
    }
    EXPECT_EQ(log.messages(spdlog::level::info),
              (std::vector<std::string>{"[AMELI] avk/03_observance : 2 champs remplis",
                                        "[AMELI] avk/02_surveillance : 0 champs remplis",
                                        "[AMELI] avk/00_adhesion : 3 champs remplis"}));
    EXPECT_EQ(f.run(step), paths) << "the same collection second replaces the files";
    f.data.valeurs.erase("nom");
    EXPECT_EQ(names_of(f.run(StepSpec{._ameli = {FormEntry{.fiche = "avk/00_adhesion"}}})).front(),
              "AMELI_avk-00_adhesion_E1_anonyme_Test_20250314_101500.pdf");
    EXPECT_TRUE(f.run(StepSpec{}).empty());
}

TEST(FichesProduction, SourcesAreMergedInOrderOfPrecedence)
{
    ProductionFixture f;
    StepSpec step = *f.fiches->etape("avk", 1);
    f.module->valeurs_fn = [](const Answers& rep, const StepFormData&, const FormId&) {
        EXPECT_EQ(rep.at("q1"), Answer(false));
        return FormValues{{"Nom", ""}, {"Prénom", nullptr}, {"Date", false}, {"Accord", "Oui"},
                          {"N° immatriculation", "du module"}};
    };
    step._complements = std::vector<ComplementNeed>{
        {.cle = "num_secu", .cibles = {{"avk/00_adhesion", "N° immatriculation"}}}};
    f.data._complements = std::map<std::string, std::string>{{"num_secu", "1 50 02 "}};
    const FormValues values = _valeurs(*f.fiches, "avk/00_adhesion", f.data, step);
    EXPECT_EQ(nlohmann::json(values), nlohmann::json({{"Nom", "EXEMPLE"}, {"Prénom", "Test"}, {"Date", false},
                                                      {"Accord", "Oui"}, {"N° immatriculation", "1 50 02"}}));
    EXPECT_EQ(nlohmann::json(_valeurs(*f.fiches, "avk/03_observance", f.data, step)),
              nlohmann::json({{"Nom", "EXEMPLE"}, {"Girerd 1", "NON"}, {"Date", false}, {"Accord", "Oui"},
                              {"N° immatriculation", "du module"}}));

    f.module->reserves = {"Nom", "Girerd 1"};
    f.module->valeurs_fn = [](const Answers&, const StepFormData&, const FormId&) -> FormValues {
        throw std::runtime_error("table absente");
    };
    testing::LogCapture log("velmora.entretien");
    EXPECT_EQ(nlohmann::json(_valeurs(*f.fiches, "avk/03_observance", f.data, step)), nlohmann::json::object());
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string>{"[AMELI] remplissage avk/03_observance : table absente"}));
}

TEST(FichesProduction, AModuleWritesThePatientsIdentityOnlyOnTheFieldsItReserves)
{
    ProductionFixture f;
    const StepSpec step = *f.fiches->etape("avk", 1);
    f.module->valeurs_fn = [](const Answers&, const StepFormData&, const FormId&) {
        return FormValues{{"Nom", "14/03/2025"}, {"Prénom", "du module"}, {"N° immatriculation", "du module"}};
    };
    EXPECT_EQ(nlohmann::json(_valeurs(*f.fiches, "avk/00_adhesion", f.data, step)),
              nlohmann::json({{"Nom", "EXEMPLE"}, {"Prénom", "Test"}, {"Date", "14/03/2025"}}));
    f.module->reserves = {"Nom"};
    EXPECT_EQ(nlohmann::json(_valeurs(*f.fiches, "avk/00_adhesion", f.data, step)),
              nlohmann::json({{"Nom", "14/03/2025"}, {"Prénom", "Test"}, {"Date", "14/03/2025"}}));
}

TEST(FichesProduction, OneFailingFormNeverStopsTheOthers)
{
    testing::LogCapture log("velmora.entretien");
    ProductionFixture f;
    StepSpec step;
    step._ameli = {FormEntry{.fiche = "avk/03_observance"}, FormEntry{.fiche = "avk/02_surveillance"},
                   FormEntry{.fiche = "avk/05_absente"}, FormEntry{}, FormEntry{.fiche = "avk/00_adhesion"}};
    int calls = 0;
    ProductionOptions options;
    options.remplir = [&calls](const std::filesystem::path& source, const std::filesystem::path& destination,
                               const FormValues& valeurs, const std::optional<Margins>& marges) {
        if (++calls == 2) {
            throw std::runtime_error("cannot write " + destination.string());
        }
        RemplirResult result = remplir(source, destination, valeurs, marges);
        result.ignores = {"g", "f", "e", "d", "c", "b", "a"};
        std::sort(result.ignores.begin(), result.ignores.end());
        return result;
    };
    EXPECT_EQ(names_of(f.run(step, options)),
              (std::vector<std::string>{"AMELI_avk-03_observance_E1_EXEMPLE_Test_20250314_101500.pdf",
                                        "AMELI_avk-00_adhesion_E1_EXEMPLE_Test_20250314_101500.pdf"}));
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string> {
                  "[AMELI] avk/03_observance : champs non trouvés ['a', 'b', 'c', 'd', 'e']",
                  "[AMELI] avk/02_surveillance non produite : composition impossible (dossier avk)",
                  "[AMELI] fiche officielle absente : avk/05_absente", "[AMELI] fiche officielle absente : None",
                  "[AMELI] avk/00_adhesion : champs non trouvés ['a', 'b', 'c', 'd', 'e']"}));
}

TEST(FichesProduction, AFormThatCannotBeWrittenLeavesNeitherTheNameInTheLogNorATemporaryFile)
{
    testing::LogCapture log("velmora.entretien");
    ProductionFixture f;
    f.data.valeurs = {{"nom", "SENTINELNOM"}, {"prenom", "Sentinelprenom"}};
    const StepSpec step {._ameli = {FormEntry {.fiche = "avk/00_adhesion"}}};
    std::filesystem::create_directories(f.out
                                        / nom_fichier_ameli("avk/00_adhesion", 1, f.data, cleaner_of, *f.data.date));

    EXPECT_TRUE(f.run(step).empty());
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string> {"[AMELI] avk/00_adhesion non produite : écriture refusée : "
                                         + core::error_text(std::make_error_code(std::errc::is_a_directory))
                                         + " (dossier avk)"}));
    for (const auto& entry : std::filesystem::directory_iterator(f.out)) {
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " left behind";
    }
}

} // namespace fiches_production_test
} // namespace velmora::ameli
