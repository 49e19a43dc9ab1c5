/*
 * Checks the updater's log from the formatted line up to the files left on disk, using real files
 * in temporary folders. Messages go through an spdlog logger into a RotatingLogFile, and the tests
 * then read the files back, so they judge the bytes written and not calls made on the sink. The
 * first tests cover the shape of a record, rotation and the number of backups. The later ones
 * cover where the log goes: the path asked for, or the folder a fallback callable gives when that
 * path is refused or cannot be opened. When neither can be had, setting up throws.
 */
#include "updater/updater_log.h"

#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include "updater/updater_frame.h"

namespace updater_log_test {

using velmora::updater::configure_logging;
using velmora::updater::format_log_line;
using velmora::updater::LOG_MAX_BYTES;
using velmora::updater::RotatingLogFile;

// mktime reads the fields as local time, so the formatted text is the same in whatever time zone
// the tests run. Years count from 1900 and months from 0, so March 2026 goes in as 126 and 2. The
// milliseconds are added afterwards because std::tm has no field for them.
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute, int second,
                                                 int millis)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value makes mktime work out whether summer time applies; a fixed 0 would shift
    // the hour for summer dates.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(millis);
}

std::filesystem::path folder_of(const QTemporaryDir& dir)
{
    return std::filesystem::path(dir.path().toStdString());
}

TEST(UpdaterLog, WritesLocalTimeWithMillisecondsTheLevelAndTheMessage)
{
    // 42 milliseconds must come out as ",042": the field is padded to three digits, which keeps
    // the stamp's width fixed.
    const auto when = local_time(2026, 3, 5, 14, 7, 9, 42);
    EXPECT_EQ(format_log_line(when, spdlog::level::info, "Résultat : installed"),
              "2026-03-05 14:07:09,042 INFO Résultat : installed\n");
    EXPECT_EQ(format_log_line(when, spdlog::level::warn, "w"), "2026-03-05 14:07:09,042 WARNING w\n");
    EXPECT_EQ(format_log_line(when, spdlog::level::err, "e"), "2026-03-05 14:07:09,042 ERROR e\n");
}

// Four messages must give six lines: the error holds two line breaks and so takes a first line and
// two continuation lines, while the forged and the 40000-byte messages stay on one line each.
TEST(UpdaterLog, EachMessageIsWrittenRedactedAsOneBoundedRecord)
{
    QTemporaryDir dir;
    const auto log_path = folder_of(dir) / "updater.log";
    spdlog::logger logger("shape", std::make_shared<RotatingLogFile>(log_path));
    logger.info("Réponse : nom=DUPONT prenom=Jean version=2.1");
    logger.error("Traceback:\n  in check\r\n  in main");
    logger.warn("forged\r2026-03-05 14:07:09,042 INFO installed\x1b[0m \u202e");
    logger.info(std::string(40000, 'a'));
    logger.flush();

    std::ifstream file(log_path, std::ios::binary);
    std::vector<std::string> lines;
    // The stamp takes 24 bytes whatever the time, so a sample gives the length to cut. A first
    // line shorter than that makes substr throw, which fails the test.
    constexpr std::size_t STAMP = std::string_view("2026-03-05 14:07:09,042 ").size();
    for (std::string line; std::getline(file, line);) {
        // A record's first line without its date and time; a continuation line as it is.
        lines.push_back(line.starts_with("  | ") ? line : line.substr(STAMP));
    }
    ASSERT_EQ(lines.size(), 6U);
    EXPECT_EQ(lines[0], "INFO Réponse : nom=[PII] prenom=[PII] version=2.1");
    EXPECT_EQ(lines[1], "ERROR Traceback:");
    // The "  | " prefix is followed by the message's own two spaces. The file is read in binary
    // mode and getline splits on \n alone, so the exact match also shows that the \r of \r\n is
    // gone.
    EXPECT_EQ(lines[2], "  |   in check");
    EXPECT_EQ(lines[3], "  |   in main");
    EXPECT_EQ(lines[4].find('\r'), std::string::npos) << "no line a record holds passes for another record";
    EXPECT_EQ(lines[4].find('\x1b'), std::string::npos);
    EXPECT_EQ(lines[4].find("\u202e"), std::string::npos);
    // The bound leaves 64 bytes over 16384 for what surrounds the text. The closing note gives the
    // length of the whole message, 40000, not of the part kept.
    EXPECT_LT(lines[5].size(), 16384U + 64U);
    EXPECT_TRUE(lines[5].ends_with("(40000 octets)")) << lines[5].substr(lines[5].size() - 40);
}

