#include "entretien/documents_folders.h"

#include "sheet_support.h"

#include <algorithm>
#include <fstream>

#include <QCoreApplication>
#include <QDateTime>
#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/utf8_path.h"

namespace velmora::entretien {
namespace documents_folders_test {

using sheet_support::file_names;
using sheet_support::TempProfile;

TEST(DocumentFolders, DefaultFoldersHangFromPublicElseHome)
{
    TempProfile profile;
    EXPECT_EQ(default_output_dir(profile.inputs), profile.public_root / "Documents" / "OVELA" / "Entretiens opioïdes");
    EXPECT_EQ(default_output_dir_fe(profile.inputs).filename(), "Entretiens femme enceinte");
    EXPECT_EQ(default_output_dir_angine(profile.inputs).filename(), "TROD angine");
    EXPECT_EQ(default_output_dir_cystite(profile.inputs).filename(), "TROD cystite");
    EXPECT_EQ(default_output_dir_kit_ccr(profile.inputs).filename(), "Kit dépistage colorectal");
    EXPECT_FALSE(std::filesystem::exists(default_output_dir(profile.inputs)));

    // PUBLIC and LOCALAPPDATA set but empty count as unset: both roots become the home folder.
    platform::FolderInputs empty_vars;
    empty_vars.environment = [](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME") {
            return "/home/pharmacien";
        }
        return std::string();
    };
    EXPECT_EQ(default_output_dir_angine(empty_vars), "/home/pharmacien/Documents/OVELA/TROD angine");
    EXPECT_EQ(dossier_repli("/x/TROD angine", empty_vars), "/home/pharmacien/Velmora/OVELA/TROD angine");
}

TEST(DocumentFolders, LeftoversOfAKilledWriteGoAtStartAndNothingElseDoes)
{
    TempProfile profile;
    const std::filesystem::path avk = profile.public_root / "Documents" / "OVELA" / "Entretiens AVK";
    const std::filesystem::path vouchers = profile.local_root / "Velmora" / "OVELA" / "Bons vaccination";
    const std::filesystem::path elsewhere = profile.public_root / "ailleurs";
    for (const auto& folder : {avk / "sous", vouchers, elsewhere}) {
        std::filesystem::create_directories(folder);
    }
    const auto plant = [](const std::filesystem::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    };
    plant(avk / "AMELI_AVK_E1_DUPONT_Jean_20250101_101010.pdf.tmp", "%PDF-1.7\n% cut short");
    plant(avk / "AVK_DUPONT_Jean_20250101_101011.pdf.tmp", "");
    plant(vouchers / "BON_VACCIN_20250101_101012.pdf.tmp", "%PDF-1.4\n");
    // Not ours: a finished document, other temporary files, a file that is no PDF, a link and what it leads to, a
    // folder, a file of a subfolder, a file outside the documents folders.
    plant(avk / "AVK_DUPONT_Jean_20250101_101010.pdf", "%PDF-1.7 whole");
    plant(avk / "notes.txt.tmp", "%PDF-");
    plant(avk / ".pdf.tmp", "%PDF-");
    plant(avk / "autre.pdf.tmp", "pas un PDF");
    plant(elsewhere / "cible.pdf.tmp", "%PDF-1.7");
    std::filesystem::create_symlink(elsewhere / "cible.pdf.tmp", avk / "lien.pdf.tmp");
    std::filesystem::create_directory(avk / "dossier.pdf.tmp");
    plant(avk / "sous" / "AVK_X_Y_20250101_101010.pdf.tmp", "%PDF-1.7");

    EXPECT_EQ(remove_documents_leftovers(profile.inputs), 3U);
    EXPECT_EQ(file_names(avk), (std::vector<std::string> {".pdf.tmp", "AVK_DUPONT_Jean_20250101_101010.pdf",
                                                          "autre.pdf.tmp", "dossier.pdf.tmp", "lien.pdf.tmp",
                                                          "notes.txt.tmp", "sous"}));
    EXPECT_TRUE(file_names(vouchers).empty());
    EXPECT_EQ(file_names(elsewhere), std::vector<std::string> {"cible.pdf.tmp"});
    EXPECT_EQ(file_names(avk / "sous"), std::vector<std::string> {"AVK_X_Y_20250101_101010.pdf.tmp"});
    EXPECT_EQ(remove_documents_leftovers(profile.inputs), 0U);
}

TEST(DocumentFolders, WhatAKilledTestWriteLeftGoesAtTheNextStart)
{
    TempProfile profile;
    const std::filesystem::path angine = default_output_dir_angine(profile.inputs);
    std::filesystem::create_directories(angine);
    const auto plant = [&angine](const std::string& name, const std::string& bytes = {}) {
        std::ofstream(angine / name, std::ios::binary) << bytes;
    };
    // Killed before the probe's rename (its temporary file), and between its rename and its removal.
    const std::string probe = nom_sonde_ecriture();
    plant(core::utf8_of_path(core::fresh_temporary_path_for(probe, "0123456789abcdef")));
    plant(probe);
    plant(".ecriture_4242_139874529718976.tmp");
    // Not a probe's: a file with bytes, other names.
    plant(".ecriture_4243_1.tmp", "%PDF-1.7");
    for (const char* name : {".ecriture_x_1.tmp", ".ecriture_4242.tmp", ".ecriture_1_2.0123456789ABCDEF.tmp.tmp",
                             ".ecriture_1_2.0123456789abcdef.tmp", "ecriture_1_2.tmp"}) {
        plant(name);
    }

    EXPECT_EQ(remove_documents_leftovers(profile.inputs), 3U);
    EXPECT_EQ(file_names(angine),
              (std::vector<std::string> {".ecriture_1_2.0123456789ABCDEF.tmp.tmp", ".ecriture_1_2.0123456789abcdef.tmp",
                                         ".ecriture_4242.tmp", ".ecriture_4243_1.tmp", ".ecriture_x_1.tmp",
                                         "ecriture_1_2.tmp"}));
    // The next test write in the folder leaves nothing either.
    EXPECT_EQ(dossier_ecriture(angine, profile.inputs), angine);
    EXPECT_EQ(file_names(angine).size(), 6U);
}

TEST(DocumentFolders, ADocumentsRootThatIsALinkOrLiesBelowOneIsLeftAlone)
{
    // A folder elsewhere whose kind folder holds a partial of its own, reached through a link at a documents root
    // or at a folder above one, below the folder the system keeps: the folders the writers refuse too. The public
    // documents folder itself is that folder, which the writers hold the documents from as it stands: the sweep
    // takes it as they do, and cleans what a killed write left where it leads.
    struct Case {
        const char* name;
        std::filesystem::path (*link)(const TempProfile&);
        std::filesystem::path (*leads_to)(const std::filesystem::path& outside);
        bool swept = false;
    };
    const Case cases[] = {
        {"the fallback root", [](const TempProfile& p) { return p.local_root / "Velmora" / "OVELA"; },
         [](const std::filesystem::path& outside) { return outside; }},
        {"the folder above the fallback root", [](const TempProfile& p) { return p.local_root / "Velmora"; },
         [](const std::filesystem::path& outside) { return outside.parent_path(); }},
        {"the public root", [](const TempProfile& p) { return p.public_root / "Documents" / "OVELA"; },
         [](const std::filesystem::path& outside) { return outside; }},
        {"the public documents folder", [](const TempProfile& p) { return p.public_root / "Documents"; },
         [](const std::filesystem::path& outside) { return outside.parent_path(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProfile profile;
        const std::filesystem::path outside = profile.public_root / "ailleurs" / "OVELA";
        std::filesystem::create_directories(outside / "Bons vaccination");
        std::ofstream(outside / "Bons vaccination" / "BON_VACCIN_20250101_101012.pdf.tmp", std::ios::binary)
            << "%PDF-1.4\n";
        std::filesystem::create_directories(c.link(profile).parent_path());
        std::filesystem::create_directory_symlink(c.leads_to(outside), c.link(profile));

        EXPECT_EQ(remove_documents_leftovers(profile.inputs), c.swept ? 1U : 0U);
        EXPECT_EQ(file_names(outside / "Bons vaccination"),
                  c.swept ? std::vector<std::string> {}
                          : std::vector<std::string> {"BON_VACCIN_20250101_101012.pdf.tmp"});
    }
}

TEST(DocumentFolders, AKindFolderExchangedForALinkDuringTheSweepLosesNothingOfTheFolderItLeadsTo)
{
    // Another account exchanges a kind folder for a link to a folder of its choosing, at the moment the sweep
    // reaches it: before the folder is held, or once it is held and its listing opens.
    struct Case {
        const char* moment;
        bool before_listing;
        std::vector<std::string> left_in_the_moved_folder;
    };
    const Case cases[] = {
        {"before holding", false, {"AVK_DUPONT_Jean_20250101_101011.pdf.tmp"}},
        // The folder held is the kind folder itself, wherever it was moved: its own leftover goes.
        {"before listing", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        TempProfile profile;
        const std::filesystem::path avk = profile.public_root / "Documents" / "OVELA" / "Entretiens AVK";
        const std::filesystem::path moved = profile.public_root / "moved";
        const std::filesystem::path other = profile.public_root / "other";
        std::filesystem::create_directories(avk);
        std::filesystem::create_directories(other);
        std::ofstream(avk / "AVK_DUPONT_Jean_20250101_101011.pdf.tmp", std::ios::binary) << "%PDF-1.7";
        std::ofstream(other / "theirs.pdf.tmp", std::ios::binary) << "%PDF-1.4";
        const auto exchange = [&](const std::filesystem::path& kind_folder) {
            if (kind_folder == avk) {
                std::filesystem::rename(avk, moved);
                std::filesystem::create_directory_symlink(other, avk);
            }
        };
        DocumentsSweepHooks hooks;
        (c.before_listing ? hooks.before_listing : hooks.before_holding) = exchange;

        EXPECT_EQ(remove_documents_leftovers(profile.inputs, hooks), c.left_in_the_moved_folder.empty() ? 1U : 0U);
        EXPECT_EQ(file_names(other), std::vector<std::string> {"theirs.pdf.tmp"});
        EXPECT_EQ(file_names(moved), c.left_in_the_moved_folder);
    }
}

TEST(DocumentFolders, ListedNamesThatAreNoTextNeverStopTheSweep)
{
    // Names other programs may give: bytes that begin no UTF-8 character, a character cut short, Latin-1 accents.
    // None is a name the program writes: each is passed over, and the rest of the folder still swept.
    TempProfile profile;
    const std::filesystem::path avk = profile.public_root / "Documents" / "OVELA" / "Entretiens AVK";
    const std::filesystem::path odd_kind = profile.public_root / "Documents" / "OVELA" / "Kind\xff";
    std::filesystem::create_directories(avk);
    std::filesystem::create_directories(odd_kind);
    const std::vector<std::string> odd_names = {"\xff.pdf.tmp", "AVK_\xc3.pdf.tmp", "AVK_h\xe9l\xe8ne.pdf.tmp",
                                                "\xed\xa0\x80.pdf.tmp", "AVK_\xf4\x90\x80\x80.pdf.tmp"};
    for (const std::string& name : odd_names) {
        std::ofstream(avk / name, std::ios::binary) << "%PDF-1.7";
    }
    std::ofstream(avk / "AVK_HÉLÈNE_Zoé_20250101_101011.pdf.tmp", std::ios::binary) << "%PDF-1.7";
    std::ofstream(odd_kind / "AVK_X_Y_20250101_101011.pdf.tmp", std::ios::binary) << "%PDF-1.7";

    std::size_t removed = 0;
    EXPECT_NO_THROW(removed = remove_documents_leftovers(profile.inputs));
    EXPECT_EQ(removed, 1U);
    std::vector<std::string> expected = odd_names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(file_names(avk), expected);
    EXPECT_EQ(file_names(odd_kind), std::vector<std::string> {"AVK_X_Y_20250101_101011.pdf.tmp"});
}

TEST(DocumentFolders, FallbackKeepsTheNormalisedLastComponent)
{
    TempProfile profile;
    const std::filesystem::path expected = profile.local_root / "Velmora" / "OVELA" / "TROD cystite";
    for (const char* folder : {"/srv/docs/TROD cystite", "/srv/docs/TROD cystite/", "/srv/docs//TROD cystite/.",
                               "/srv/docs/other/../TROD cystite"}) {
        EXPECT_EQ(dossier_repli(folder, profile.inputs), expected) << folder;
    }
}

TEST(DocumentFolders, WritableFolderIsReturnedUnchangedWithoutProbeLeft)
{
    TempProfile profile;
    const std::filesystem::path existing = profile.public_root / "existing";
    std::filesystem::create_directories(existing);
    EXPECT_EQ(dossier_ecriture(existing, profile.inputs), existing);
    EXPECT_TRUE(file_names(existing).empty());

    // Missing folders (and parents) are created; the path is returned as given, not normalised.
    const std::filesystem::path missing = profile.public_root / "a" / "b" / "." / "TROD angine";
    EXPECT_EQ(dossier_ecriture(missing, profile.inputs), missing);
    EXPECT_TRUE(std::filesystem::is_directory(missing));
    EXPECT_TRUE(file_names(missing).empty());
    EXPECT_TRUE(file_names(profile.local_root).empty());
}

TEST(DocumentFolders, RefusedFolderFallsBackToTheCreatedPerUserFolder)
{
    TempProfile profile;
    // A file where the Documents folder should be: nothing can be created below it (whatever the rights of
    // the account running the tests).
    std::ofstream(profile.public_root / "Documents") << "not a folder";
    const std::filesystem::path wanted = default_output_dir_angine(profile.inputs);
    const std::filesystem::path expected = profile.local_root / "Velmora" / "OVELA" / "TROD angine";
    EXPECT_EQ(dossier_ecriture(wanted, profile.inputs), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));

    // A path naming an existing file.
    const std::filesystem::path file = profile.public_root / "fichier";
    std::ofstream(file) << "x";
    EXPECT_EQ(dossier_ecriture(file, profile.inputs), profile.local_root / "Velmora" / "OVELA" / "fichier");
}

TEST(DocumentFolders, UnusableFallbackIsAClearErrorWithoutPath)
{
    TempProfile profile;
    std::ofstream(profile.public_root / "Documents") << "x";
    std::ofstream(profile.local_root / "Velmora") << "x";
    try {
        dossier_ecriture(default_output_dir(profile.inputs), profile.inputs);
        FAIL() << "no error";
    } catch (const DocumentFolderError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("dossier de repli"), std::string::npos) << message;
        EXPECT_EQ(message.find(profile.local_root.string()), std::string::npos) << message;
    }
    EXPECT_THROW(dossier_ecriture("", profile.inputs), std::invalid_argument);
}

TEST(DocumentFolders, ProbeNameCarriesProcessAndThread)
{
    const std::string name = nom_sonde_ecriture();
    EXPECT_TRUE(name.starts_with(".ecriture_" + std::to_string(QCoreApplication::applicationPid()) + "_")) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
}

TEST(Sanitize, CleansNamesForFileNames)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"", "anonyme"},
        {"   ", "anonyme"},
        {"***", "anonyme"},
        {"  Jean   Paul  ", "Jean_Paul"},
        {"D'Arc-Levy", "D_Arc-Levy"},
        {"a _ b", "a___b"},
        {"_x_", "x"},
        {"-x-", "-x-"},
        {"Éloïse ç ü", "Éloïse_ç_ü"},
        {"2×3÷4", "2×3÷4"},
        {"œuvre", "uvre"},
        {"Cœur", "C_ur"},
        {"Rene\u0301", "Rene"},
        {"Re\u0301my", "Re_my"},
        {"a/b\\..c", "a_b_c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::_sanitize(c.input), c.expected) << c.input;
    }
}

TEST(Sanitize, SheetFileNameJoinsPrefixNamesAndTimeStamp)
{
    const QDateTime date(QDate(2025, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(nom_fichier_fiche("TROD_angine", " Dupont ", "", date), "TROD_angine_Dupont_anonyme_20250305_140709.pdf");
}

} // namespace documents_folders_test
} // namespace velmora::entretien
