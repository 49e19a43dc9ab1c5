#include <gtest/gtest.h>

#include "ameli/fiches_catalogue.h"
#include "ameli_fixtures.h"
#include "support/log_capture.h"

namespace velmora::ameli {
namespace fiches_catalogue_test {

using fixtures::StubModule;
using fixtures::TempAmeli;

std::shared_ptr<StubModule> stub(std::vector<FormId> fiches)
{
    auto module = std::make_shared<StubModule>();
    module->fiches = std::move(fiches);
    module->groupes = {{"G", {fixtures::item("q1")}}};
    return module;
}

StepModuleTable table_of(const std::map<std::string, std::shared_ptr<StubModule>>& modules)
{
    StepModuleTable table;
    for (const auto& [name, module] : modules) {
        table.enregistrer(name, [module] { return module; });
    }
    return table;
}

TEST(FichesCatalogue, KindsWithOfficialForms)
{
    for (const auto& [cle, attendu] : std::vector<std::pair<std::string, bool>>{
             {"avk", true}, {"anticancer", true}, {"AVK", false}, {"opioides", false}, {"", false}}) {
        EXPECT_EQ(actif(cle), attendu) << cle;
    }
}

TEST(FichesCatalogue, StepsGetTheirModuleAndTheAdhesionFormAtTheFirstInterviewOnly)
{
    TempAmeli folder;
    const AmeliFiches fiches(folder.base(), table_of({{"ameli_etape_avk_e1", stub({"avk/01_evaluation"})},
                                                      {"ameli_etape_avk_e2", stub({"avk/02_surveillance"})},
                                                      {"ameli_etape_aod_e1", stub({})},
                                                      {"ameli_etape_anticancer_e1", stub({})}}));
    const std::optional<StepSpec> avk1 = fiches.etape("avk", 1);
    ASSERT_TRUE(avk1);
    ASSERT_EQ(avk1->_ameli.size(), 2u);
    EXPECT_EQ(avk1->_ameli.back().fiche, "avk/00_adhesion");
    EXPECT_EQ(avk1->_module, fiches.modules().at({"avk", 1}));
    EXPECT_EQ(fiches.etape("avk", 2)->_ameli.size(), 1u);
    EXPECT_TRUE(fiches.etape("anticancer", 1)->_ameli.empty());
    EXPECT_FALSE(fiches.etape("avk", 4));
    EXPECT_FALSE(fiches.etape("avk", 3));
    const StepSpec a = *fiches.etape("aod", 1);
    const StepSpec b = *fiches.etape("aod", 1);
    EXPECT_EQ(a._ameli.size(), 1u);
    EXPECT_EQ(b._ameli.size(), 1u);
}

TEST(FichesCatalogue, FailingModulesAreSkippedWithOneWarning)
{
    testing::LogCapture log("velmora.entretien");
    TempAmeli folder;
    auto broken = stub({});
    broken->construire_echoue = true;
    StepModuleTable table = table_of({{"ameli_etape_aod_e1", stub({})}, {"ameli_etape_aod_e2", broken}});
    int loads = 0;
    table.enregistrer("ameli_etape_avk_e1", [&loads]() -> std::shared_ptr<const StepModule> {
        ++loads;
        throw std::runtime_error("module cassé");
    });
    const AmeliFiches fiches(folder.base(), std::move(table));
    EXPECT_FALSE(fiches.etape("avk", 1));
    EXPECT_FALSE(fiches.etape("avk", 1));
    EXPECT_TRUE(fiches.etape("aod", 1));
    EXPECT_FALSE(fiches.etape("aod", 2));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(log.messages(spdlog::level::warn),
              (std::vector<std::string>{"[AMELI] étape ameli_etape_avk_e1 ignorée : module cassé",
                                        "[AMELI] étape aod 2 non construite : construction impossible"}));
}

TEST(FichesCatalogue, UnreadableCatalogueIsToldOnceAndNeverRetried)
{
    testing::LogCapture log("velmora.entretien");
    TempAmeli folder;
    const AmeliFiches fiches(folder.base(), {});
    EXPECT_TRUE(fiches.champs("avk/00_adhesion").empty());
    folder.write("questionnaires.json", R"({"avk/00_adhesion": [{"champ": "Nom", "question": "Nom", "nature": "texte"}]})");
    EXPECT_TRUE(fiches.champs("avk/00_adhesion").empty());
    const auto warnings = log.messages_starting(spdlog::level::warn, "[AMELI] catalogue illisible (");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("questionnaires.json) : "), std::string::npos);
}

TEST(FichesCatalogue, CatalogueAndMarginsRefuseAByteOrderMark)
{
    const std::string catalogue = R"({"avk/00_adhesion": [{"champ": "Nom", "question": "Q", "nature": "texte",)"
                                  R"( "etats": ["A"]}], "aod/00_adhesion": []})";
    const std::string margins = R"({"avk/00_adhesion": {"Nom": 12.5}})";
    for (const bool bom : {false, true}) {
        TempAmeli folder;
        folder.write("questionnaires.json", (bom ? "\xEF\xBB\xBF" : "") + catalogue);
        folder.write("decalages.json", (bom ? "\xEF\xBB\xBF" : "") + margins);
        const AmeliFiches fiches(folder.base(), {});
        EXPECT_EQ(fiches.champs("avk/00_adhesion").size(), bom ? 0u : 1u);
        const nlohmann::json attendu = bom ? nlohmann::json::object() : nlohmann::json{{"Nom", 12.5}};
        EXPECT_EQ(fiches.decalages("avk/00_adhesion"), attendu);
        EXPECT_TRUE(fiches.champs("asthme/00_adhesion").empty());
        EXPECT_EQ(fiches.decalages("asthme/00_adhesion"), nlohmann::json::object());
    }
}

TEST(FichesCatalogue, MalformedMarginsGiveNoneSilently)
{
    testing::LogCapture log("velmora.entretien");
    TempAmeli folder;
    folder.write("decalages.json", "{not json");
    const AmeliFiches fiches(folder.base(), {});
    EXPECT_EQ(fiches.decalages("avk/00_adhesion"), nlohmann::json::object());
    EXPECT_TRUE(log.lines().empty());
}

TEST(FichesCatalogue, TemplatePathsAndNormalisedTexts)
{
    const AmeliFiches fiches("/opt/velmora/ameli", {});
    EXPECT_EQ(fiches.chemin_fiche("avk/02_surveillance"),
              std::filesystem::path("/opt/velmora/ameli/fiches/avk/02_surveillance.pdf"));
    for (const auto& [texte, attendu] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, ""},
             {"", ""},
             {"Avez-vous déjà OUBLIÉ ?", "avez vous deja oublie"},
             {"N° 3 : Date", "n 3 date"},
             {"Œdème", "deme"},
             {"  Vous est-il arrivé  ", "vous est il arrive"}}) {
        EXPECT_EQ(_norm(texte), attendu) << texte.value_or("None");
    }
}

} // namespace fiches_catalogue_test
} // namespace velmora::ameli