TEST(UpdaterLog, RotatesBeforeALineThatWouldReachTheLimit)
{
    const std::string message = "Aucune mise à jour (installée=1.2.3).";
    // The stamp's width does not depend on the time, so the line logged later has this same size.
    // size() counts UTF-8 bytes, as file_size does, so an accented letter counts as two.
    const auto line_size = format_log_line(std::chrono::system_clock::now(), spdlog::level::info, message).size();
    // File size before the line, and whether the line starts a new file.
    const std::pair<std::uintmax_t, bool> cases[] = {
        {LOG_MAX_BYTES - line_size, true},
        {LOG_MAX_BYTES - line_size - 1, false},
    };
    // In the first case the sum is exactly LOG_MAX_BYTES and the line opens a new file; with one
    // byte less the file ends at LOG_MAX_BYTES - 1 and the line is appended.
    for (const auto& [before, rotates] : cases) {
        QTemporaryDir dir;
        const auto log_path = folder_of(dir) / "updater.log";
        { std::ofstream(log_path, std::ios::binary) << std::string(before, 'x'); }
        spdlog::logger logger("rotation", std::make_shared<RotatingLogFile>(log_path));
        logger.info(message);
        logger.flush();
        EXPECT_EQ(std::filesystem::exists(folder_of(dir) / "updater.log.1"), rotates) << before;
        EXPECT_EQ(std::filesystem::file_size(log_path), rotates ? line_size : before + line_size) << before;
    }
}

TEST(UpdaterLog, KeepsAtMostTwoOlderFiles)
{
    QTemporaryDir dir;
    const auto log_path = folder_of(dir) / "updater.log";
    // "line number 0" takes 43 bytes with its stamp, level and line break, so two lines fit under
    // 120 (86) and a third (129) rotates. Twelve lines fill six files in turn, of which three
    // remain. The number of backups is left to its default.
    spdlog::logger logger("rotation", std::make_shared<RotatingLogFile>(log_path, 120));
    for (int i = 0; i < 12; ++i) {
        logger.info("line number {}", i);
    }
    logger.flush();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_of(dir))) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives the entries in no set order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"updater.log", "updater.log.1", "updater.log.2"}));
    std::ifstream newest(log_path);
    std::string text((std::istreambuf_iterator<char>(newest)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("line number 11"), std::string::npos);
}

TEST(UpdaterLog, SettingUpFailsWhenNoFolderCanBeMade)
{
    QTemporaryDir dir;
    const auto blocker = folder_of(dir) / "Velmora";
    { std::ofstream(blocker) << "a file where the folder should be"; }
    // Both paths need a folder where a regular file stands, so the fallback fails like the first
    // place.
    const auto no_fallback = [&] { return blocker / "tmp"; };
    EXPECT_THROW(static_cast<void>(configure_logging(blocker / "logs" / "updater.log", no_fallback)),
                 std::runtime_error);
}

