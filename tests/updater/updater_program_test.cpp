/*
 * Tests the updater at two levels. tls_self_test and exit_status_for are called in the test's own
 * process, with hooks in place of the network. The rest is built when VELMORA_UPDATER_PROGRAM is
 * defined and starts the program as a child process, against a simulated workstation and a fake
 * release server. There SetUp writes the configuration, registry, trust stores and command
 * outcomes, a test then sets what the server offers or serves, and run() starts the program. The
 * checks come last and read what the run left: exit status, stderr, log, recorded commands and
 * temporary files.
 */
#include "updater/updater_run.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/files.h"
#include "platform/command_runner.h"
#include "support/fake_release_server.h"
#include "support/log_capture.h"
#include "support/sim_desk.h"
#include "support/test_certificates.h"
#include "updater/url_opening.h"

namespace updater_program_test {

using velmora::testing::FakeReleaseServer;
using velmora::testing::LogCapture;
using velmora::testing::ReleasePublisher;
using velmora::testing::SimDesk;
using velmora::testing::TestCertificate;
using velmora::updater::Response;
using velmora::updater::SelfTestHooks;
using velmora::updater::tls_self_test;

// A download that opens well and yields the same byte on each read, whatever size is asked. It
// never signals an end, so code that read it until an empty result would not finish.
class OneByte final : public Response {
public:
    std::string read(std::size_t) override { return "M"; }
    void close() override {}
};

// Builds hooks that need no network. An empty answer makes the server call throw, while a JSON
// null is an answer that came back with nothing in it. Only the presence of download_error counts:
// the error thrown is a 403 whatever its text.
SelfTestHooks self_test_hooks(std::optional<nlohmann::json> answer, std::optional<std::string> download_error,
                              std::vector<std::string>* opened)
{
    SelfTestHooks hooks;
    // Finding no bundle is what makes each case log the "ABSENT" line first.
    hooks.bundle_finder = [] { return std::optional<std::filesystem::path>(); };
    // The answer is captured by copy because the hooks outlive this function's parameters.
    hooks.http_get = [answer](const std::string&) {
        if (!answer) {
            throw velmora::updater::UrlError("Connection refused", false);
        }
        return *answer;
    };
    // opened is captured as a pointer, so the caller's vector must live as long as the hooks are
    // used.
    hooks.opener = [download_error, opened](const std::string& url) -> std::unique_ptr<Response> {
        opened->push_back(url);
        if (download_error) {
            throw velmora::updater::HttpStatusError(403);
        }
        return std::make_unique<OneByte>();
    };
    return hooks;
}

TEST(UpdaterSelfTest, TriesTheServerThenTheDownloadAddress)
{
    struct Case {
        const char* name;
        std::optional<nlohmann::json> answer;
        std::optional<std::string> download_error;
        int status;
        std::vector<std::string> info;
        std::vector<std::string> errors;
    };
    const nlohmann::json behind = {{"update_available", true}, {"download_url", "https://s3.example/p.msi"}};
    const std::string bundle_line = "[self-test] paquet de racines livré : ABSENT";
    // Failing to reach the server and getting a null answer both give status 1, and the download
    // is not tried. An object without a download address gives 0, even when update_available is
    // missing, which is logged as None. With an address, the status follows the download: 0 when
    // it opens, 1 on the 403.
    const Case cases[] = {
        {"unreachable", std::nullopt, std::nullopt, 1, {bundle_line},
         {"check-update injoignable : Connection refused"}},
        {"null answer", nlohmann::json(), std::nullopt, 1, {bundle_line}, {"[self-test] serveur https://main.example INJOIGNABLE."}},
        {"up to date", nlohmann::json{{"update_available", false}}, std::nullopt, 0,
         {bundle_line, "[self-test] serveur OK (update_available=False).",
          "[self-test] pas d'URL de téléchargement à tester (poste à jour) — relancer depuis un poste en retard pour "
          "couvrir S3."},
         {}},
        {"empty answer", nlohmann::json::object(), std::nullopt, 0,
         {bundle_line, "[self-test] serveur OK (update_available=None).",
          "[self-test] pas d'URL de téléchargement à tester (poste à jour) — relancer depuis un poste en retard pour "
          "couvrir S3."},
         {}},
        {"download ok", behind, std::nullopt, 0,
         {bundle_line, "[self-test] serveur OK (update_available=True).", "[self-test] téléchargement S3 OK."}, {}},
        {"download refused", behind, "403", 1, {bundle_line, "[self-test] serveur OK (update_available=True)."},
         {"[self-test] téléchargement S3 KO : HTTP Error 403"}},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps one case's lines out of the next one's lists.
        LogCapture capture("velmora_updater");
        std::vector<std::string> opened;
        EXPECT_EQ(tls_self_test("wp", "https://main.example", "1.2.3", "77", 2,
                                self_test_hooks(c.answer, c.download_error, &opened)),
                  c.status)
            << c.name;
        EXPECT_EQ(capture.messages(spdlog::level::info), c.info) << c.name;
        // Warnings come first and errors after them, whatever order they were logged in. The
        // "unreachable" case gives two problems, the failed call and then the INJOIGNABLE error,
        // so the one dropped below is the last.
        auto problems = capture.messages(spdlog::level::warn);
        const auto errors = capture.messages(spdlog::level::err);
        problems.insert(problems.end(), errors.begin(), errors.end());
        // c.name is a const char*; turning one side into a std::string compares the text and not
        // the addresses.
        if (c.name == std::string("unreachable")) {
            problems.pop_back(); // the INJOIGNABLE line, checked with the null answer
        }
        EXPECT_EQ(problems, c.errors) << c.name;
    }
    std::vector<std::string> opened;
    // JSON that is not an object is no ordinary failure with status 1: the exception leaves
    // tls_self_test.
    EXPECT_THROW(tls_self_test("wp", "https://main.example", "1.2.3", "77", 2,
                               self_test_hooks(nlohmann::json::parse("[1]"), std::nullopt, &opened)),
                 std::invalid_argument);
}

// Having nothing to install counts as success, so a workstation that is up to date or has no
// version to compare exits with 0.
TEST(UpdaterExitStatus, FollowsTheCycleResult)
{
    for (const char* fine : {"up-to-date", "installed", "no-version"}) {
        EXPECT_EQ(velmora::updater::exit_status_for(fine), 0) << fine;
    }
    for (const char* bad : {"download-failed", "rejected-signature", "install-failed"}) {
        EXPECT_EQ(velmora::updater::exit_status_for(bad), 1) << bad;
    }
}

#ifdef VELMORA_UPDATER_PROGRAM

// Sets an environment variable for the object's lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value)
        : name_(name)
    {
        // The old value is copied at once, since the setenv below may invalidate the pointer
        // getenv returned. The optional keeps a variable set to an empty string apart from one
        // that was not set.
        if (const char* before = std::getenv(name)) {
            previous_ = before;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, at the end of its own life.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> previous_;
};

// A workstation with "Velmora" 1.2.3 installed, pharmacy 77 and counter 2, no updater task, and a main server
// offering 2.4.1; the program runs as a child process on it.
class UpdaterProgram : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test's body, so no test runs on a
    // half-prepared workstation.
    void SetUp() override
    {
        std::filesystem::create_directories(root() / "ProgramData" / "Velmora");
        std::filesystem::create_directories(root() / "tmp");
        // pharmacy_id and num_pharma differ on purpose in form, "PH-77" and "77", so the request
        // shows which one is sent.
        ASSERT_TRUE(
            velmora::core::unheld::write_file_atomic(root() / "ProgramData" / "Velmora" / "config.json",
                                             R"({"pharmacy_id": "PH-77", "num_pharma": "77", "num_comptoir": 2})"));
        const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
        // The second program, with version 9.9, is there to be passed over: the updater must
        // report 1.2.3, the version listed under its own display name.
        sim_.set_section("registry",
                         {{"HKLM",
                           {{"64",
                             {{uninstall + "{6A1F0C2E-VELMORA}", {{"DisplayName", "Velmora"}, {"DisplayVersion", "1.2.3"}}},
                              {uninstall + "Other", {{"DisplayName", "Other"}, {"DisplayVersion", "9.9"}}}}}}}});
        // Two separate roots: one for the server's HTTPS certificate and one for the signature on
        // the package.
        sim_.set_section("trust_store", {{"windows_roots", TestCertificate::shared().cert_path.string()},
                                         {"authenticode_roots", ReleasePublisher::shared().root.cert_path.string()}});
        // The query for the task fails with 1, which stands for a task that does not exist, so a
        // run that checks it goes on to /Create. Creating it and msiexec both succeed.
        sim_.set_section("commands", {{"record", "calls.jsonl"},
                                      {"outcomes",
                                       {{"schtasks.exe /Query", {{"exit_code", 1}}},
                                        {"schtasks.exe /Create", {{"exit_code", 0}}},
                                        {"msiexec.exe", {{"exit_code", 0}}}}}});
        ASSERT_TRUE(sim_.write());
        releases_.offer({{"update_available", true},
                         {"latest_version", "2.4.1"},
                         {"download_url", releases_.package_url("Velmora_wp_2.4.1.msi")}});
    }

    std::filesystem::path root() const { return std::filesystem::path(dir_.path().toStdString()); }
    std::filesystem::path log_folder() const { return root() / "ProgramData" / "Velmora" / "logs"; }
    // The updater's private temporary folder.
    std::filesystem::path own_folder() const
    {
        // The name ends in the user's id. The child runs as the same user as the test, so getuid()
        // gives the same number here.
        return root() / "tmp" / ("velmora-updater-" + std::to_string(::getuid()));
    }
    // Every name under the temporary folder, with those of the private folder.
    std::vector<std::string> temporary_entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root() / "tmp")) {
            names.push_back(std::filesystem::relative(entry.path(), root() / "tmp").string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The child inherits both variables from this process. They stay set until run_command has
    // returned and are then put back, so the tests do not affect one another.
    velmora::platform::CommandResult run(const std::vector<std::string>& arguments)
    {
        const ScopedVariable program_data("ProgramData", (root() / "ProgramData").string());
        const ScopedVariable temporary("TMPDIR", (root() / "tmp").string());
        std::vector<std::string> command = {VELMORA_UPDATER_PROGRAM};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return velmora::platform::run_command(command, 120.0);
    }

    // One JSON array per line, in the order the commands were run. When no command was recorded
    // there is no file to read and the list is empty, which is what tests for "nothing was run"
    // rely on.
    std::vector<nlohmann::json> calls() const
    {
        std::vector<nlohmann::json> recorded;
        std::ifstream in(sim_.folder() / "calls.jsonl");
        for (std::string line; std::getline(in, line);) {
            recorded.push_back(nlohmann::json::parse(line));
        }
        return recorded;
    }

    // The match is on the full path in the array's first element, not on the short name used in
    // the outcomes.
    std::vector<nlohmann::json> calls_of(const std::string& program) const
    {
        std::vector<nlohmann::json> found;
        for (const auto& call : calls()) {
            if (call.at(0) == program) {
                found.push_back(call);
            }
        }
        return found;
    }

    // A missing log reads as empty text. Looking for an absent line therefore proves something
    // only next to a check that another line is present, as the tests below do.
    std::string log_text() const { return velmora::core::read_file_bytes(log_folder() / "updater.log").value_or(""); }

    QTemporaryDir dir_;
    SimDesk sim_;
    FakeReleaseServer releases_;
    // 200013 bytes, the text at the end telling which release it is.
    const std::string payload_ = std::string(200000, 'M') + "release 2.4.1";
};

TEST_F(UpdaterProgram, DownloadsVerifiesAndInstallsTheOfferedRelease)
{
    releases_.serve_package("Velmora_wp_2.4.1.msi",
                            velmora::testing::signed_package(payload_, ReleasePublisher::shared().signer));
    // The trailing slash is deliberate: the request target checked below must not start with a
    // double slash.
    const auto result = run({"--app", "wp", "--server", releases_.base_url() + "/"});
    EXPECT_EQ(result.returncode, 0) << result.stderr_text;

    const auto questions = releases_.server().requests_to("GET", "/chat/api/check-update/");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].target, "/chat/api/check-update/?app=wp&current_version=1.2.3&num_pharma=77&num_comptoir=2");

    const auto installs = calls_of("C:\\Windows\\System32\\msiexec.exe");
    ASSERT_EQ(installs.size(), 1u);
    // The package's folder is not known beforehand, so the path is taken from the recorded call
    // and only its file name is checked. The same path then goes into the full expected command.
    const std::string package = installs[0].at(2);
    EXPECT_EQ(std::filesystem::path(package).filename(), "Velmora_wp_2.4.1.msi");
    EXPECT_EQ(installs[0],
              nlohmann::json({"C:\\Windows\\System32\\msiexec.exe", "/i", package, "/qn", "/norestart", "/l*v",
                              (own_folder() / "msiexec_wp_2.4.1.log").string()}));
    EXPECT_EQ(temporary_entries(), std::vector<std::string> {own_folder().filename().string()})
        << "no package left, no other folder";
    EXPECT_EQ(calls_of("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe").size(), 1u);
    const auto tasks = calls_of("C:\\Windows\\System32\\schtasks.exe");
    // The query and the creation that follows its failure; element 0 of a call is the program, so
    // its first argument is at 1.
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[1].at(1), "/Create");

    const std::string log = log_text();
    // The leading space with the level and the closing line break pin the whole message, so extra
    // text at its end would fail the check.
    EXPECT_NE(log.find(" INFO Updater app=wp installée=1.2.3 num_pharma=77 num_comptoir=2\n"), std::string::npos);
    EXPECT_NE(log.find(" INFO Mise à jour 2.4.1 installée avec succès.\n"), std::string::npos);
    EXPECT_NE(log.find(" INFO Résultat : installed\n"), std::string::npos);
    EXPECT_NE(log.find(" INFO Tâche updater : recreated\n"), std::string::npos);
}

