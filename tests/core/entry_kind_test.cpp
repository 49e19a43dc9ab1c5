/*
 * Builds one entry of each sort in a temporary folder, then asks for the kind of each by name and
 * compares it with a table. Links to a file, to a folder and to nothing must all read as links.
 */
#include "core/entry_kind.h"

#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmora::core {
namespace entry_kind_test {

TEST(EntryKind, TellsTheEntryItselfNeverWhatALinkLeadsTo)
{
    const QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    std::filesystem::create_directory(root / "dossier été");
    std::ofstream(root / "fichier.txt") << "x";
    ASSERT_EQ(::mkfifo((root / "tube").c_str(), 0600), 0);
    std::filesystem::create_symlink(root / "fichier.txt", root / "lien-fichier");
    std::filesystem::create_directory_symlink(root / "dossier été", root / "lien-dossier");
    // Following this link would find nothing and answer missing; the entry itself exists and is a
    // link.
    std::filesystem::create_symlink(root / "absent", root / "lien-pendant");

    const std::pair<const char*, EntryKind> cases[] = {
        {"dossier été", EntryKind::folder},
        {"fichier.txt", EntryKind::regular},
        {"tube", EntryKind::other},
        {"lien-fichier", EntryKind::link},
        {"lien-dossier", EntryKind::link},
        {"lien-pendant", EntryKind::link},
        {"absent", EntryKind::missing},
        {"absent/dessous", EntryKind::missing},
        // A file where a folder of the path should be.
        {"fichier.txt/dessous", EntryKind::missing},
    };
    // The names "absent" and those below a missing folder or a plain file all give missing, not an
    // error.
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(entry_kind(root / name), kind) << name;
    }
}

} // namespace entry_kind_test
} // namespace velmora::core
