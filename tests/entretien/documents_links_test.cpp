// Another account turns a folder of the documents into a link to a folder of its own: a kind folder under the
// public documents, or `OVELA` above every kind folder, before the counter starts, between a folder's test write
// and a sheet's write, or once sheets were written; or a folder of the fallback under the local application data.
// The sheet never lands where the link leads. The link is left as it is (a person may have set a kind folder up as
// a link): the folder is refused with a "[FILES]" line, its fallback taken, or the sheet's write refused with its
// reason.

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "core/document_file.h"
#include "entretien/documents_folders.h"
#include "entretien/pdf_doc.h"
#include "sheet_support.h"
#include "support/log_capture.h"
#include "support/planted_link.h"

namespace velmora::entretien {
namespace {

using sheet_support::file_names;
using sheet_support::TempProfile;
using velmora::testing::PlantedLink;

constexpr const char* SHEET = "Fiche_DUPONT_Jean_20260101_101010.pdf";

// Saves a one-line sheet as `name` in `folder`; the error's text when it is refused (never the patient's name).
std::optional<std::string> save_sheet(const std::filesystem::path& folder, const char* name = SHEET)
{
    PdfDoc doc(QStringLiteral("pied"));
    doc.paragraph(QStringLiteral("fiche"));
    try {
        doc.save(folder / name);
        return std::nullopt;
    } catch (const SheetWriteError& error) {
        EXPECT_EQ(std::string(error.what()).find("DUPONT"), std::string::npos) << error.what();
        return std::string(error.what());
    }
}

std::size_t refusal_lines(const velmora::testing::LogCapture& capture)
{
    return capture.messages_starting(spdlog::level::warn, "[FILES] écriture refusée").size();
}

TEST(DocumentsLinks, ASheetNeverLandsInTheFolderALinkAtTheDocumentsFoldersLeadsTo)
{
    struct Place {
        const char* name;
        std::filesystem::path (*at)(const std::filesystem::path& kind);
    };
    const Place places[] = {
        {"the kind folder", [](const std::filesystem::path& kind) { return kind; }},
        {"OVELA", [](const std::filesystem::path& kind) { return kind.parent_path(); }},
    };
    enum class Planted { before_the_start, after_the_test_write, after_a_first_sheet };
    const auto play = [](const Place& place, Planted when) {
        TempProfile profile;
        const velmora::testing::LogCapture capture;
        const std::filesystem::path kind = default_output_dir(profile.inputs);
        const std::filesystem::path outside = profile.public_root / "outside";
        std::unique_ptr<PlantedLink> link;
        const auto plant = [&] { link = std::make_unique<PlantedLink>(place.at(kind), outside); };
        if (when == Planted::before_the_start) {
            plant();
        } else if (when == Planted::after_a_first_sheet) {
            ASSERT_EQ(dossier_ecriture(kind, profile.inputs), kind);
            ASSERT_EQ(save_sheet(kind, "Fiche_PREMIER_Jean_20260101_090000.pdf"), std::nullopt);
            plant();
        }

        const std::filesystem::path folder = dossier_ecriture(kind, profile.inputs);
        if (when == Planted::after_the_test_write) {
            EXPECT_EQ(folder, kind);
            plant();
        }
        const std::optional<std::string> refusal = save_sheet(folder);

        EXPECT_EQ(link->outside_entries(), PlantedLink::untouched());
        EXPECT_TRUE(link->still_a_link());
        EXPECT_EQ(refusal_lines(capture), 1U);
        if (when == Planted::after_the_test_write) {
            ASSERT_TRUE(refusal);
            EXPECT_TRUE(refusal->starts_with("le PDF n'a pas pu être écrit : dossier refusé")) << *refusal;
        } else {
            EXPECT_EQ(folder, dossier_repli(kind, profile.inputs));
            EXPECT_EQ(refusal, std::nullopt);
            EXPECT_EQ(file_names(folder), std::vector<std::string> {SHEET});
        }
    };
    for (const Place& place : places) {
        for (const Planted when :
             {Planted::before_the_start, Planted::after_the_test_write, Planted::after_a_first_sheet}) {
            SCOPED_TRACE(std::string("a link at ") + place.name + ", planted "
                         + (when == Planted::before_the_start           ? "before the start"
                                : when == Planted::after_the_test_write ? "after the test write"
                                                                        : "after a first sheet"));
            play(place, when);
        }
    }
}

TEST(DocumentsLinks, TheFallbackIsHeldFromTheLocalApplicationDataItself)
{
    // The public documents refuse the sheet (a file stands at `OVELA`); a folder of the fallback is a link.
    struct Place {
        const char* name;
        std::filesystem::path (*at)(const std::filesystem::path& fallback);
    };
    const Place places[] = {
        {"the kind folder", [](const std::filesystem::path& fallback) { return fallback; }},
        {"OVELA", [](const std::filesystem::path& fallback) { return fallback.parent_path(); }},
        {"Velmora", [](const std::filesystem::path& fallback) { return fallback.parent_path().parent_path(); }},
    };
    const auto play = [](const Place& place, bool before_the_start) {
        TempProfile profile;
        const velmora::testing::LogCapture capture;
        const std::filesystem::path kind = default_output_dir(profile.inputs);
        std::filesystem::create_directories(kind.parent_path().parent_path());
        std::ofstream(kind.parent_path()) << "not a folder";
        const std::filesystem::path fallback = dossier_repli(kind, profile.inputs);
        const std::filesystem::path outside = profile.local_root / "outside";
        std::unique_ptr<PlantedLink> link;
        if (before_the_start) {
            link = std::make_unique<PlantedLink>(place.at(fallback), outside);
            try {
                dossier_ecriture(kind, profile.inputs);
                ADD_FAILURE() << "a fallback through a link";
            } catch (const DocumentFolderError& error) {
                EXPECT_NE(std::string(error.what()).find("dossier de repli non créé"), std::string::npos)
                    << error.what();
            }
        } else {
            ASSERT_EQ(dossier_ecriture(kind, profile.inputs), fallback);
            link = std::make_unique<PlantedLink>(place.at(fallback), outside);
            const std::optional<std::string> refusal = save_sheet(fallback);
            ASSERT_TRUE(refusal);
            EXPECT_TRUE(refusal->starts_with("le PDF n'a pas pu être écrit : dossier refusé")) << *refusal;
        }
        EXPECT_EQ(link->outside_entries(), PlantedLink::untouched());
        EXPECT_TRUE(link->still_a_link());
        // The public documents' refusal, then the fallback's.
        EXPECT_EQ(refusal_lines(capture), 2U);
    };
    for (const Place& place : places) {
        for (const bool before_the_start : {true, false}) {
            SCOPED_TRACE(std::string("a link at the fallback's ") + place.name
                         + (before_the_start ? ", planted before the start" : ", planted after the folder's choice"));
            play(place, before_the_start);
        }
    }
}

TEST(DocumentsLinks, EveryDocumentsFolderIsHeldFromTheFolderTheSystemKeeps)
{
    // The public documents folder for the kind folders under it, the local application data for their fallbacks
    // (both, without PUBLIC and LOCALAPPDATA, in the home folder), the folder above it for a folder a caller names.
    TempProfile profile;
    platform::FolderInputs home_only;
    home_only.environment = [](const std::string& name) -> std::optional<std::string> {
        return name == "HOME" ? std::optional<std::string>("/home/pharmacien") : std::nullopt;
    };
    const struct {
        std::filesystem::path folder;
        std::filesystem::path root;
    } cases[] = {
        {default_output_dir_kit_ccr(profile.inputs), profile.public_root / "Documents"},
        {dossier_repli(default_output_dir_kit_ccr(profile.inputs), profile.inputs), profile.local_root},
        {default_output_dir_bon_grippe(home_only), "/home/pharmacien/Documents"},
        {dossier_repli("/srv/docs/Bons", home_only), "/home/pharmacien"},
        {"/srv/docs/Bons", "/srv/docs"},
        {"/srv/OVELA/Bons", "/srv/OVELA"},
    };
    for (const auto& c : cases) {
        const core::FileUnder document = core::document_file(c.folder / SHEET);
        EXPECT_EQ(document.root, c.root) << c.folder;
        EXPECT_EQ(document.file, c.folder / SHEET);
        EXPECT_EQ(document.stray, core::StrayFolder::refuse);
    }
}

} // namespace
} // namespace velmora::entretien
