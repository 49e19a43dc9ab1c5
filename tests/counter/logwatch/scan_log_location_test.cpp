#include "counter/logwatch/scan_log_location.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/desk/desk.h"
#include "platform/folders.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace scan_log_location_test {

using velmora::testing::LogCapture;

TEST(ZevevidazCandidates, WpharmaDirFirstThenEachDriveInOrder)
{
    const auto candidates = zevevidaz_candidates("  D:\\RarAzuvuv  ");
    ASSERT_EQ(candidates.size(), 14u);
    EXPECT_EQ(candidates[0], "D:\\RarAzuvuv\\zevevidaz.log");
    EXPECT_EQ(candidates[1], "D:\\RarAzuvuv\\zevevidaz.log.txt");
    EXPECT_EQ(candidates[2], "C:\\WPHARMA\\zevevidaz.log");
    EXPECT_EQ(candidates[3], "C:\\WPHARMA\\zevevidaz.log.txt");
    EXPECT_EQ(candidates[13], "H:\\WPHARMA\\zevevidaz.log.txt");

    const auto without_dir = zevevidaz_candidates(" \t");
    ASSERT_EQ(without_dir.size(), 12u);
    EXPECT_EQ(without_dir.front(), "C:\\WPHARMA\\zevevidaz.log");
    EXPECT_EQ(zevevidaz_candidates("E:\\WPHARMA\\")[0], "E:\\WPHARMA\\zevevidaz.log");
}

TEST(ZevevidazCandidates, FallbackIsTheLogInTheRememberedFolderOrDriveC)
{
    EXPECT_EQ(zevevidaz_fallback(""), "C:\\WPHARMA\\zevevidaz.log");
    EXPECT_EQ(zevevidaz_fallback(" D:\\WPHARMA "), "D:\\WPHARMA\\zevevidaz.log");
}

TEST(ZevevidazCandidates, WpharmaDirSettingIsATrimmedTextOrEmpty)
{
    EXPECT_EQ(wpharma_dir_setting({{"wpharma_dir", "  E:\\WPHARMA \n"}}), "E:\\WPHARMA");
    EXPECT_EQ(wpharma_dir_setting({{"wpharma_dir", nullptr}}), "");
    EXPECT_EQ(wpharma_dir_setting({{"wpharma_dir", 12}}), "");
    EXPECT_EQ(wpharma_dir_setting({{"num_pharma", "x"}}), "");
    EXPECT_EQ(wpharma_dir_setting(nlohmann::json()), "");
}

// Drives C: to H: mapped to folders of a temporary directory, as the simulated desk maps them.
class ZevevidazDiscovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        reset_drives();
    }

    // Empty drive folders.
    void reset_drives()
    {
        std::filesystem::remove_all(root_.path().toStdString());
        for (const char drive : std::string("CDEFGH")) {
            const auto folder = std::filesystem::path(root_.path().toStdString()) / std::string(1, drive);
            std::filesystem::create_directories(folder);
            desk_.drives[std::string(1, drive) + ":"] = folder;
        }
    }

    void create(const std::string& windows_path)
    {
        const auto local = platform::map_windows_path(windows_path, desk_);
        ASSERT_TRUE(local);
        std::filesystem::create_directories(local->parent_path());
        std::ofstream(*local) << "3400930000001\n";
    }

    WindowsPathResolver resolver() const
    {
        return [desk = desk_](std::string_view path) { return platform::map_windows_path(path, desk); };
    }

    QTemporaryDir root_;
    platform::Desk desk_;
};

TEST_F(ZevevidazDiscovery, ExistingFilesAreFoundInCandidateOrder)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string wpharma_dir;
        std::string expected;
    };
    const Case cases[] = {
        {"remembered folder on D wins over C", {"C:\\WPHARMA\\zevevidaz.log", "D:\\WPHARMA\\zevevidaz.log"},
            "D:\\WPHARMA", "D:\\WPHARMA\\zevevidaz.log"},
        {"txt in the remembered folder before any drive",
            {"C:\\WPHARMA\\zevevidaz.log", "F:\\Pharma\\zevevidaz.log.txt"}, "F:\\Pharma",
            "F:\\Pharma\\zevevidaz.log.txt"},
        {"no remembered folder: first drive holding it", {"E:\\WPHARMA\\zevevidaz.log"}, "",
            "E:\\WPHARMA\\zevevidaz.log"},
        {"remembered folder used trimmed", {"G:\\W\\zevevidaz.log"}, "  G:\\W\t", "G:\\W\\zevevidaz.log"},
        {"log before txt on the same drive", {"H:\\WPHARMA\\zevevidaz.log.txt", "H:\\WPHARMA\\zevevidaz.log"}, "",
            "H:\\WPHARMA\\zevevidaz.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_drives();
        for (const auto& file : c.files) {
            create(file);
        }
        LogCapture capture;
        const auto location = discover_zevevidaz_path(c.wpharma_dir, resolver());
        EXPECT_EQ(location.windows_path, c.expected);
        EXPECT_TRUE(location.exists);
        EXPECT_EQ(location.local_path, *platform::map_windows_path(c.expected, desk_));
        EXPECT_TRUE(capture.messages(spdlog::level::warn).empty());
    }
}

TEST_F(ZevevidazDiscovery, NothingFoundWatchesTheFallbackAndWarns)
{
    using Case = std::pair<std::string, std::string>;
    for (const auto& [wpharma_dir, expected] :
        {Case{"D:\\WPHARMA", "D:\\WPHARMA\\zevevidaz.log"}, Case{"", "C:\\WPHARMA\\zevevidaz.log"}}) {
        SCOPED_TRACE(wpharma_dir);
        LogCapture capture;
        const auto location = discover_zevevidaz_path(wpharma_dir, resolver());
        EXPECT_EQ(location.windows_path, expected);
        EXPECT_FALSE(location.exists);
        EXPECT_EQ(location.local_path, *platform::map_windows_path(expected, desk_));
        const auto warnings = capture.messages(spdlog::level::warn);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], "[ZEVEVIDAZ] Aucun zevevidaz.log existant — surveillance de " + expected
                + " (sera lu dès sa création par RarAzuvuv)");
    }
}

TEST(ZevevidazDiscoveryWithoutDrives, UnmappedDrivesGiveTheFallbackText)
{
    LogCapture capture;
    const auto location = discover_zevevidaz_path("", [](std::string_view) -> std::optional<std::filesystem::path> {
        throw std::runtime_error("no desk");
    });
    EXPECT_EQ(location.windows_path, "C:\\WPHARMA\\zevevidaz.log");
    EXPECT_EQ(location.local_path, std::filesystem::path("C:\\WPHARMA\\zevevidaz.log"));
    EXPECT_FALSE(location.exists);
    EXPECT_EQ(capture.messages(spdlog::level::warn).size(), 1u);
}

} // namespace
} // namespace velmora::counter
