#include "counter/process/app_log.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <iomanip>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/entry_kind.h"
#include "core/files.h"
#include "core/log.h"
#include "counter/process/rotating_file_sink.h"
#include "infra/log_record_shape.h"
#include "support/named_pipe.h"

namespace velmora::counter {
namespace app_log_test {

namespace fs = std::filesystem;

// A line's time stamp and the two blanks after it. Only the stamp goes through the pattern: std::regex recurses
// once per character matched, and a record of 16 KiB overflows a thread's stack under the thread sanitizer.
const std::regex STAMP(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}  )");
constexpr std::size_t STAMP_LENGTH = 21;

struct LogLine {
    std::string stamp;
    std::string message;
};

std::optional<LogLine> parsed_line(const std::string& line)
{
    if (line.size() < STAMP_LENGTH || !std::regex_match(line.substr(0, STAMP_LENGTH), STAMP)) {
        return std::nullopt;
    }
    return LogLine{.stamp = line.substr(0, STAMP_LENGTH - 2), .message = line.substr(STAMP_LENGTH)};
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The messages of the lines, each line checked against the shared format and, when `recent`, the current local
// time.
std::vector<std::string> messages_of(const std::string& text, bool recent = true)
{
    std::vector<std::string> messages;
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    for (const auto& line : split_lines(text)) {
        const auto parsed = parsed_line(line);
        if (!parsed) {
            ADD_FAILURE() << "line out of format: " << line;
            continue;
        }
        if (!recent) {
            messages.push_back(parsed->message);
            continue;
        }
        std::tm local{};
        std::istringstream stamp(parsed->stamp);
        stamp >> std::get_time(&local, "%Y-%m-%d %H:%M:%S");
        local.tm_isdst = -1;
        EXPECT_LE(std::abs(std::difftime(now, std::mktime(&local))), 120.0) << "local time expected: " << line;
        messages.push_back(parsed->message);
    }
    return messages;
}

std::string read(const fs::path& path)
{
    return core::read_file_bytes(path).value_or("");
}

class AppLogTest : public ::testing::Test {
protected:
    void SetUp() override { detach_log_handlers(); }
    void TearDown() override { detach_log_handlers(); }

    fs::path log_dir() const { return fs::path(dir_.path().toStdString()) / "Velmora"; }
    fs::path log_file() const { return log_file_path(log_dir()); }

    AppLogOptions options()
    {
        return {.log_dir = log_dir(), .console = std::make_shared<spdlog::sinks::ostream_sink_mt>(console_, true)};
    }

    std::vector<std::string> file_messages() const { return messages_of(read(log_file())); }
    std::vector<std::string> console_messages() const { return messages_of(console_.str()); }

    void write_legacy_logs() const
    {
        fs::create_directories(log_dir());
        for (const char* suffix : {"", ".1", ".2", ".3"}) {
            ASSERT_TRUE(core::unheld::write_file_atomic(log_file().string() + suffix, "2020-01-01 00:00:00  OLD nom=X\n"));
        }
    }

    QTemporaryDir dir_;
    std::ostringstream console_;
};

TEST_F(AppLogTest, RoutesLinesByLevelThroughTheSameHandlers)
{
    const auto log = setup_logging(options());
    ASSERT_EQ(log->name(), APP_LOGGER_NAME);

    log->debug("[STARTUP] debug");
    log->info("[STARTUP] info");
    log->warn("[STARTUP] warning");
    log->error("[STARTUP] error");
    core::logger("velmora")->debug("[UI] program debug");
    core::logger("velmora.trevalix")->info("[TREVALIX] child info");
    core::logger("velmora.entretien")->warn("[ENTRETIEN] child warning");

    EXPECT_EQ(file_messages(), (std::vector<std::string>{"[STARTUP] debug", "[STARTUP] info", "[STARTUP] warning",
                                                         "[STARTUP] error", "[UI] program debug",
                                                         "[TREVALIX] child info", "[ENTRETIEN] child warning"}));
    EXPECT_EQ(console_messages(), (std::vector<std::string>{"[STARTUP] info", "[STARTUP] warning", "[STARTUP] error",
                                                            "[TREVALIX] child info", "[ENTRETIEN] child warning"}));
}

TEST_F(AppLogTest, SecondSetupAddsNothing)
{
    const auto first = setup_logging(options());
    std::ostringstream other_console;
    auto again = options();
    again.console = std::make_shared<spdlog::sinks::ostream_sink_mt>(other_console, true);
    const auto second = setup_logging(again);

    EXPECT_EQ(first, second);
    EXPECT_EQ(core::shared_log_sink()->sinks().size(), 2U);
    first->info("[STARTUP] once");
    EXPECT_EQ(file_messages(), std::vector<std::string>{"[STARTUP] once"});
    EXPECT_EQ(console_messages(), std::vector<std::string>{"[STARTUP] once"});
    EXPECT_TRUE(other_console.str().empty());
}

TEST_F(AppLogTest, IdentityValuesNeverReachEitherHandler)
{
    const auto log = setup_logging(options());
    log->info("[PATIENT] arrivee nom=DUPONTEL prenom: Jeannette dob=1961-02-03 foyer=12");
    core::logger("velmora.entretien")->debug("[ENTRETIEN] patient='DUPONTEL Jeannette' etape=2");

    for (const auto& text : {read(log_file()), console_.str()}) {
        EXPECT_EQ(text.find("DUPONTEL"), std::string::npos) << text;
        EXPECT_EQ(text.find("Jeannette"), std::string::npos) << text;
        EXPECT_EQ(text.find("1961"), std::string::npos) << text;
    }
    EXPECT_EQ(file_messages(), (std::vector<std::string>{"[PATIENT] arrivee nom=[PII] prenom: [PII] dob=[PII] foyer=12",
                                                         "[ENTRETIEN] patient='[PII]' etape=2"}));
    EXPECT_EQ(console_messages().size(), 1U);
}

TEST_F(AppLogTest, ARecordCanNeitherForgeAnotherNorFloodTheFile)
{
    const auto log = setup_logging(options());
    const std::string flood(50'000, 'x');
    log->warn("[RENOUV] erreur serveur: refus\n[RENOUV] forged line");
    log->info("[SCAN] reponse: {}", flood);
    core::logger("velmora.trevalix")->error("[CRASH] trace\n  at main (main.cpp:3)");

    // Every physical line starts a record with its time, or continues the one above behind the mark.
    const std::string continuation = "  | ";
    std::vector<std::string> records;
    for (const auto& line : split_lines(read(log_file()))) {
        if (const auto parsed = parsed_line(line)) {
            records.push_back(parsed->message);
        } else {
            ASSERT_TRUE(line.starts_with(continuation)) << "line out of format: " << line;
            ASSERT_FALSE(records.empty());
            records.back() += "\n" + line;
        }
    }
    const std::string mark = "\u2026 (50016 octets)";
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0], "[RENOUV] erreur serveur: refus\n  | [RENOUV] forged line");
    EXPECT_TRUE(records[1].ends_with(mark));
    EXPECT_EQ(records[1], "[SCAN] reponse: " + flood.substr(0, infra::RECORD_MAX_BYTES - 16) + mark);
    EXPECT_EQ(records[2], "[CRASH] trace\n  |   at main (main.cpp:3)");
    EXPECT_NE(console_.str().find("refus\n  | [RENOUV] forged line\n"), std::string::npos)
        << "the console is guarded alike";
}

TEST_F(AppLogTest, FirstGuardedStartPurgesLegacyLogsThenLaterStartsAppend)
{
    write_legacy_logs();
    const auto purge_line = "[T06] 4 ancien(s) fichier(s) de log purgé(s) (PII pré-correctif)";

    setup_logging(options())->info("[STARTUP] first");
    EXPECT_EQ(file_messages(), (std::vector<std::string>{purge_line, "[STARTUP] first"}));
    EXPECT_EQ(console_messages(), (std::vector<std::string>{purge_line, "[STARTUP] first"}));
    for (const char* suffix : {".1", ".2", ".3"}) {
        EXPECT_FALSE(fs::exists(log_file().string() + suffix)) << suffix;
    }

    // The next start: the guard's marker stops the purge, and lines are appended.
    detach_log_handlers();
    console_.str("");
    setup_logging(options())->info("[STARTUP] second");
    EXPECT_EQ(file_messages(), (std::vector<std::string>{purge_line, "[STARTUP] first", "[STARTUP] second"}));
    EXPECT_EQ(console_messages(), std::vector<std::string>{"[STARTUP] second"});
}

TEST_F(AppLogTest, PurgeRunsOnceBeforeTheFileOpensAndTheFilterComesAfterBothHandlers)
{
    struct Seen {
        int purges = 0;
        fs::path purged_file;
        bool file_existed = true;
        std::size_t handlers_at_purge = 99;
        int installs = 0;
        std::size_t handlers_at_install = 0;
    };
    Seen seen;
    auto opts = options();
    const auto real_guard = default_log_guard();
    opts.guard = LogGuard{
        .purge_legacy_logs =
            [&seen](const fs::path& file) {
                ++seen.purges;
                seen.purged_file = file;
                seen.file_existed = fs::exists(file);
                seen.handlers_at_purge = core::shared_log_sink()->sinks().size();
                return infra::PurgeResult{.deleted = 2, .done = false};
            },
        .install_pii_guard =
            [&seen, real_guard](const std::shared_ptr<spdlog::logger>& logger) {
                ++seen.installs;
                seen.handlers_at_install = core::shared_log_sink()->sinks().size();
                real_guard.install_pii_guard(logger);
            },
    };

    const auto log = setup_logging(opts);
    setup_logging(opts);
    log->info("[PATIENT] nom=MARTINEZ");

    EXPECT_EQ(seen.purges, 1);
    EXPECT_EQ(seen.purged_file, log_file());
    EXPECT_FALSE(seen.file_existed);
    EXPECT_EQ(seen.handlers_at_purge, 0U);
    EXPECT_EQ(seen.installs, 1);
    EXPECT_EQ(seen.handlers_at_install, 2U);
    EXPECT_EQ(file_messages(), (std::vector<std::string>{
                                   "[T06] 2 ancien(s) fichier(s) de log purgé(s) (PII pré-correctif)",
                                   "[PATIENT] nom=[PII]"}));
}

TEST_F(AppLogTest, MissingGuardOpensTheLogUnguardedAndSaysSo)
{
    write_legacy_logs();
    auto opts = options();
    opts.guard = std::nullopt;

    setup_logging(opts);

    const auto error_line =
        "[T06] log_guard INTROUVABLE — garde anti-PII et purge des logs INACTIVES (module absent du build)";
    const auto messages = messages_of(read(log_file()), false);
    EXPECT_EQ(messages, (std::vector<std::string>{"OLD nom=X", error_line}));
    EXPECT_EQ(console_messages(), std::vector<std::string>{error_line});
    EXPECT_TRUE(fs::exists(log_file().string() + ".3"));
}

TEST_F(AppLogTest, RotatesAtTheLimitKeepingThreeBackups)
{
    // Every line is 32 bytes: 21 for the time and blanks, 10 for the message, 1 for the line end. With a limit of
    // 64, a second line in a file reaches it, so each file holds one line.
    auto opts = options();
    opts.max_bytes = 64;
    const auto log = setup_logging(opts);
    for (int i = 1; i <= 6; ++i) {
        log->debug("[X] line {}", i);
    }

    EXPECT_EQ(file_messages(), std::vector<std::string>{"[X] line 6"});
    for (int backup = 1; backup <= 3; ++backup) {
        EXPECT_EQ(messages_of(read(RotatingFileSink::backup_path(log_file(), backup))),
                  std::vector<std::string>{"[X] line " + std::to_string(6 - backup)});
    }
    EXPECT_FALSE(fs::exists(RotatingFileSink::backup_path(log_file(), 4)));
    EXPECT_TRUE(console_.str().empty()) << "DEBUG lines stay in the file";
}

// Another account that may write in the data folder puts at the log's name a link or a second name of a user's
// file, or a pipe: the lines go to a file of the log's own put in its place, the user's file keeps its bytes, and
// the start is not held up by the pipe.
TEST_F(AppLogTest, WhatIsPlantedAtTheLogsNameIsReplacedAndNeverWrittenThrough)
{
    const fs::path victim = fs::path(dir_.path().toStdString()) / "victim.txt";
    const std::vector<std::pair<const char*, std::function<bool()>>> plantings = {
        {"a symbolic link",
         [&] {
             fs::create_symlink(victim, log_file());
             return true;
         }},
        {"a second name",
         [&] {
             fs::create_hard_link(victim, log_file());
             return true;
         }},
        {"a named pipe", [&] { return velmora::test::make_named_pipe(log_file()); }},
    };
    for (const auto& [what, plant] : plantings) {
        SCOPED_TRACE(what);
        detach_log_handlers();
        fs::remove_all(log_dir());
        fs::create_directories(log_dir());
        ASSERT_TRUE(core::unheld::write_file_atomic(victim, "do not touch\n"));
        if (!plant()) {
            GTEST_SKIP() << "this system makes no named pipe";
        }
        auto opts = options();
        opts.guard = LogGuard {};
        std::shared_ptr<spdlog::logger> log;
        EXPECT_TRUE(velmora::test::returns_without_a_writer(log_file(), [&] { log = setup_logging(opts); }));
        ASSERT_NE(log, nullptr);
        log->info("[X] une ligne");

        EXPECT_EQ(core::entry_kind(log_file()), core::EntryKind::regular);
        EXPECT_EQ(file_messages(), std::vector<std::string> {"[X] une ligne"});
        EXPECT_EQ(read(victim), "do not touch\n");
    }
}

TEST_F(AppLogTest, AFolderAtTheLogsNameLetsTheStartGoOnWithTheStandardOutput)
{
    fs::create_directories(log_file() / "kept");
    auto opts = options();
    opts.guard = LogGuard {};
    std::shared_ptr<spdlog::logger> log;
    ASSERT_NO_THROW(log = setup_logging(opts));
    log->info("[X] une ligne");

    EXPECT_EQ(console_messages(), std::vector<std::string> {"[X] une ligne"});
    EXPECT_TRUE(fs::exists(log_file() / "kept"));
}

class RotatingFileSinkTest : public ::testing::Test {
protected:
    fs::path file() const { return fs::path(dir_.path().toStdString()) / "app.log"; }

