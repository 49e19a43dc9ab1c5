// The folders made, the current folder read and the paths made absolute for the programs: done as std::filesystem does them, a refusal said
// with the step, the path and the cause in the program's French, never the C runtime's words that the standard
// library's own filesystem_error carries ("filesystem error: cannot create directories: Not a directory [...]").

#include "core/filesystem_steps.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/system_failure.h"
#include "core/utf8_path.h"

namespace velmora::core {
namespace filesystem_steps_test {

namespace fs = std::filesystem;

fs::path folder_of(const QTemporaryDir& dir)
{
    return path_from_utf8(dir.path().toStdString());
}

std::string refusal_of(const std::function<void()>& step)
{
    try {
        step();
    } catch (const SystemFailure& failure) {
        return failure.what();
    }
    return "nothing refused";
}

TEST(CreateFolders, MakesWhatIsMissingAndSaysARefusalInFrench)
{
    QTemporaryDir dir;
    const fs::path root = folder_of(dir);
    create_folders(root / "données" / "logs");
    create_folders(root / "données" / "logs");
    EXPECT_TRUE(fs::is_directory(root / "données" / "logs"));

    std::ofstream(root / "fichier") << "x";
    const fs::path below_a_file = root / "fichier" / "logs";
    EXPECT_EQ(refusal_of([&] { create_folders(below_a_file); }),
              "impossible de créer le dossier " + utf8_of_path(below_a_file) + " : Ce n'est pas un dossier");
    EXPECT_EQ(refusal_of([&] { create_folders(root / "fichier"); }),
              "impossible de créer le dossier " + utf8_of_path(root / "fichier") + " : Ce n'est pas un dossier");
}

// The current folder is the process's own: each case puts it back.
class AbsolutePath : public ::testing::Test {
protected:
    void TearDown() override { fs::current_path(before_); }

    const fs::path before_ = fs::current_path();
};

TEST_F(AbsolutePath, ReadsTheCurrentFolderForARelativePathOnly)
{
    QTemporaryDir dir;
    const fs::path here = folder_of(dir);
    fs::current_path(here);
    EXPECT_EQ(current_folder(), fs::current_path());
    EXPECT_EQ(absolute_path("logs/velmora.log"), fs::current_path() / "logs/velmora.log");
    EXPECT_EQ(absolute_path(here / "x"), here / "x");
    EXPECT_EQ(refusal_of([] { static_cast<void>(absolute_path("")); }),
              "impossible de situer un chemin vide : Demande invalide");
}

TEST_F(AbsolutePath, SaysInFrenchThatTheCurrentFolderIsGone)
{
    const fs::path gone = [] {
        QTemporaryDir dir;
        dir.setAutoRemove(false);
        return folder_of(dir);
    }();
    fs::current_path(gone);
    fs::remove(gone);
    std::error_code asked;
    static_cast<void>(fs::current_path(asked));
    if (!asked) {
        GTEST_SKIP() << "this system still gives a removed current folder";
    }
    EXPECT_EQ(refusal_of([] { static_cast<void>(absolute_path("velmora.log")); }),
              "impossible de lire le dossier courant pour situer velmora.log : Fichier ou dossier introuvable");
    EXPECT_EQ(refusal_of([] { static_cast<void>(current_folder()); }),
              "impossible de lire le dossier courant : Fichier ou dossier introuvable");
    EXPECT_EQ(absolute_path("/ailleurs/velmora.log"), fs::path("/ailleurs/velmora.log"));
}

} // namespace filesystem_steps_test
} // namespace velmora::core
