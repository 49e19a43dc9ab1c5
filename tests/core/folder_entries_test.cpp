#include "core/folder_entries.h"

#include <algorithm>
#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/files.h"

namespace velmora::core {
namespace folder_entries_test {

// Names that another program may give a file here: bytes, not text. Each is listed as well-formed UTF-8 (which a
// JSON writer takes) and reached through its listed path, never through a name made back from that text.
TEST(FolderEntries, NamesOfMalformedBytesComeAsTextAndTheEntriesStillReached)
{
    const QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    const std::pair<std::string, std::string> cases[] = {
        // name on disk, name listed
        {"H\xC3\xA9l\xC3\xA8ne.pdf", "H\xC3\xA9l\xC3\xA8ne.pdf"},
        {"\xFF.log", "\xEF\xBF\xBD.log"},
        {"velmora.log.\xC3", "velmora.log.\xEF\xBF\xBD"},
        // Latin-1 "é": a byte that begins a character the next byte does not continue.
        {"r\xE9sultat.pdf", "r\xEF\xBF\xBDsultat.pdf"},
        // A surrogate written in UTF-8 (CESU), and an over-long "/".
        {"wph\xED\xA0\x80.pdf.tmp", "wph\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.pdf.tmp"},
        {"a\xC0\xAFz", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
    };
    for (const auto& [on_disk, listed] : cases) {
        std::ofstream(root / on_disk) << on_disk;
    }

    const auto entries = folder_entries(root);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), std::size(cases));
    for (const auto& [on_disk, listed] : cases) {
        SCOPED_TRACE(listed);
        const auto found = std::find_if(entries->begin(), entries->end(),
                                        [&](const FolderEntry& entry) { return entry.path == root / on_disk; });
        ASSERT_NE(found, entries->end());
        EXPECT_EQ(found->name, listed);
        EXPECT_NO_THROW(static_cast<void>(nlohmann::json(found->name).dump()));
        EXPECT_EQ(read_file_bytes(found->path), on_disk);
    }
}

TEST(FolderEntries, AFolderThatCannotBeListedGivesNothing)
{
    const QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    std::ofstream(root / "fichier.txt") << "x";
    std::filesystem::create_directory(root / "vide");

    EXPECT_FALSE(folder_entries(root / "absent").has_value());
    EXPECT_FALSE(folder_entries(root / "fichier.txt").has_value());
    ASSERT_TRUE(folder_entries(root / "vide").has_value());
    EXPECT_TRUE(folder_entries(root / "vide")->empty());
}

} // namespace folder_entries_test
} // namespace velmora::core