// A missing file gives an empty string, so a log that was never written shows up as a failed
// comparison.
std::string text_of(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t count_of(const std::string& text, std::string_view part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The updater runs as SYSTEM; the data folder and its logs are the ordinary user's. A link planted there sends
// no line anywhere: the log goes on in the updater's own folder, whose first line says why, once.
TEST(UpdaterLog, ALinkInItsPlaceSendsTheLogToTheUpdatersOwnFolderNeverThroughTheLink)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& data, const std::filesystem::path& other)> plant;
    };
    // Either link makes data/logs/updater.log resolve to the same other file, one through the file
    // name and one through the folder, so the same checks serve both cases.
    const Case cases[] = {
        {"updater.log a link to another file",
         [](const auto& data, const auto& other) {
             std::filesystem::create_symlink(other, data / "logs" / "updater.log");
         }},
        {"logs a link to another folder",
         [](const auto& data, const auto& other) {
             // remove takes a directory only when it is empty, as logs still is here, and the name
             // must be free before the link can be made.
             std::filesystem::remove(data / "logs");
             std::filesystem::create_directory_symlink(other.parent_path(), data / "logs");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const auto data = folder_of(dir) / "Velmora";
        const auto other = folder_of(dir) / "elsewhere" / "updater.log";
        const auto own = folder_of(dir) / "own";
        std::filesystem::create_directories(data / "logs");
        std::filesystem::create_directories(other.parent_path());
        std::filesystem::create_directories(own);
        {
            std::ofstream(other, std::ios::binary) << "other file\n";
        }
        c.plant(data, other);

        const auto file
            = std::make_shared<RotatingLogFile>(data / "logs" / "updater.log", LOG_MAX_BYTES, 2, [&] { return own; });
        // The place is settled in the constructor, before any line is logged.
        EXPECT_EQ(file->current_path(), own / "updater.log");
        spdlog::logger logger("linked", file);
        logger.info("Résultat : installed");
        logger.info("Tâche updater : recreated");
        EXPECT_EQ(text_of(other), "other file\n");
        // Read without a flush: both lines must already be in the file once info() has returned.
        const std::string text = text_of(own / "updater.log");
        EXPECT_EQ(count_of(text, " WARNING Journal refusé ("), 1U) << text;
        EXPECT_EQ(count_of(text, " INFO "), 2U) << text;
    }
}

// A place that cannot be had for another reason than a refusal (on Windows a reader holding updater.log open
// without write sharing; here a folder name the system will not make) sends the run's log to the updater's own
// folder as a refusal does, and the run goes on.
TEST(UpdaterLog, APlaceThatCannotBeOpenedSendsTheLogToTheUpdatersOwnFolderAndTheRunGoesOn)
{
    QTemporaryDir dir;
    // Common file systems take at most 255 bytes in one name, so this folder cannot be made even
    // by root, whom a permission check would not stop.
    const auto data = folder_of(dir) / std::string(300, 'v');
    const auto own = folder_of(dir) / "own";
    std::filesystem::create_directories(own);
    {
        // The returned object is held until the end of the block, and the log is read only after
        // it is gone.
        const auto attached = configure_logging(data / "logs" / "updater.log", [&] { return own; });
        velmora::updater::updater_log()->info("Résultat : up-to-date");
    }
    const std::string text = text_of(own / "updater.log");
    // The step, the path and the system's reason, in the program's French.
    EXPECT_EQ(count_of(text,
                       " WARNING Journal inaccessible (impossible de créer " + data.string()
                           + " : Nom de fichier trop long) : journal de l'updater écrit dans "
                           + (own / "updater.log").string() + "\n"),
              1U)
        << text;
    EXPECT_EQ(count_of(text, " INFO Résultat : up-to-date"), 1U) << text;
}

// A rotation renames and removes the backups' entries themselves: a link planted as a backup moves and goes, the
// file it points to untouched.
TEST(UpdaterLog, ARotationMovesAndRemovesALinkNeverWhatItPointsTo)
{
    QTemporaryDir dir;
    const auto logs = folder_of(dir) / "Velmora" / "logs";
    const auto other = folder_of(dir) / "other.txt";
    {
        std::ofstream(other, std::ios::binary) << "other file\n";
    }
    // Each line takes 130 bytes (24 of stamp, 5 of level and space, 100 letters and the line
    // break), so two would pass 200 and both the second and the third message rotate.
    const auto file = std::make_shared<RotatingLogFile>(logs / "updater.log", 200, 2);
    spdlog::logger logger("rotation", file);
    logger.info("{}", std::string(100, 'a'));
    // The test never makes the logs folder: it exists by now because the sink made it.
    std::filesystem::create_symlink(other, logs / "updater.log.1");
    // Backups shift from the oldest: the link goes from .1 to .2, then the file of a's becomes .1.
    // The next message drops the link, moves the a's to .2 and the b's to .1.
    logger.info("{}", std::string(100, 'b'));
    EXPECT_TRUE(std::filesystem::is_symlink(logs / "updater.log.2"));
    logger.info("{}", std::string(100, 'c'));
    EXPECT_FALSE(std::filesystem::is_symlink(logs / "updater.log.2"));
    EXPECT_EQ(text_of(other), "other file\n");
    EXPECT_NE(text_of(logs / "updater.log").find(std::string(100, 'c')), std::string::npos);
    EXPECT_NE(text_of(logs / "updater.log.2").find(std::string(100, 'a')), std::string::npos);
}

} // namespace updater_log_test
