#include "platform/desk/recorded_commands.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/files.h"
#include "support/fake_release_server.h"
#include "support/sim_desk.h"

namespace recorded_commands_test {

using velmora::platform::CommandNotStarted;
using velmora::platform::CommandTimedOut;
using velmora::platform::DeskSource;
using velmora::platform::literal_path_in_script;
using velmora::platform::run_recorded_command;
using velmora::platform::system_command_runner;
using velmora::testing::ReleasePublisher;
using velmora::testing::SimDesk;

std::vector<nlohmann::json> recorded_calls(const std::filesystem::path& file)
{
    std::vector<nlohmann::json> calls;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        calls.push_back(nlohmann::json::parse(line));
    }
    return calls;
}

TEST(RecordedCommands, RecordsEachCallAndAnswersFromTheDesk)
{
    SimDesk sim;
    sim.set_section("commands", {{"record", "calls.jsonl"},
                                 {"outcomes",
                                  {{"schtasks.exe /query", {{"exit_code", 1}, {"stderr", "introuvable"}}},
                                   {"schtasks.exe", {{"exit_code", 0}, {"stdout", "SUCCESS"}}},
                                   {"msiexec.exe", {{"exit_code", 1603}}}}}});
    ASSERT_TRUE(sim.write());
    const auto runner = system_command_runner();

    const auto query = runner({"schtasks.exe", "/Query", "/TN", "VelmoraUpdater"}, 30);
    EXPECT_EQ(query.returncode, 1);
    EXPECT_EQ(query.stderr_text, "introuvable");
    const auto create = runner({"SCHTASKS.EXE", "/Create", "/TN", "VelmoraUpdater"}, 30);
    EXPECT_EQ(create.returncode, 0);
    EXPECT_EQ(create.stdout_text, "SUCCESS");
    EXPECT_EQ(runner({"C:\\Windows\\System32\\msiexec.exe", "/i", "a b.msi"}, 900).returncode, 1603);

    const auto calls = recorded_calls(sim.folder() / "calls.jsonl");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], nlohmann::json({"schtasks.exe", "/Query", "/TN", "VelmoraUpdater"}));
    EXPECT_EQ(calls[2], nlohmann::json({"C:\\Windows\\System32\\msiexec.exe", "/i", "a b.msi"}));
}

TEST(RecordedCommands, TheDeskCanRefuseTheStartOrLetTheTimeOutPass)
{
    SimDesk sim;
    sim.set_section("commands", {{"outcomes",
                                  {{"powershell.exe", {{"not_started", "file not found"}}},
                                   {"msiexec.exe", {{"timed_out", true}}}}}});
    ASSERT_TRUE(sim.write());
    const auto desk = DeskSource().current();
    EXPECT_THROW(run_recorded_command(*desk, {"powershell.exe", "-Command", "x"}, 60), CommandNotStarted);
    EXPECT_THROW(run_recorded_command(*desk, {"msiexec.exe", "/i", "p.msi"}, 900), CommandTimedOut);
}

TEST(RecordedCommands, PowerShellAnswersFromTheFilesRealSignature)
{
    SimDesk sim;
    const auto& publisher = ReleasePublisher::shared();
    sim.set_section("trust_store", {{"authenticode_roots", publisher.root.cert_path.string()}});
    ASSERT_TRUE(sim.write());
    const auto package = sim.folder() / "it's ‘odd’.msi";
    ASSERT_TRUE(velmora::core::unheld::write_file_atomic(package, velmora::testing::signed_package("payload", publisher.signer)));
    const std::string script = "$s = Get-AuthenticodeSignature -LiteralPath '" + sim.folder().string()
        + "/it''s ‘‘odd’’.msi'; Write-Output $s.Status; Write-Output $s.SignerCertificate.Subject";

    const auto answer = system_command_runner()({"powershell.exe", "-NoProfile", "-Command", script}, 60);
    EXPECT_EQ(answer.returncode, 0);
    EXPECT_EQ(answer.stdout_text, "Valid\n" + publisher.signer.subject + "\n");

    const std::string missing = "$s = Get-AuthenticodeSignature -LiteralPath '/nowhere.msi'; Write-Output $s.Status";
    const auto nothing = system_command_runner()({"powershell.exe", "-Command", missing}, 60);
    EXPECT_EQ(nothing.stdout_text, "");
    EXPECT_NE(nothing.returncode, 0);
}

TEST(RecordedCommands, ReadsTheLiteralPathOfAScript)
{
    struct Case {
        std::string script;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"x -LiteralPath 'C:\\a b.msi'; y", "C:\\a b.msi"},
        {"x -LiteralPath 'it''s'; y", "it's"},
        {"x -LiteralPath '‚‚a‛‛'", "‚a‛"},
        {"x -LiteralPath 'never closed", std::nullopt},
        {"x -Path 'C:\\a.msi'", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(literal_path_in_script(c.script), c.path) << c.script;
    }
}

} // namespace recorded_commands_test