    std::shared_ptr<RotatingFileSink> make_sink(std::size_t max_bytes)
    {
        auto sink = std::make_shared<RotatingFileSink>(file(), max_bytes, 3, errors_);
        sink->set_pattern("%v");
        return sink;
    }

    fs::path victim() const { return fs::path(dir_.path().toStdString()) / "victim.txt"; }

    static void write_line(spdlog::sinks::sink& sink, const std::string& text)
    {
        sink.log(spdlog::details::log_msg("test", spdlog::level::info, text));
    }

    QTemporaryDir dir_;
    std::ostringstream errors_;
};

TEST_F(RotatingFileSinkTest, RotatesWhenSizePlusLineReachesTheLimit)
{
    struct Case {
        const char* what;
        std::string existing;
        std::size_t line_bytes;
        bool rotates;
    };
    const std::vector<Case> cases = {
        {"one byte short of the limit", std::string(30, 'a') + "\n", 32, false},
        {"exactly at the limit", std::string(30, 'a') + "\n", 33, true},
        {"past the limit", std::string(30, 'a') + "\n", 200, true},
        {"an empty file is never rotated", "", 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_.path().toStdString());
        fs::create_directories(dir_.path().toStdString());
        ASSERT_TRUE(core::unheld::write_file_atomic(file(), c.existing));
        const std::string line(c.line_bytes - 1, 'b');

        write_line(*make_sink(64), line);

        if (c.rotates) {
            EXPECT_EQ(read(RotatingFileSink::backup_path(file(), 1)), c.existing);
            EXPECT_EQ(read(file()), line + "\n");
        } else {
            EXPECT_FALSE(fs::exists(RotatingFileSink::backup_path(file(), 1)));
            EXPECT_EQ(read(file()), c.existing + line + "\n");
        }
    }
}

TEST_F(RotatingFileSinkTest, FailedRotationStillWritesTheLine)
{
    // Backups that can be neither deleted nor replaced, as when another process holds them.
    for (std::size_t backup = 1; backup <= 3; ++backup) {
        fs::create_directories(RotatingFileSink::backup_path(file(), backup) / "held");
    }
    const auto sink = make_sink(16);
    write_line(*sink, "first line here");
    write_line(*sink, "second line");

    EXPECT_EQ(read(file()), "first line here\nsecond line\n");
    EXPECT_TRUE(fs::exists(RotatingFileSink::backup_path(file(), 1) / "held"));
    EXPECT_EQ(errors_.str(), "");
}

TEST_F(RotatingFileSinkTest, ARotationRenamesAndRemovesTheLinksAtTheBackupsNamesNeverWhatTheyLeadTo)
{
    ASSERT_TRUE(core::unheld::write_file_atomic(victim(), "do not touch\n"));
    fs::create_symlink(victim(), RotatingFileSink::backup_path(file(), 1));
    fs::create_hard_link(victim(), RotatingFileSink::backup_path(file(), 3));
    const auto sink = make_sink(16);
    write_line(*sink, "first line here");
    write_line(*sink, "second line");

    EXPECT_EQ(read(file()), "second line\n");
    EXPECT_EQ(read(RotatingFileSink::backup_path(file(), 1)), "first line here\n");
    EXPECT_EQ(core::entry_kind(RotatingFileSink::backup_path(file(), 1)), core::EntryKind::regular);
    EXPECT_EQ(core::entry_kind(RotatingFileSink::backup_path(file(), 2)), core::EntryKind::link) << "the link moved on";
    EXPECT_FALSE(fs::exists(RotatingFileSink::backup_path(file(), 3))) << "the oldest backup's name removed";
    EXPECT_EQ(read(victim()), "do not touch\n");
    EXPECT_EQ(fs::hard_link_count(victim()), 1U);
}

TEST_F(RotatingFileSinkTest, ALogThatCannotBeHadLetsTheProgramGoOnAndIsToldOnce)
{
    fs::create_directories(file() / "kept");
    const auto sink = make_sink(16);
    write_line(*sink, "first line here");
    write_line(*sink, "second line");

    EXPECT_FALSE(sink->writes_file());
    EXPECT_TRUE(fs::exists(file() / "kept"));
    // The line the start-up report carries to the server too: the path and what stood there, in French.
    const std::string line = "[LOG] Journal inaccessible (" + file().string()
        + " : lien, dossier ou tube à la place du fichier, rien n'y est écrit) : le programme continue sans app.log";
    EXPECT_EQ(errors_.str(), line + "\n");
    EXPECT_EQ(sink->failure(), line);
}

} // namespace
} // namespace velmora::counter
