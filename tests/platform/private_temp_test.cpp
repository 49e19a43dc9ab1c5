#include "platform/private_temp.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files.h"

namespace private_temp_test {

using velmora::platform::private_temp_folder;

mode_t mode_of(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777u;
}

class PrivateTempFolder : public ::testing::Test {
protected:
    std::filesystem::path root() const { return std::filesystem::path(dir_.path().toStdString()); }
    std::filesystem::path expected() const { return root() / ("velmora-updater-" + std::to_string(::getuid())); }

    QTemporaryDir dir_;
};

TEST_F(PrivateTempFolder, IsMadeForItsOwnerAloneAndFoundAgain)
{
    const mode_t before = ::umask(0);
    const auto made = private_temp_folder(root(), "velmora-updater");
    ::umask(before);
    ASSERT_EQ(made, expected());
    EXPECT_TRUE(std::filesystem::is_directory(*made));
    EXPECT_EQ(mode_of(*made), 0700u);

    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(*made / "kept.txt", "kept"));
    EXPECT_EQ(private_temp_folder(root(), "velmora-updater"), expected());
    EXPECT_EQ(velmora::core::read_file_bytes(*made / "kept.txt"), "kept");
}

// The folder private_temp_folder would use again is found, and nothing is made where there is none.
TEST_F(PrivateTempFolder, AnExistingOneIsFoundWithoutMakingAny)
{
    using velmora::platform::existing_private_temp_folder;
    EXPECT_EQ(existing_private_temp_folder(root() / "absent", "velmora-updater"), std::nullopt);
    EXPECT_EQ(existing_private_temp_folder(root(), "velmora-updater"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(root())) << "nothing made";

    const auto made = private_temp_folder(root(), "velmora-updater");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(existing_private_temp_folder(root(), "velmora-updater"), made);

    // Under a name taken by a link, the earlier folder with a random end, never the link's folder.
    const auto elsewhere = root() / "elsewhere";
    ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
    std::filesystem::create_directory_symlink(elsewhere, root() / ("taken-" + std::to_string(::getuid())));
    EXPECT_EQ(existing_private_temp_folder(root(), "taken"), std::nullopt);
    const auto fresh = private_temp_folder(root(), "taken");
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(existing_private_temp_folder(root(), "taken"), fresh);
}

TEST_F(PrivateTempFolder, AnOwnFolderOpenToOthersIsClosed)
{
    ASSERT_TRUE(std::filesystem::create_directory(expected()));
    ASSERT_EQ(::chmod(expected().c_str(), 0777), 0);
    EXPECT_EQ(private_temp_folder(root(), "velmora-updater"), expected());
    EXPECT_EQ(mode_of(expected()), 0700u);
}

// A name taken by what is not a folder of the user's own is left alone: a folder with a name nobody can guess is
// made instead, and found again while the name stays taken.
TEST_F(PrivateTempFolder, ANameTakenByWhatIsNotAnOwnFolderGivesAFreshFolder)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& at, const std::filesystem::path& elsewhere)> plant;
    };
    const Case cases[] = {
        {"link to a folder",
         [](const auto& at, const auto& elsewhere) { std::filesystem::create_directory_symlink(elsewhere, at); }},
        {"dangling link",
         [](const auto& at, const auto& elsewhere) { std::filesystem::create_symlink(elsewhere / "none", at); }},
        {"file", [](const auto& at, const auto&) { ASSERT_TRUE(velmora::core::unheld::write_file_atomic(at, "x")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh_root;
        dir_.swap(fresh_root);
        const auto elsewhere = root() / "elsewhere";
        ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
        ASSERT_EQ(::chmod(elsewhere.c_str(), 0777), 0);
        c.plant(expected(), elsewhere);

        const auto fresh = private_temp_folder(root(), "velmora-updater");
        ASSERT_TRUE(fresh.has_value());
        EXPECT_EQ(fresh->parent_path(), root());
        const std::string name = fresh->filename().string();
        EXPECT_TRUE(name.starts_with(expected().filename().string() + "-")) << name;
        EXPECT_EQ(name.size(), expected().filename().string().size() + 7) << name;
        EXPECT_EQ(mode_of(*fresh), 0700u);
        EXPECT_EQ(private_temp_folder(root(), "velmora-updater"), fresh) << "found again";
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "none"));
        EXPECT_EQ(mode_of(elsewhere), 0777u); // never made private through the link
    }
}

// However many names of the fresh form another user plants, the earlier fresh folder is found again: no run
// leaves a new folder behind.
TEST_F(PrivateTempFolder, SquattedNamesNeverMakeANewFolderEachRun)
{
    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(expected(), "taken"));
    const auto fresh = private_temp_folder(root(), "velmora-updater");
    ASSERT_TRUE(fresh.has_value());
    const std::string base = expected().filename().string() + "-";
    for (int i = 0; i < 300; ++i) {
        char suffix[7];
        std::snprintf(suffix, sizeof suffix, "%06d", i);
        ASSERT_TRUE(velmora::core::unheld::write_file_atomic(root() / (base + suffix), "squatted"));
    }
    for (int run = 0; run < 5; ++run) {
        EXPECT_EQ(private_temp_folder(root(), "velmora-updater"), fresh) << run;
    }
    std::size_t folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root())) {
        folders += entry.is_directory() ? 1 : 0;
    }
    EXPECT_EQ(folders, 1U);
}

TEST_F(PrivateTempFolder, AFolderOfAnotherAccountGivesAFreshFolder)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "only the superuser can give a folder to another account";
    }
    ASSERT_TRUE(std::filesystem::create_directory(expected()));
    ASSERT_EQ(::chmod(expected().c_str(), 0700), 0);
    ASSERT_EQ(::chown(expected().c_str(), 65534, 65534), 0);
    const auto fresh = private_temp_folder(root(), "velmora-updater");
    ASSERT_TRUE(fresh.has_value());
    EXPECT_NE(*fresh, expected());
    EXPECT_EQ(fresh->parent_path(), root());
}

} // namespace private_temp_test
