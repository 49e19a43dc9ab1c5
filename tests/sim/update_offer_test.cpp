// The updater against the simulated main server: on a workstation where the counter program is installed, the
// release the main server offers is asked for, downloaded, refused (no publisher signed it, and this machine trusts
// none) and never installed.
#include <algorithm>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "fakes/fake_release_offer.h"
#include "sim/counter_desk.h"
#include "sim/scenario.h"
#include "sim/servers_only.h"
#include "sim/sim_servers.h"
#include "support/program_run.h"

namespace update_offer_test {

TEST(UpdateOffered, TheUpdaterDownloadsTheOfferedReleaseRefusesItsSignatureAndInstallsNothing)
{
#if !defined(VELMORA_UPDATER_PROGRAM) || !defined(VELMORA_SIM_SCENARIOS)
    GTEST_SKIP() << "the updater program is not built in this configuration";
#else
    const velmora::sim::Scenario scenario
        = velmora::sim::load_scenario(std::filesystem::path(VELMORA_SIM_SCENARIOS) / "update_offered.json");
    ASSERT_TRUE(scenario.release);
    QTemporaryDir out;
    velmora::sim::CounterDesk desk(std::filesystem::path(out.path().toStdString()) / "session", scenario.station,
                                   scenario.printer);
    desk.install_program(scenario.release->installed);
    const velmora::sim::SimServers servers(scenario);

    velmora::platform::ChildProcessOptions options {.program = VELMORA_UPDATER_PROGRAM,
                                                    .arguments = velmora::sim::updater_arguments(servers.main_url())};
    for (const auto& [name, value] : velmora::sim::updater_environment(desk)) {
        options.environment.emplace_back(name, value.value_or(""));
    }
    velmora::testing::ProgramRun run(options);
    ASSERT_TRUE(run.started()) << run.start_error();
    const auto status = run.wait_for_exit(std::chrono::seconds(120));
    ASSERT_TRUE(status) << run.output();
    // A refused signature ends the cycle with status 1.
    EXPECT_EQ(status->code, 1) << run.output();

    // Asked with the installed version and the station's numbers, then the offered package downloaded.
    std::vector<std::string> asked;
    for (const auto& request : servers.main_requests()) {
        asked.push_back(request.target);
    }
    const std::string package = std::string(velmora::fakes::RELEASES_PATH)
        + velmora::fakes::release_package_name("wp", scenario.release->offered);
    EXPECT_NE(std::find(asked.begin(), asked.end(),
                        std::string(velmora::fakes::CHECK_UPDATE_ROUTE)
                            + "?app=wp&current_version=1.4.0&num_pharma=990001&num_comptoir=2"),
              asked.end())
        << run.output();
    EXPECT_NE(std::find(asked.begin(), asked.end(), package), asked.end()) << run.output();

    const std::string log = velmora::core::read_file_bytes(desk.data_dir() / "logs" / "updater.log").value_or("");
    EXPECT_NE(log.find("Signature refusée"), std::string::npos) << log;
    EXPECT_NE(log.find(" INFO Résultat : rejected-signature\n"), std::string::npos) << log;
    // The signature was checked; the installer never ran.
    const std::string commands = velmora::core::read_file_bytes(desk.command_record()).value_or("");
    EXPECT_NE(commands.find("powershell.exe"), std::string::npos) << commands;
    EXPECT_EQ(commands.find("msiexec.exe"), std::string::npos) << commands;
#endif
}

} // namespace update_offer_test
