// Another account turns a documents kind folder under the public documents into a link to a folder of its own,
// before the counter starts or between the folder's test write and a sheet's write: the sheet never lands there.
// The link is left as it is (a person may have set a kind folder up as a link): the folder is refused, its
// fallback under the local application data taken, or the sheet's write refused with its reason.

#include <filesystem>
#include <set>
#include <string>

#include <QString>
#include <gtest/gtest.h>

#include "entretien/documents_folders.h"
#include "entretien/pdf_doc.h"
#include "sheet_support.h"
#include "support/planted_link.h"

namespace velmora::entretien {
namespace {

using sheet_support::TempProfile;

TEST(DocumentsLinks, ASheetNeverLandsInTheFolderALinkAtItsKindFolderLeadsTo)
{
    enum class Planted { before_test_write, after_test_write };
    for (const Planted when : {Planted::before_test_write, Planted::after_test_write}) {
        SCOPED_TRACE(when == Planted::before_test_write ? "before the test write" : "after the test write");
        TempProfile profile;
        const std::filesystem::path kind = default_output_dir(profile.inputs);
        const std::filesystem::path outside = profile.public_root / "outside";
        std::unique_ptr<velmora::testing::PlantedLink> link;
        if (when == Planted::before_test_write) {
            link = std::make_unique<velmora::testing::PlantedLink>(kind, outside);
        }
        const std::filesystem::path folder = dossier_ecriture(kind, profile.inputs);
        if (when == Planted::after_test_write) {
            link = std::make_unique<velmora::testing::PlantedLink>(kind, outside);
        }
        PdfDoc doc(QStringLiteral("pied"));
        doc.paragraph(QStringLiteral("fiche"));
        bool saved = true;
        try {
            doc.save(folder / "Fiche_DUPONT_Jean_20260101_101010.pdf");
        } catch (const SheetWriteError& error) {
            saved = false;
            EXPECT_EQ(std::string(error.what()).find("DUPONT"), std::string::npos) << error.what();
        }
        EXPECT_EQ(link->outside_entries(), velmora::testing::PlantedLink::untouched());
        EXPECT_TRUE(link->still_a_link());
        if (when == Planted::before_test_write) {
            EXPECT_EQ(folder, dossier_repli(kind, profile.inputs));
            EXPECT_TRUE(saved);
        } else {
            EXPECT_FALSE(saved);
        }
    }
}

} // namespace
} // namespace velmora::entretien