// The package is signed by the accepted publisher and changed afterwards, so it is the content
// that is refused (HashMismatch) and not the signer. The run still ends in order: it logs its
// result, exits with 1 and removes the download.
TEST_F(UpdaterProgram, ATamperedPackageIsNeverInstalled)
{
    const std::string package = velmora::testing::signed_package(payload_, ReleasePublisher::shared().signer);
    releases_.serve_package("Velmora_wp_2.4.1.msi", velmora::testing::tampered_package(package, payload_));
    const auto result = run({"--app", "wp", "--server", releases_.base_url()});
    EXPECT_EQ(result.returncode, 1);
    EXPECT_TRUE(calls_of("C:\\Windows\\System32\\msiexec.exe").empty());
    const std::string log = log_text();
    EXPECT_NE(log.find(" ERROR Signature refusée (status=HashMismatch, sujet=CN=VELMORA SAS, O=Velmora, C=FR)\n"),
              std::string::npos);
    EXPECT_NE(log.find(" INFO Résultat : rejected-signature\n"), std::string::npos);
    EXPECT_EQ(temporary_entries(), std::vector<std::string> {own_folder().filename().string()}) << "no package left";
}

// Any user may put a link in the data folder's logs: the updater, which runs as SYSTEM, writes nothing through it,
// and logs the run in its own folder, saying so once.
TEST_F(UpdaterProgram, ALinkOnItsLogLeavesTheOtherFileUntouchedAndTheRunIsLoggedInItsOwnFolder)
{
    releases_.serve_package("Velmora_wp_2.4.1.msi",
                            velmora::testing::signed_package(payload_, ReleasePublisher::shared().signer));
    // SetUp makes only the data folder, so logs must be made before a link can be put in it.
    std::filesystem::create_directories(log_folder());
    const auto other = root() / "other.txt";
    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(other, "other file\n"));
    std::filesystem::create_symlink(other, log_folder() / "updater.log");

    const auto result = run({"--app", "wp", "--server", releases_.base_url()});
    // A log that has to move does not change the outcome: the install goes through and the status
    // stays 0.
    EXPECT_EQ(result.returncode, 0) << result.stderr_text;
    EXPECT_EQ(velmora::core::read_file_bytes(other), "other file\n");
    const std::string log = velmora::core::read_file_bytes(own_folder() / "updater.log").value_or("");
    const auto notice = log.find(" WARNING Journal refusé (");
    ASSERT_NE(notice, std::string::npos) << log;
    EXPECT_EQ(log.find(" WARNING Journal refusé (", notice + 1), std::string::npos) << "said once";
    EXPECT_NE(log.find(" INFO Résultat : installed\n"), std::string::npos) << log;
    // The notice also goes to stderr, where it can be seen without knowing where the log went.
    EXPECT_NE(result.stderr_text.find(" WARNING Journal refusé ("), std::string::npos);
}

