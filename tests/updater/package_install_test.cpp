/*
 * Checks the steps around installing a package: reading and judging its signature, running the
 * installer, choosing its log file and drawing an excerpt from that log after a failure. Commands
 * go through a RecordingRunner, so no PowerShell or installer starts and the exact arguments can
 * be compared. Log files and folders are real ones in temporary directories, and refusals are read
 * back through LogCapture or from the exception.
 */
#include "updater/package_install.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/desk/recorded_commands.h"
#include "support/log_capture.h"
#include "updater/msiexec_log.h"

namespace package_install_test {

using velmora::platform::CommandResult;
using velmora::testing::LogCapture;
using velmora::updater::install_msi;
using velmora::updater::msiexec_failure_excerpt;
using velmora::updater::msiexec_log_path;
using velmora::updater::powershell_signature;
using velmora::updater::read_msiexec_log;
using velmora::updater::verify_signature;

// Stands in for the system's command runner: it notes each call's arguments and timeout at the
// same index in two lists, then returns the prepared answer.
struct RecordingRunner {
    CommandResult answer;
    std::vector<std::vector<std::string>> calls;
    std::vector<double> timeouts;

    velmora::platform::CommandRunner runner()
    {
        // Captures this, so the recorder must outlive the function. The answer is read at each
        // call, which lets a test change it between two calls.
        return [this](const std::vector<std::string>& arguments, double timeout) {
            calls.push_back(arguments);
            timeouts.push_back(timeout);
            return answer;
        };
    }
};

std::filesystem::path folder_of(const QTemporaryDir& dir)
{
    return std::filesystem::path(dir.path().toStdString());
}

// Binary mode keeps \r\n and zero bytes as given. The stream is a temporary, so the file is
// flushed and closed before the function returns.
void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PackageSignature, TheScriptNamesExactlyThePackageWhateverItsQuotes)
{
    // PowerShell also takes typographic single quotes as string delimiters, so the name carries
    // those next to the plain apostrophe, and a $(...) that would run as a command if it ever
    // stood outside a single-quoted string.
    const std::filesystem::path path = "C:\\Temp\\it's ‘a’ ‚b‛ $(calc).msi";
    RecordingRunner recording;
    // Padding, a blank line and a third line surround the useful text: the status is the first
    // line with content, the subject the second, both trimmed, and the rest is dropped.
    recording.answer.stdout_text = "  Valid \r\n\r\nCN=VELMORA SAS, O=Velmora, C=FR\r\nignored\r\n";
    const auto [status, subject] = powershell_signature(path, recording.runner());
    EXPECT_EQ(status, "Valid");
    EXPECT_EQ(subject, "CN=VELMORA SAS, O=Velmora, C=FR");

    ASSERT_EQ(recording.calls.size(), 1u);
    const auto& call = recording.calls[0];
    ASSERT_EQ(call.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(call.begin(), call.begin() + 4),
              (std::vector<std::string> {"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", "-NoProfile",
                                         "-NonInteractive", "-Command"}));
    // Reads the script's literal back into a path, which proves that the quoting loses nothing.
    // The next check pins the quoted form itself: each quote character is doubled and $(calc) is
    // left as it is.
    EXPECT_EQ(velmora::platform::literal_path_in_script(call[4]), path.string());
    EXPECT_NE(call[4].find("'C:\\Temp\\it''s ‘‘a’’ ‚‚b‛‛ $(calc).msi'"), std::string::npos);
    EXPECT_EQ(recording.timeouts[0], 60.0);

    // No output gives two empty strings and no exception; verify_signature refuses such a pair, as
    // the table in the next test shows.
    recording.answer.stdout_text = "";
    EXPECT_EQ(powershell_signature(path, recording.runner()), (std::pair<std::string, std::string>{"", ""}));
}

