// Another account makes `OVELA`, the documents' own folder in the public documents, a link to a folder of its own,
// before the counter first makes it or once a first document was written: no patient document of the program (a
// test sheet, a chronic-care step's sheet and official forms from the shipped templates, both vaccination
// vouchers, the renewal consent form) is written there. Each writer's folder is refused with a "[FILES]" line and
// its document written in the fallback under the local application data, whose path the pharmacist is shown; a
// link planted between a folder's choice and its write refuses the write, said with its reason.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ameli/ameli_fiches.h"
#include "ameli/step_module.h"
#include "entretien/documents_folders.h"
#include "entretien/fiche_angine.h"
#include "entretien/fiche_commune.h"
#include "entretien/step_sheet.h"
#include "entretien/step_specs.h"
#include "renewal/formulaire_accord.h"
#include "support/log_capture.h"
#include "support/planted_link.h"
#include "support/shipped_data.h"
#include "vouchers/bon_grippe_pdf.h"
#include "vouchers/bon_vaccin_pdf.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using velmora::testing::PlantedLink;

const QDateTime WHEN(QDate(2026, 11, 3), QTime(10, 30, 5));

// A public profile and a local application data in a temporary folder, and the folder inputs naming them.
struct Profile {
    Profile()
    {
        const fs::path root(dir.path().toStdString());
        inputs.environment = [root](const std::string& name) -> std::optional<std::string> {
            if (name == "PUBLIC" || name == "LOCALAPPDATA" || name == "HOME") {
                return (root / (name == "PUBLIC" ? "Public" : name == "HOME" ? "home" : "Local")).string();
            }
            return std::nullopt;
        };
    }
    fs::path public_root() const { return fs::path(dir.path().toStdString()) / "Public"; }
    fs::path documents() const { return public_root() / "Documents" / "OVELA"; }
    fs::path outside() const { return public_root() / "outside"; }
    QTemporaryDir dir;
    platform::FolderInputs inputs;
};

const ameli::AmeliFiches& shipped_forms()
{
    static const ameli::AmeliFiches forms(testing::shipped_data_dir() / "ameli", ameli::compiled_step_modules());
    return forms;
}

entretien::StepFormData avk_step_data()
{
    entretien::StepFormData data;
    data.engine.valeurs = {{"nom", "DUPONT"}, {"prenom", "Jean"}, {"naissance", "01/02/1950"}, {"inr", "2,4"}};
    data.engine.date = WHEN;
    return data;
}

vouchers::VoucherData voucher_data()
{
    return {.textes = {{"nom", "DUPONT"}, {"prenom", "Jean"}, {"naissance", "01/02/1950"}}};
}

// One writer of patient documents as the program calls it: its kind folder in the public documents, and the act
// that writes (answering the paths written, as the pharmacist is shown them).
struct Writer {
    const char* what;
    std::string kind;
    std::function<std::vector<fs::path>(const platform::FolderInputs& inputs)> write;
};

std::vector<Writer> writers()
{
    return {
        {"the sore-throat test sheet", "TROD angine",
         [](const platform::FolderInputs& inputs) {
             const entretien::FicheMcIsaac sheet {.champs = {{"nom", "DUPONT"}, {"prenom", "Jean"}}, .date = WHEN};
             return std::vector<fs::path> {entretien::build_mcisaac_pdf(sheet, {}, {.folders = inputs})};
         }},
        {"an accompaniment step's sheet and official forms", "Entretiens AVK",
         [](const platform::FolderInputs& inputs) {
             const std::optional<entretien::StepSpec> step = entretien::_etape_ameli(&shipped_forms(), "avk", 1);
             EXPECT_TRUE(step && step->has_ameli());
             std::vector<fs::path> produced;
             entretien::build_step_pdf(
                 avk_step_data(), entretien::_outdir("Entretiens AVK", inputs), "avk", 1, step.value(), {}, &produced,
                 {.official_forms = entretien::official_forms_of(shipped_forms()), .pdf = {}, .folder_inputs = inputs});
             EXPECT_GE(produced.size(), 2U);
             return produced;
         }},
        {"the flu voucher", "Bons vaccination grippe",
         [](const platform::FolderInputs& inputs) {
             const fs::path folder
                 = entretien::dossier_ecriture(entretien::default_output_dir_bon_grippe(inputs), inputs);
             return std::vector<fs::path> {vouchers::build_bon_grippe_pdf(
                 voucher_data(), folder, vouchers::gabarit_bon_grippe(testing::shipped_data_dir() / "ameli"), WHEN)};
         }},
        {"the vaccination voucher", "Bons vaccination",
         [](const platform::FolderInputs& inputs) {
             const fs::path folder
                 = entretien::dossier_ecriture(entretien::default_output_dir_bon_vaccin(inputs), inputs);
             return std::vector<fs::path> {vouchers::build_bon_vaccin_pdf(
                 voucher_data(), folder, vouchers::gabarit_bon_vaccin(testing::shipped_data_dir() / "ameli"), WHEN)};
         }},
        {"the renewal consent form", "Tavelle",
         [](const platform::FolderInputs& inputs) {
             const renewal::ConsentFormData form {.nom = "DUPONT", .prenom = "Jean", .date = WHEN};
             return std::vector<fs::path> {renewal::build_accord_pdf(form, std::nullopt, {}, inputs)};
         }},
    };
}