TEST_F(UpdaterProgram, AnErrorEscapingTheCycleExitsOneWithoutAResultOrTaskCheck)
{
    // Takes the place of the offer made in SetUp. An array is valid JSON but no answer the updater
    // can use.
    releases_.offer(nlohmann::json::parse("[1]"));
    const auto result = run({"--app", "wp", "--server", releases_.base_url()});
    EXPECT_EQ(result.returncode, 1);
    EXPECT_NE(result.stderr_text.find("check-update answer is not an object: [1]"), std::string::npos)
        << result.stderr_text;
    EXPECT_EQ(releases_.server().requests_to("GET", "/chat/api/check-update/").size(), 1u);
    // The opening line shows that logging had started, so the missing result and task lines mean
    // the run stopped in the cycle. No command was run either, not even the task query.
    const std::string log = log_text();
    EXPECT_NE(log.find(" INFO Updater app=wp installée=1.2.3 num_pharma=77 num_comptoir=2\n"), std::string::npos);
    EXPECT_EQ(log.find("Résultat"), std::string::npos);
    EXPECT_EQ(log.find("Tâche updater"), std::string::npos);
    EXPECT_TRUE(calls().empty());
}

// Arguments are checked before anything else happens: status 2 sets a bad command line apart from
// a failed run, and neither the log folder nor a request to the server comes of it.
TEST_F(UpdaterProgram, ARefusedCommandLineEndsBeforeAnyLog)
{
    const auto result = run({"--server", releases_.base_url()});
    EXPECT_EQ(result.returncode, 2);
    EXPECT_NE(result.stderr_text.find("the following arguments are required: --app"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(log_folder()));
    EXPECT_EQ(releases_.server().request_count(), 0u);
}

TEST_F(UpdaterProgram, TheSelfTestInstallsNothing)
{
    // These bytes carry no signature, yet the self-test passes: it checks that the address can be
    // downloaded from, not that the package is acceptable.
    releases_.serve_package("Velmora_wp_2.4.1.msi", "bytes");
    const auto result = run({"--app", "wp", "--server", releases_.base_url(), "--self-test"});
    EXPECT_EQ(result.returncode, 0) << result.stderr_text;
    // Empty for the task commands as well: the self-test leaves the scheduled task alone.
    EXPECT_TRUE(calls().empty());
    const std::string log = log_text();
    EXPECT_NE(log.find(" INFO [self-test] téléchargement S3 OK.\n"), std::string::npos);
    EXPECT_EQ(log.find("Résultat"), std::string::npos);
}

#endif

} // namespace updater_program_test