TEST(PackageSignature, OnlyAValidSignatureOfTheExpectedPublisherPasses)
{
    struct Case {
        std::string status;
        std::string subject;
        bool passes;
    };
    // Status and publisher are compared without regard to case, and the publisher may stand in any
    // part of the subject, as O=Velmora shows. Both must agree: a right name with HashMismatch
    // fails, and so does a valid signature of another publisher.
    const Case cases[] = {
        {"Valid", "CN=VELMORA SAS, O=Velmora, C=FR", true},
        {"valid", "cn=velmora sas", true},
        {"VALID", "O=Velmora", true},
        {"Valid", "CN=OTHERCO SAS, O=Otherco, C=FR", false},
        {"HashMismatch", "CN=VELMORA SAS", false},
        {"NotSigned", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        LogCapture capture("velmora_updater");
        const bool passed = verify_signature(
            "p.msi", [&c](const std::filesystem::path&) { return std::pair(c.status, c.subject); }, "VELMORA");
        EXPECT_EQ(passed, c.passes) << c.status << " " << c.subject;
        const auto errors = capture.messages(spdlog::level::err);
        if (c.passes) {
            EXPECT_TRUE(errors.empty());
        } else {
            // Each refusal logs exactly one error with the status and subject as received, even
            // when both are empty.
            EXPECT_EQ(errors, std::vector<std::string>{"Signature refusée (status=" + c.status + ", sujet=" + c.subject
                                                       + ")"});
        }
    }
    // When the signature reader itself cannot start, the exception is caught and counts as a
    // refusal, with its cause in the log.
    LogCapture capture("velmora_updater");
    EXPECT_FALSE(verify_signature(
        "p.msi",
        [](const std::filesystem::path&) -> std::pair<std::string, std::string> {
            throw velmora::platform::CommandNotStarted("powershell.exe: No such file or directory");
        },
        "VELMORA"));
    EXPECT_EQ(capture.messages(spdlog::level::err),
              std::vector<std::string>{"Vérification de signature impossible : powershell.exe: No such file or directory"});
}

// An empty word is found in every string, so a plain search would accept any signer. A word that
// is empty or only white space must therefore refuse all of them, even the usual publisher.
TEST(PackageInstall, ABlankPublisherWordAcceptsNoSigner)
{
    for (const char* word : {"", " ", "\t \n"}) {
        for (const char* subject : {"CN=OTHERCO SAS, O=Otherco, C=FR", "CN=VELMORA SAS, O=Velmora, C=FR"}) {
            EXPECT_FALSE(velmora::updater::signature_accepted("Valid", subject, word)) << '"' << word << '"';
            LogCapture capture("velmora_updater");
            EXPECT_FALSE(verify_signature(
                "p.msi", [subject](const std::filesystem::path&) { return std::pair<std::string, std::string>("Valid", subject); },
                word));
            EXPECT_EQ(capture.messages(spdlog::level::err).size(), 1U);
        }
    }
}

TEST(PackageInstall, RunsTheInstallerSilentlyWithItsLogWhenThereIsOne)
{
    RecordingRunner recording;
    recording.answer.returncode = 3010;
    // The installer's exit code comes back unchanged, so the caller decides what 3010 means. The
    // space in the path needs no quotes, as each argument is a separate string.
    EXPECT_EQ(install_msi("C:\\T\\p 1.msi", recording.runner(), std::filesystem::path("C:\\L\\m.log")), 3010);
    EXPECT_EQ(install_msi("C:\\T\\p 1.msi", recording.runner(), std::nullopt), 3010);
    EXPECT_EQ(recording.calls[0],
              (std::vector<std::string> {"C:\\Windows\\System32\\msiexec.exe", "/i", "C:\\T\\p 1.msi", "/qn",
                                         "/norestart", "/l*v", "C:\\L\\m.log"}));
    // Without a log path, the /l*v switch goes away together with its value; a switch left alone
    // would lack its file.
    EXPECT_EQ(
        recording.calls[1],
        (std::vector<std::string> {"C:\\Windows\\System32\\msiexec.exe", "/i", "C:\\T\\p 1.msi", "/qn", "/norestart"}));
    EXPECT_EQ(recording.timeouts[0], 900.0);
}

TEST(PackageInstall, KeepsTheTwoNewestLogsOfTheApplicationBeforeEachAttempt)
{
    QTemporaryDir dir;
    const auto logs = folder_of(dir) / "logs";
    std::filesystem::create_directories(logs);
    // Starts ten hours back and adds one hour per file, so all six times are distinct and in the
    // past. The order of names is thus the order of age, whatever the speed of the writes.
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(10);
    const std::vector<std::string> names = {"msiexec_wp_1.0.log", "msiexec_wp_1.1.log", "msiexec_wp_1.2.log",
                                            "msiexec_wp_1.3.log", "msiexec_xx_0.1.log", "updater.log"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        write_bytes(logs / names[i], "log");
        std::filesystem::last_write_time(logs / names[i], base + std::chrono::hours(static_cast<int>(i)));
    }
    // Asking for the path also prunes the folder. Of the four wp logs, 1.0 and 1.1 go and the two
    // newest stay; xx_0.1 and updater.log are left alone because they are not logs of this
    // application.
    EXPECT_EQ(msiexec_log_path("wp", "2.4.1", logs), logs / "msiexec_wp_2.4.1.log");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
        left.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"msiexec_wp_1.2.log", "msiexec_wp_1.3.log", "msiexec_xx_0.1.log",
                                              "updater.log"}));
    // A folder that does not exist yet is created with its parents, so the installer can write its
    // log there.
    EXPECT_EQ(msiexec_log_path("wp", "2.4.1", folder_of(dir) / "new" / "logs"),
              folder_of(dir) / "new" / "logs" / "msiexec_wp_2.4.1.log");
    EXPECT_TRUE(std::filesystem::is_directory(folder_of(dir) / "new" / "logs"));
}

