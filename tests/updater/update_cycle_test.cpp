/*
 * Tests one update cycle from the question to the installation, and separately the query, the
 * decision on the answer, the download and its deadline. CycleWorld replaces the network, the
 * signature check and the installer with hooks: a test sets its fields, calls run(), then compares
 * the result, the recorded calls, the log and the files left on disk. The records add up over
 * several runs of the same world, so a test that loops clears them or builds a new world. The
 * download tests use a local release server instead, whose certificate must first be put in the
 * simulated trust store.
 */
#include "updater/update_cycle.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "support/fake_release_server.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"
#include "support/test_certificates.h"

namespace update_cycle_test {

using velmora::testing::LogCapture;
using velmora::updater::check_update_query;
using velmora::updater::check_update_url;
using velmora::updater::CycleHooks;
using velmora::updater::decide_action;
using velmora::updater::Response;
using velmora::updater::update_once;
using velmora::updater::UpdateAction;

// Gives `body` in blocks, then fails with `failure` when one is set instead of ending.
class ScriptedBody final : public Response {
public:
    ScriptedBody(std::string body, std::optional<std::string> failure)
        : body_(std::move(body))
        , failure_(std::move(failure))
    {
    }
    std::string read(std::size_t max_bytes) override
    {
        // The failure comes only once the body has been handed out, so the reader has already
        // received data when the transfer breaks. With no failure set, the empty block below marks
        // a normal end.
        if (body_.empty() && failure_) {
            throw velmora::updater::UrlError(*failure_, false);
        }
        std::string block = body_.substr(0, max_bytes);
        body_.erase(0, block.size());
        return block;
    }
    void close() override {}

private:
    std::string body_;
    std::optional<std::string> failure_;
};

// The folder is deleted with the QTemporaryDir, so the path must not be used after it.
std::filesystem::path folder_of(const QTemporaryDir& dir)
{
    return std::filesystem::path(dir.path().toStdString());
}

TEST(UpdateQuestion, IsFormEncodedInTheServersOrder)
{
    // The pharmacy number read as written goes out in decimal, the form the update server has always received.
    EXPECT_EQ(check_update_query("wp", "1.2.3", "077", 2), "app=wp&current_version=1.2.3&num_pharma=77&num_comptoir=2");
    // An absent number drops its parameter altogether instead of sending it empty.
    EXPECT_EQ(check_update_query("wp", "1.2.3", "990001", std::nullopt),
              "app=wp&current_version=1.2.3&num_pharma=990001");
    // A space becomes "+", the slash and the two UTF-8 bytes of "é" are percent-encoded, while "~"
    // and "_" stay. Counter 0 is a real number and is sent, unlike an absent one.
    EXPECT_EQ(check_update_query("wp", "1.2 b/é~_", std::nullopt, 0),
              "app=wp&current_version=1.2+b%2F%C3%A9~_&num_comptoir=0");
    EXPECT_EQ(check_update_query("wp", "1.0", std::nullopt, std::nullopt), "app=wp&current_version=1.0");
    // All trailing slashes of the base address go, so the path is joined with exactly one.
    EXPECT_EQ(check_update_url("https://s.example//", "wp", "1.0", "5", std::nullopt),
              "https://s.example/chat/api/check-update/?app=wp&current_version=1.0&num_pharma=5");
}

TEST(UpdateDecision, NeedsBothAnUpdateAndADownloadAddress)
{
    struct Case {
        const char* answer;
        UpdateAction action;
    };
    // Texts count by their meaning: "false", "non" and "0" are a no, "oui" is a yes. A numeric
    // version is turned into text, and a missing version does not prevent the update, whereas a
    // missing or empty address does.
    const Case cases[] = {
        {R"({"update_available": true, "latest_version": "2.4.1", "download_url": "https://s3/p"})",
         {"2.4.1", "https://s3/p"}},
        {R"({"update_available": "false", "latest_version": "2.4.1", "download_url": "https://s3/p"})", {}},
        {R"({"update_available": "non", "latest_version": "2.4.1", "download_url": "https://s3/p"})", {}},
        {R"({"update_available": "0", "latest_version": "2.4.1", "download_url": "https://s3/p"})", {}},
        {R"({"update_available": "oui", "latest_version": "2.4.1", "download_url": "https://s3/p"})",
         {"2.4.1", "https://s3/p"}},
        {R"({"update_available": 1, "download_url": "https://s3/p"})", {std::nullopt, "https://s3/p"}},
        {R"({"update_available": true, "latest_version": 3, "download_url": "https://s3/p"})", {"3", "https://s3/p"}},
        {R"({"update_available": false, "latest_version": "2.4.1", "download_url": "https://s3/p"})", {}},
        {R"({"update_available": true, "latest_version": "2.4.1", "download_url": ""})", {}},
        {R"({"update_available": true, "latest_version": "2.4.1"})", {}},
        {R"({"update_available": [], "download_url": "https://s3/p"})", {}},
        {"{}", {}},
        {"[]", {}},
        {"0", {}},
        {"false", {}},
        {"null", {}},
        {"\"\"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decide_action(nlohmann::json::parse(c.answer)), c.action) << c.answer;
    }
    // No answer at all leads to the same empty action as an answer without an update.
    EXPECT_EQ(decide_action(std::nullopt), UpdateAction{});
    // Compare with the empty values in the table: [] , 0, false and "" mean nothing to do, but a
    // non-empty value that is not an object is an error.
    for (const char* senseless : {"[1]", "\"yes\"", "5", "true"}) {
        EXPECT_THROW(decide_action(nlohmann::json::parse(senseless)), std::invalid_argument) << senseless;
    }
}

// One cycle against scripted collaborators, with what each of them saw.
struct CycleWorld {
    // Builds the hooks from the fields as they are now, so fields can be changed between two runs.
    // The hooks point at this world, which must outlive the call.
    std::string run(const std::optional<std::string>& current_version = "1.2.3")
    {
        CycleHooks hooks;
        hooks.http_get = [this](const std::string& url) {
            // Recorded before the failure below, so that an unreachable server still shows up as
            // asked.
            asked.push_back(url);
            // A reset answer plays a server that cannot be reached.
            if (!answer) {
                throw velmora::updater::UrlError("Connection refused", false);
            }
            return *answer;
        };
        hooks.opener = [this](const std::string& url) -> std::unique_ptr<Response> {
            opened.push_back(url);
            // Refused on opening, before any body exists, unlike broken_transfer, which fails
            // after the data.
            if (refused_download) {
                throw velmora::updater::HttpStatusError(403);
            }
            // The body is copied, so the same world can serve the package again in a later run.
            return std::make_unique<ScriptedBody>(package, broken_transfer);
        };
        hooks.verifier = [this](const std::filesystem::path& path) {
            verified.push_back(path);
            // Changes the file after it was received and before the check reports success: a valid
            // signature is then returned for bytes that are no longer those on disk.
            if (tamper_after_check) {
                velmora::core::unheld::write_file_atomic(path, "swapped");
            }
            return signature_valid;
        };
        hooks.installer = [this](const std::filesystem::path& path, const std::optional<std::filesystem::path>& log) {
            installed.emplace_back(path, log);
            // Called before the package is read, so whatever a second run does to the file in the
            // meantime shows in installed_package.
            if (during_install) {
                during_install();
            }
            // Read from disk rather than taken from the script, to show what an installer would
            // really have been given. A missing file reads as empty.
            installed_package = velmora::core::read_file_bytes(path).value_or("");
            // Without a log path nothing is written, even when a log text is set.
            if (log && !installer_log.empty()) {
                std::ofstream(*log, std::ios::binary) << installer_log;
            }
            return installer_code;
        };
        hooks.max_package_bytes = max_package_bytes;
        hooks.tmp_dir = package_folder();
        // The log folder is not created here, unlike the package folder, so the cycle has to make
        // it or do without a log.
        hooks.msi_log_dir = msi_log_dir.value_or(folder_of(dir) / "logs");
        std::filesystem::create_directories(*hooks.tmp_dir);
        return update_once("wp", "https://main.example/", current_version, "77", 2, hooks);
    }

    std::filesystem::path package_folder() const { return shared_package_folder.value_or(folder_of(dir) / "tmp"); }

    std::filesystem::path package_path(const std::string& version = "2.4.1") const
    {
        // Spells out the expected file name instead of asking the updater for it, so a change in
        // the naming makes the tests fail.
        return package_folder() / ("Velmora_wp_" + version + ".msi");
    }

    QTemporaryDir dir;
    // The default is a complete offer of 2.4.1, so a test that sets nothing goes through the whole
    // cycle.
    std::optional<nlohmann::json> answer = nlohmann::json{
        {"update_available", true}, {"latest_version", "2.4.1"}, {"download_url", "https://s3.example/p.msi?sig=1"}};
    std::string package = std::string(150000, 'M');
    std::optional<std::string> broken_transfer;
    std::size_t max_package_bytes = velmora::updater::PACKAGE_MAX_BYTES;
    bool refused_download = false;
    bool signature_valid = true;
    bool tamper_after_check = false;
    int installer_code = 0;
    std::string installer_log;
    // When unset, "logs" in this world's own folder.
    std::optional<std::filesystem::path> msi_log_dir;
    // The package folder of another run's world, for two runs at once.
    std::optional<std::filesystem::path> shared_package_folder;
    // What happens while the installer runs, before it reads the package.
    std::function<void()> during_install;

    std::vector<std::string> asked;
    std::vector<std::string> opened;
    std::vector<std::filesystem::path> verified;
    std::vector<std::pair<std::filesystem::path, std::optional<std::filesystem::path>>> installed;
    std::string installed_package;
};

// Inheriting from the world lets a test use its fields directly. The world is kept apart from the
// fixture so that table tests can build one for each case, and a test can hold a second one.
class UpdateCycle : public ::testing::Test, public CycleWorld {};

TEST_F(UpdateCycle, InstallsTheVerifiedPackageItDownloaded)
{
    LogCapture capture("velmora_updater");
    EXPECT_EQ(run(), "installed");
    EXPECT_EQ(asked, std::vector<std::string>{
                         "https://main.example/chat/api/check-update/?app=wp&current_version=1.2.3&num_pharma=77&num_comptoir=2"});
    EXPECT_EQ(opened, std::vector<std::string> {"https://s3.example/p.msi?sig=1"});
    // The verifier must be given the very path that goes to the installer, not a copy elsewhere.
    EXPECT_EQ(verified, std::vector<std::filesystem::path>{package_path()});
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].first, package_path());
    EXPECT_EQ(installed_package, package);
    // Checked on disk after the run; that the file existed during the installation is shown by the
    // bytes read above.
    EXPECT_FALSE(std::filesystem::exists(package_path())) << "the package goes once installed";
    EXPECT_EQ(installed[0].second, folder_of(dir) / "logs" / "msiexec_wp_2.4.1.log");
    EXPECT_EQ(capture.messages(spdlog::level::info),
              (std::vector<std::string>{"Mise à jour disponible : 1.2.3 → 2.4.1", "Mise à jour 2.4.1 installée avec succès."}));
}

TEST(UpdateCycleResults, EachResultHasItsLines)
{
    struct Case {
        const char* name;
        // Applied to a new world before its run; a case that changes nothing keeps the defaults of
        // a successful update.
        std::function<void(CycleWorld&)> arrange;
        std::optional<std::string> current_version;
        std::string result;
        std::vector<std::string> warnings;
        std::vector<std::string> errors;
        // Calls to the installer, which must stay at 0 whenever the download or the check fails.
        std::size_t installs;
    };
    const Case cases[] = {
        {"no version", [](CycleWorld&) {}, "", "no-version",
         {"Version installée inconnue → on ne tente rien ce tour-ci."}, {}, 0},
        {"unreachable", [](CycleWorld& w) { w.answer.reset(); }, "1.2.3", "up-to-date",
         {"check-update injoignable : Connection refused"}, {}, 0},
        {"restart", [](CycleWorld& w) { w.installer_code = 3010; }, "1.2.3", "installed", {}, {}, 1},
        {"refused download", [](CycleWorld& w) { w.refused_download = true; }, "1.2.3", "download-failed", {},
         {"Téléchargement échoué : HTTP Error 403"}, 0},
        {"bad signature", [](CycleWorld& w) { w.signature_valid = false; }, "1.2.3", "rejected-signature", {},
         {"MSI rejeté (signature) — installation annulée."}, 0},
        {"swapped after check", [](CycleWorld& w) { w.tamper_after_check = true; }, "1.2.3", "rejected-signature", {},
         {"Paquet modifié depuis son téléchargement : PACKAGE", "MSI rejeté (signature) — installation annulée."}, 0},
        {"failed without log",
         [](CycleWorld& w) {
             // The installer does run and fails here, while 3010 in the "restart" case counts as
             // installed.
             w.installer_code = 1603;
             // Puts the log folder below the package's own path. The package is a file by then, so
             // the folder cannot be made and the installation goes on without a log.
             w.msi_log_dir = folder_of(w.dir) / "tmp" / "Velmora_wp_2.4.1.msi" / "logs";
         },
         "1.2.3", "install-failed", {"Journal msiexec indisponible (LOGERROR) — installation sans journal."},
         {"msiexec a échoué (code 1603). Journal : None"}, 1},
    };
    for (const auto& c : cases) {
        CycleWorld world;
        c.arrange(world);
        LogCapture capture("velmora_updater");
        EXPECT_EQ(world.run(c.current_version), c.result) << c.name;
        auto warnings = capture.messages(spdlog::level::warn);
        // The reason between the brackets contains a temporary path and the system's error, so the
        // whole line is reduced to a fixed form before comparing.
        for (auto& line : warnings) {
            if (line.starts_with("Journal msiexec indisponible (")) {
                line = "Journal msiexec indisponible (LOGERROR) — installation sans journal.";
            }
        }
        auto errors = capture.messages(spdlog::level::err);
        // The package path changes with each temporary folder; it is replaced by PACKAGE so that
        // the table can hold fixed text.
        const std::string package = world.package_path().string();
        for (auto& line : errors) {
            if (const auto at = line.find(package); at != std::string::npos) {
                line.replace(at, package.size(), "PACKAGE");
            }
        }
        EXPECT_EQ(warnings, c.warnings) << c.name;
        EXPECT_EQ(errors, c.errors) << c.name;
        EXPECT_EQ(world.installed.size(), c.installs) << c.name;
        // Holds for success and failure alike: whatever the result, the next cycle finds no
        // package from this one.
        EXPECT_FALSE(std::filesystem::exists(world.package_path())) << c.name << ": no package left behind";
        // Without an installed version there is nothing to compare with, so the server must not
        // even be asked.
        if (c.result == "no-version") {
            EXPECT_TRUE(world.asked.empty());
        }
    }
}

TEST_F(UpdateCycle, AFailedInstallationIsExplainedByItsLog)
{
    installer_code = 1603;
    // Lines end in CRLF, as in a Windows log; the expected messages below have neither character,
    // and each line carries the "[msiexec]" prefix.
    installer_log = "Action start\r\nAction ended: InstallFiles. Return value 3.\r\nError 1920. Service failed\r\n";
    LogCapture capture("velmora_updater");
    EXPECT_EQ(run(), "install-failed");
    const auto log = folder_of(dir) / "logs" / "msiexec_wp_2.4.1.log";
    EXPECT_EQ(capture.messages(spdlog::level::err),
              (std::vector<std::string>{"msiexec a échoué (code 1603). Journal : " + log.string(),
                                        "[msiexec] Action start", "[msiexec] Action ended: InstallFiles. Return value 3.",
                                        "[msiexec] Error 1920. Service failed"}));
}

TEST_F(UpdateCycle, ARefusedInstallerLogFolderIsSaidWithItsPathAndItsCauseInFrench)
{
    // Under the package, a file: the system will not make the folder.
    msi_log_dir = package_path() / "logs";
    LogCapture capture("velmora_updater");
    EXPECT_EQ(run(), "installed");
    EXPECT_EQ(capture.messages(spdlog::level::warn),
              std::vector<std::string> {"Journal msiexec indisponible (impossible de créer le dossier "
                                        + msi_log_dir->string()
                                        + " : Ce n'est pas un dossier) — installation sans journal."});
    ASSERT_EQ(installed.size(), 1u);
    // The installer is called all the same, with no log path rather than one that cannot be
    // written.
    EXPECT_EQ(installed[0].second, std::nullopt);
}

TEST_F(UpdateCycle, AVersionThatCannotNameAFileIsAFailedDownloadBeforeAnythingIsWritten)
{
    // Path separators, the two dot names, a drive-like prefix and a space: each would lead outside
    // the folder or is not accepted in the package's name.
    for (const char* version : {"../evil", "..", ".", "2.4/1", "C:2", "2 4"}) {
        answer = nlohmann::json{{"update_available", true}, {"latest_version", version},
                                {"download_url", "https://s3.example/p.msi"}};
        // The world is shared by all turns of the loop and its records add up, so they are emptied
        // before each run.
        opened.clear();
        LogCapture capture("velmora_updater");
        EXPECT_EQ(run(), "download-failed") << version;
        EXPECT_TRUE(opened.empty()) << version;
        EXPECT_EQ(capture.messages_starting(spdlog::level::err, "Téléchargement échoué : ").size(), 1u) << version;
    }
    // The refusal comes before a file is created, so even an empty one would be a failure.
    EXPECT_TRUE(std::filesystem::is_empty(folder_of(dir) / "tmp"));
}

TEST_F(UpdateCycle, AServedVersionReachesTheLogCutToItsFirstBytes)
{
    // Slashes make the version unusable as a file name, so its length reaches both the
    // announcement and the error message.
    const std::string version(100000, '/');
    answer = nlohmann::json{{"update_available", true}, {"latest_version", version},
                            {"download_url", "https://s3.example/p.msi"}};
    LogCapture capture("velmora_updater");
    EXPECT_EQ(run(), "download-failed");
    // Only the served version is cut, to 200 bytes; the count in brackets is its full length.
    EXPECT_EQ(capture.messages(spdlog::level::info),
              std::vector<std::string>{"Mise à jour disponible : 1.2.3 → " + std::string(200, '/') + "… (100000 octets)"});
    // Here the whole reason is cut to 200 bytes: 45 up to and including the opening quote, then
    // 155 slashes. Its full length is 45 + 100000 + 1 for the closing quote, 100046.
    EXPECT_EQ(capture.messages(spdlog::level::err),
              std::vector<std::string> {"Téléchargement échoué : version inutilisable comme nom de fichier : '"
                                        + std::string(155, '/') + "… (100046 octets)"});
}

TEST_F(UpdateCycle, AnAbsentVersionNamesThePackageNone)
{
    answer = nlohmann::json{{"update_available", true}, {"download_url", "https://s3.example/p.msi"}};
    EXPECT_EQ(run(), "installed");
    // The missing version appears as the word "None" in both file names, instead of stopping the
    // update.
    EXPECT_EQ(installed.at(0).first, package_path("None"));
    EXPECT_EQ(installed.at(0).second, folder_of(dir) / "logs" / "msiexec_wp_None.log");
}

TEST_F(UpdateCycle, ABrokenTransferLeavesNoPartialFileAndTheNextCycleDownloadsAgain)
{
    // The whole body arrives before the error, so the file may look complete; it must still be
    // thrown away.
    broken_transfer = "Connection reset by peer";
    EXPECT_EQ(run(), "download-failed");
    EXPECT_FALSE(std::filesystem::exists(package_path()));
    // The second run downloads a different body, which shows that nothing of the first one was
    // reused.
    broken_transfer.reset();
    package = "complete";
    EXPECT_EQ(run(), "installed");
    EXPECT_EQ(installed_package, "complete");
}

TEST_F(UpdateCycle, APackageOverTheBoundIsAFailedDownloadWhosePartialFileIsDeleted)
{
    LogCapture capture("velmora_updater");
    // One byte less than the package, 149999, so the transfer goes over at its very last byte.
    max_package_bytes = package.size() - 1;
    EXPECT_EQ(run(), "download-failed");
    EXPECT_FALSE(std::filesystem::exists(package_path()));
    // A package over the bound never gets as far as the signature check.
    EXPECT_TRUE(verified.empty());
    EXPECT_EQ(capture.messages(spdlog::level::err),
              std::vector<std::string>{"Téléchargement échoué : paquet de plus de 149999 octets — fichier supprimé"});

    // A package of exactly the bound is accepted: the limit itself is still allowed.
    max_package_bytes = package.size();
    EXPECT_EQ(run(), "installed");
}

TEST_F(UpdateCycle, PackagesLeftByAKilledRunGoAsTheNextCycleStarts)
{
    const auto tmp = folder_of(dir) / "tmp";
    // A folder named like a package must survive, as the cleanup takes only files.
    std::filesystem::create_directories(tmp / "Velmora_wp_folder.msi");
    for (const char* name : {"Velmora_wp_2.3.0.msi", "Velmora_wp_2.4.1.msi", "Velmora_ff_2.4.1.msi", "notes.txt"}) {
        std::ofstream(tmp / name, std::ios::binary) << "0123456789";
    }
    // With no update on offer no download happens, so the deletions seen below come from the
    // cleanup alone.
    answer = nlohmann::json {{"update_available", false}};
    LogCapture capture("velmora_updater");
    EXPECT_EQ(run(), "up-to-date");
    EXPECT_FALSE(std::filesystem::exists(tmp / "Velmora_wp_2.3.0.msi"));
    EXPECT_FALSE(std::filesystem::exists(package_path()));
    EXPECT_TRUE(std::filesystem::exists(tmp / "Velmora_ff_2.4.1.msi")) << "another application's package";
    EXPECT_TRUE(std::filesystem::exists(tmp / "notes.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "Velmora_wp_folder.msi"));
    // One line for each of the two "wp" packages, including the one that has the version the other
    // tests install.
    EXPECT_EQ(capture.messages_starting(spdlog::level::info, "Paquet d'une exécution précédente supprimé : ").size(),
              2U);
}

// The two runs are nested, not threaded: the second one takes place entirely inside the first
// one's installer call, so the overlap is the same on each execution.
TEST_F(UpdateCycle, ASecondRunAtOnceLeavesThePackageTheFirstIsInstalling)
{
    // A run by hand while the task's run installs: its cleanup, and its own download of the same release.
    struct Case {
        const char* second_run;
        bool update_available;
        const char* second_result;
    };
    for (const Case& c :
         {Case {"up to date", false, "up-to-date"}, Case {"the same release", true, "download-failed"}}) {
        SCOPED_TRACE(c.second_run);
        CycleWorld second;
        // Only the package folder is shared; the second world keeps its own log folder and its own
        // records.
        second.shared_package_folder = package_folder();
        second.answer = nlohmann::json {{"update_available", c.update_available},
                                        {"latest_version", "2.4.1"},
                                        {"download_url", "https://s3.example/p.msi?sig=1"}};
        // Differs from the first package, so an overwritten file would be noticed when the first
        // run reads it.
        second.package = "another download";
        std::string second_result;
        bool package_there = false;
        // Holds references to variables of this loop turn. It is assigned anew on each turn before
        // run(), so it is not called with those of an earlier one.
        during_install = [&] {
            LogCapture capture("velmora_updater");
            second_result = second.run();
            // Taken while the first run is still installing; after it ends the package is gone in
            // any case.
            package_there = std::filesystem::exists(package_path());
            // One line exactly, in both cases: the cleanup of the second run sees the package in
            // use and leaves it.
            EXPECT_EQ(
                capture
                    .messages_starting(spdlog::level::info, "Paquet d'une autre exécution en cours laissé en place : ")
                    .size(),
                1U);
        };

        EXPECT_EQ(run(), "installed");
        EXPECT_EQ(second_result, c.second_result);
        EXPECT_TRUE(package_there);
        // Compared inside EXPECT_TRUE so that a failure does not print 150000 characters.
        EXPECT_TRUE(installed_package == package) << "the first run installs the package it downloaded";
        EXPECT_TRUE(second.installed.empty());
        EXPECT_FALSE(std::filesystem::exists(package_path())) << "the first run's end removes its package";
    }
}

TEST_F(UpdateCycle, ASenselessAnswerEscapesTheCycle)
{
    // The error is not turned into a result word: the caller of the cycle has to handle it.
    answer = nlohmann::json::parse("[1]");
    EXPECT_THROW(run(), std::invalid_argument);
}

TEST(UpdateDownload, TheFileIsCreatedOnlyOnceTheAddressAnswersWithSuccess)
{
    velmora::testing::SimDesk sim;
    sim.set_section("trust_store", {{"windows_roots", velmora::testing::TestCertificate::shared().cert_path.string()}});
    ASSERT_TRUE(sim.write());
    velmora::testing::FakeReleaseServer releases;
    releases.refuse_package("Velmora_wp_2.4.1.msi", 403);
    QTemporaryDir dir;
    const auto dest = folder_of(dir) / "Velmora_wp_2.4.1.msi";
    // An existing file makes the order visible: opened for writing before the address had
    // answered, it would be emptied by a refused download.
    velmora::core::unheld::write_file_atomic(dest, "earlier attempt");
    EXPECT_THROW(velmora::updater::download(releases.package_url("Velmora_wp_2.4.1.msi"), dest),
                 velmora::updater::HttpStatusError);
    // Untouched after the 403, hence the file is not opened until the answer is a success.
    EXPECT_EQ(velmora::core::read_file_bytes(dest), "earlier attempt");

    const std::string big(300000, 'p');
    releases.serve_package("Velmora_wp_2.4.1.msi", big);
    // The same address now succeeds, and the download replaces the earlier content entirely and
    // returns the destination.
    EXPECT_EQ(velmora::updater::download(releases.package_url("Velmora_wp_2.4.1.msi"), dest), dest);
    EXPECT_EQ(velmora::core::read_file_bytes(dest), big);

    // Past the bound the transfer ends and nothing of it stays.
    EXPECT_THROW(velmora::updater::download(releases.package_url("Velmora_wp_2.4.1.msi"), dest, {}, 200000),
                 std::runtime_error);
    // The complete file from the download before is gone as well: after an overrun nothing is left
    // at the destination, neither old nor partial.
    EXPECT_FALSE(std::filesystem::exists(dest));
}

TEST(PackageDeadline, IsTheConnectTimeThenTheCapAtTheFloorRate)
{
    using velmora::updater::package_deadline_seconds;
    using velmora::updater::PackageRate;
    // 0.5 s to connect, then 4000 bytes at 4000 bytes a second: 0.5 + 1.0 = 1.5 s.
    EXPECT_DOUBLE_EQ(package_deadline_seconds(4000, {.connect_seconds = 0.5, .floor_bytes_per_second = 4000}), 1.5);
    // The -3 counts as 0 and the rate of 0 is replaced by the default floor, which also avoids a
    // division by zero.
    EXPECT_DOUBLE_EQ(package_deadline_seconds(4000, {.connect_seconds = -3, .floor_bytes_per_second = 0}),
                     4000 / velmora::updater::PACKAGE_FLOOR_BYTES_PER_SECOND)
        << "no negative connect time, and a rate that is no rate counts as the floor";
    // A package at its cap ends within the scheduled task's 30-minute run limit, the question's 20 s included.
    EXPECT_LT(package_deadline_seconds(velmora::updater::PACKAGE_MAX_BYTES)
                  + velmora::updater::JSON_GET_TIMEOUT_SECONDS,
              30.0 * 60.0);
}

TEST(UpdateDownload, APackageThatTricklesEndsAtItsDeadline)
{
    velmora::testing::SimDesk sim;
    // The server's certificate is trusted from the start, so the time measured below contains no
    // second attempt on a bundle.
    sim.set_section("trust_store", {{"windows_roots", velmora::testing::TestCertificate::shared().cert_path.string()}});
    ASSERT_TRUE(sim.write());
    velmora::testing::FakeReleaseServer releases;
    // One byte every 20 ms: well below the floor rate, the 4000 bytes would take 80 s.
    releases.server().answer("GET", "/releases/Velmora_wp_2.4.1.msi",
                             velmora::testing::ScriptedAnswer::text(std::string(4000, 'p'), 200,
                                                                    "application/octet-stream")
                                 .trickling(std::chrono::milliseconds(20)));
    QTemporaryDir dir;
    const auto dest = folder_of(dir) / "Velmora_wp_2.4.1.msi";
    const auto start = std::chrono::steady_clock::now();
    // The cap of 4000 bytes at 4000 bytes a second after half a second to connect: 1.5 s in all.
    EXPECT_THROW(velmora::updater::download(releases.package_url("Velmora_wp_2.4.1.msi"), dest, {}, 4000,
                                            {.connect_seconds = 0.5, .floor_bytes_per_second = 4000}),
                 velmora::updater::UrlError);
    const auto took = std::chrono::steady_clock::now() - start;
    // Slightly under the computed 1.5 s to allow for timing, but enough to show that the transfer
    // was not given up early.
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    // The upper limit leaves room for a slow machine and is still far from the 80 s that the body
    // would need.
    EXPECT_LT(took, std::chrono::seconds(4));
}

} // namespace update_cycle_test