TEST(DocumentsFolderLinks, NoPatientDocumentIsWrittenThroughALinkAtTheDocumentsOwnFolder)
{
    // The link planted before the start, or once the first writer's document was written.
    for (const std::size_t planted_after : {std::size_t {0}, std::size_t {1}}) {
        SCOPED_TRACE(planted_after == 0 ? "planted before the start" : "planted after the first document");
        const Profile profile;
        const testing::LogCapture capture;
        std::unique_ptr<PlantedLink> link;
        const std::vector<Writer> all = writers();
        for (std::size_t index = 0; index < all.size(); ++index) {
            const Writer& writer = all[index];
            SCOPED_TRACE(writer.what);
            if (index == planted_after) {
                link = std::make_unique<PlantedLink>(profile.documents(), profile.outside());
            }
            const std::size_t refusals_before
                = capture.messages_starting(spdlog::level::warn, "[FILES] écriture refusée").size();
            const fs::path public_kind = profile.documents() / writer.kind;
            const fs::path expected = link ? entretien::dossier_repli(public_kind, profile.inputs) : public_kind;
            for (const fs::path& written : writer.write(profile.inputs)) {
                EXPECT_EQ(written.parent_path(), expected);
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written))) << written;
            }
            EXPECT_EQ(capture.messages_starting(spdlog::level::warn, "[FILES] écriture refusée").size(),
                      refusals_before + (link ? 1U : 0U));
        }
        ASSERT_TRUE(link);
        EXPECT_EQ(link->outside_entries(), PlantedLink::untouched());
        EXPECT_TRUE(link->still_a_link());
    }
}

TEST(DocumentsFolderLinks, ALinkPlantedBetweenTheFoldersChoiceAndTheWriteRefusesTheStepsDocumentsAndSaysWhy)
{
    const Profile profile;
    const testing::LogCapture files_lines;
    const testing::LogCapture documents_lines("velmora.entretien");
    std::unique_ptr<PlantedLink> link;
    const entretien::OfficialFormsWriter forms = entretien::official_forms_of(shipped_forms());
    const entretien::StepSheetServices services {
        .official_forms =
            [&](const entretien::StepFormData& data, const fs::path& folder, const std::string& key, int num,
                const entretien::StepSpec& step) {
                link = std::make_unique<PlantedLink>(profile.documents(), profile.outside());
                return forms(data, folder, key, num, step);
            },
        .pdf = {},
        .folder_inputs = profile.inputs};
    const std::optional<entretien::StepSpec> step = entretien::_etape_ameli(&shipped_forms(), "avk", 1);
    ASSERT_TRUE(step && step->has_ameli());

    try {
        entretien::build_step_pdf(avk_step_data(), entretien::_outdir("Entretiens AVK", profile.inputs), "avk", 1,
                                  *step, {}, nullptr, services);
        ADD_FAILURE() << "the step's sheet was written through the link";
    } catch (const entretien::SheetWriteError& error) {
        // What the step's panel shows the pharmacist.
        const std::string said = error.what();
        EXPECT_TRUE(said.starts_with("le PDF n'a pas pu être écrit : dossier refusé")) << said;
        EXPECT_EQ(said.find("DUPONT"), std::string::npos) << said;
    }
    ASSERT_TRUE(link);
    EXPECT_EQ(link->outside_entries(), PlantedLink::untouched());
    EXPECT_TRUE(link->still_a_link());
    // The official forms said not produced, with their reason and the folder's name alone; the folder refused.
    const std::vector<std::string> forms_refused
        = documents_lines.messages_starting(spdlog::level::warn, "[AMELI] fiches officielles non produites : ");
    ASSERT_EQ(forms_refused.size(), 1U);
    EXPECT_TRUE(forms_refused.front().ends_with("(dossier Entretiens AVK)")) << forms_refused.front();
    EXPECT_EQ(files_lines.messages_starting(spdlog::level::warn, "[FILES] écriture refusée").size(), 2U);
}

} // namespace
} // namespace velmora::app