// A log folder the system refuses is said with its path and the cause in the program's French, never the C runtime's
// words ("filesystem error: cannot create directories: Permission denied [...]").
TEST(PackageInstall, ALogFolderRefusedIsSaidWithItsPathAndItsCauseInFrench)
{
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    const auto locked = folder_of(dir) / "journaux refusés";
    // The inner folder has to exist before the outer one loses its write permission.
    fs::create_directories(locked / "lu");
    // Without the read permission the folder can be entered but not listed; the outer one, next,
    // can be listed but takes no new entries. Each gives one of the two refusals.
    fs::permissions(locked / "lu", fs::perms::owner_write | fs::perms::owner_exec);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    std::error_code probe;
    // Permissions do not bind the superuser, so a trial creation tells whether they work here; if
    // not, the test is skipped after they are restored.
    const bool refused = !fs::create_directory(locked / "essai", probe) && probe;
    if (!refused) {
        fs::permissions(locked, fs::perms::owner_all);
        GTEST_SKIP() << "this account writes in a folder without its write permission (the superuser)";
    }
    struct Case {
        fs::path folder;
        std::string refusal;
    };
    // The first folder is absent and fails at its creation. The second exists, so creation passes
    // and the listing of old logs is what fails.
    const Case cases[] = {
        {locked / "msi", "impossible de créer le dossier " + (locked / "msi").string() + " : Accès refusé"},
        {locked / "lu", "impossible de lister " + (locked / "lu").string() + " : Accès refusé"},
    };
    for (const Case& c : cases) {
        try {
            static_cast<void>(msiexec_log_path("wp", "2.4.1", c.folder));
            ADD_FAILURE() << c.folder << " was not refused";
        } catch (const std::exception& refusal) {
            EXPECT_EQ(std::string(refusal.what()), c.refusal);
        }
    }
    // Gives the permissions back so that the temporary directory can delete its content at the
    // end.
    fs::permissions(locked, fs::perms::owner_all);
    fs::permissions(locked / "lu", fs::perms::owner_all);
}

TEST(MsiexecLog, ReadsUtf16AndWindows1252Alike)
{
    QTemporaryDir dir;
    const auto utf16 = folder_of(dir) / "a.log";
    const auto ansi = folder_of(dir) / "b.log";
    // The length is explicit because the text holds zero bytes: a two-byte mark and 11 characters
    // of two bytes make 24. The literal is split after \xFE because the E that follows would be
    // read as a hexadecimal digit.
    write_bytes(utf16, std::string("\xFF\xFE" "E\0r\0r\0e\0u\0r\0 \0\xE9\0\r\0\n\0x\0", 24));
    write_bytes(ansi, "Erreur \xE9\r\nx");
    EXPECT_EQ(read_msiexec_log(utf16), (std::vector<std::string>{"Erreur é", "x"}));
    EXPECT_EQ(read_msiexec_log(ansi), read_msiexec_log(utf16));
    // A lone \r, \x0b and \x1c each end a line. \x85 does not: in Windows-1252 it is the ellipsis.
    // \x81 has no character there and becomes the replacement character.
    write_bytes(ansi, "a\rb\x0b" "c\x1c" "d\x85" "e\x81");
    EXPECT_EQ(read_msiexec_log(ansi), (std::vector<std::string>{"a", "b", "c", "d…e\xEF\xBF\xBD"}));
    write_bytes(ansi, "");
    EXPECT_TRUE(read_msiexec_log(ansi).empty());
}

TEST(MsiexecLog, TheExcerptGivesTheFailingActionThenTheFirstErrors)
{
    QTemporaryDir dir;
    const auto log = folder_of(dir) / "msiexec_wp_2.4.1.log";
    std::string text;
    // Four lines precede the failing action, and the blank line after them is not counted, so the
    // action and its context fill exactly five places.
    for (int i = 0; i < 4; ++i) {
        text += "  line " + std::to_string(i) + "  \r\n";
    }
    text += "\r\nAction ended: InstallFinalize. Return value 3.\r\n";
    text += "Error 1722. A program run as part of the setup did not finish.\r\n";
    for (int i = 0; i < 30; ++i) {
        text += "MSI (s) Note: error code " + std::to_string(i) + "\r\n";
    }
    text += "Error " + std::string(1000, 'z') + "\r\n";
    write_bytes(log, text);

    const auto excerpt = msiexec_failure_excerpt(log);
    // Five lines of context, then at most 15 error lines: Error 1722 and the notes 0 to 13. The
    // remaining notes and the long last line fall beyond the limit. The match ignores case, as the
    // notes say "error".
    ASSERT_EQ(excerpt.size(), 5u + 15u);
    EXPECT_EQ(excerpt[0], "line 0");
    EXPECT_EQ(excerpt[4], "Action ended: InstallFinalize. Return value 3.");
    EXPECT_EQ(excerpt[5], "Error 1722. A program run as part of the setup did not finish.");
    EXPECT_EQ(excerpt.back(), "MSI (s) Note: error code 13");

    // With no failing action the excerpt holds error lines alone. A long line is cut at 400
    // characters: 6 for "Error " and 394 of the z's.
    write_bytes(log, "Error " + std::string(1000, 'z') + "\r\nnothing else\r\n");
    ASSERT_EQ(msiexec_failure_excerpt(log).size(), 1u);
    EXPECT_EQ(msiexec_failure_excerpt(log)[0], "Error " + std::string(394, 'z'));

    write_bytes(log, "all went fine\r\n");
    EXPECT_TRUE(msiexec_failure_excerpt(log).empty());
    // A log that was never written gives an empty excerpt like one without errors, so a failed
    // installation can be reported either way.
    EXPECT_TRUE(msiexec_failure_excerpt(folder_of(dir) / "absent.log").empty());
}

} // namespace package_install_test
