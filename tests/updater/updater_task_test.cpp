#include "updater/updater_task.h"

#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "support/log_capture.h"

namespace updater_task_test {

using velmora::platform::CommandResult;
using velmora::testing::LogCapture;
using velmora::updater::ensure_updater_task;
using velmora::updater::LocalTime;
using velmora::updater::TaskCheckOptions;
using velmora::updater::updater_task_xml;
using velmora::updater::utf16le_with_crlf;

LocalTime local(int y, unsigned m, unsigned d, int hour, int minute, int second, int micros)
{
    using namespace std::chrono;
    return LocalTime{local_days{year{y} / month{m} / day{d}}} + hours(hour) + minutes(minute) + seconds(second)
        + microseconds(micros);
}

TEST(UpdaterTaskDefinition, IsTheFixedDocumentWithItsFourValues)
{
    const std::string xml = updater_task_xml("wp", "/opt/A&B <x>/velmora_updater_wp", local(2025, 12, 31, 23, 57, 30, 600000));
    EXPECT_EQ(xml, R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <Author>Velmora Updater</Author>
    <Description>Vérifie périodiquement la disponibilité d'une mise à jour Velmora (wp) et l'installe en silence. Recréée par l'updater.</Description>
  </RegistrationInfo>
  <Triggers>
    <CalendarTrigger>
      <StartBoundary>2026-01-01T00:02:30</StartBoundary>
      <Enabled>true</Enabled>
      <ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>
      <Repetition><Interval>PT4H</Interval><Duration>P3650D</Duration><StopAtDurationEnd>false</StopAtDurationEnd></Repetition>
    </CalendarTrigger>
  </Triggers>
  <Principals>
    <Principal id="Author">
      <UserId>S-1-5-18</UserId>
      <RunLevel>HighestAvailable</RunLevel>
    </Principal>
  </Principals>
  <Settings>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>
    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>
    <AllowStartOnDemand>true</AllowStartOnDemand>
    <StartWhenAvailable>true</StartWhenAvailable>
    <Hidden>true</Hidden>
    <Enabled>true</Enabled>
    <ExecutionTimeLimit>PT30M</ExecutionTimeLimit>
  </Settings>
  <Actions Context="Author">
    <Exec>
      <Command>"/opt/A&amp;B &lt;x&gt;/velmora_updater_wp"</Command>
      <Arguments>--app wp</Arguments>
      <WorkingDirectory>/opt/A&amp;B &lt;x&gt;</WorkingDirectory>
    </Exec>
  </Actions>
</Task>
)");
}

TEST(UpdaterTaskDefinition, IsWrittenAsUtf16WithItsMarkAndCrLf)
{
    EXPECT_EQ(utf16le_with_crlf("a\né"), std::string("\xFF\xFE" "a\0\r\0\n\0\xE9\0", 10));
}

// A scripted schtasks.exe: the query's exit code, the creation's answer, and the definition file as it stood
// when the creation ran.
struct Schtasks {
    int query_code = 1;
    bool query_throws = false;
    CommandResult create_answer{};
    std::vector<std::vector<std::string>> calls;
    std::optional<std::string> definition_seen;

    velmora::platform::CommandRunner runner()
    {
        return [this](const std::vector<std::string>& arguments, double timeout) {
            EXPECT_EQ(timeout, 30.0);
            calls.push_back(arguments);
            if (arguments.at(1) == "/Query") {
                if (query_throws) {
                    throw velmora::platform::CommandTimedOut("schtasks.exe did not end within 30 s and was killed");
                }
                return CommandResult{.returncode = query_code, .stdout_text = {}, .stderr_text = {}};
            }
            definition_seen = velmora::core::read_file_bytes(arguments.at(5));
            return create_answer;
        };
    }
};

class UpdaterTaskCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root() / "bin");
        std::filesystem::create_directories(root() / "tmp");
        std::ofstream(exe()) << "program";
    }
    std::filesystem::path root() const { return std::filesystem::path(dir_.path().toStdString()); }
    std::filesystem::path exe() const { return root() / "bin" / "velmora_updater_wp"; }
    TaskCheckOptions options(const std::filesystem::path& exe_path)
    {
        return TaskCheckOptions{.runner = schtasks.runner(), .exe_path = exe_path, .tmp_dir = root() / "tmp",
                                .clock = &clock};
    }

    QTemporaryDir dir_;
    Schtasks schtasks;
    velmora::core::ManualClock clock;
};

TEST_F(UpdaterTaskCheck, APresentTaskIsLeftAlone)
{
    LogCapture capture("velmora_updater");
    schtasks.query_code = 0;
    EXPECT_EQ(ensure_updater_task("wp", options(exe())), "present");
    EXPECT_EQ(schtasks.calls,
              (std::vector<std::vector<std::string>> {
                  {"C:\\Windows\\System32\\schtasks.exe", "/Query", "/TN", "VelmoraUpdater"}}));
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(UpdaterTaskCheck, AMissingTaskIsRecreatedFromATemporaryDefinition)
{
    LogCapture capture("velmora_updater");
    EXPECT_EQ(ensure_updater_task("wp", options(exe())), "recreated");
    const auto definition = root() / "tmp" / "VelmoraUpdater.xml";
    ASSERT_EQ(schtasks.calls.size(), 2u);
    EXPECT_EQ(schtasks.calls[1],
              (std::vector<std::string> {"C:\\Windows\\System32\\schtasks.exe", "/Create", "/TN", "VelmoraUpdater",
                                         "/XML", definition.string(), "/F"}));
    EXPECT_EQ(schtasks.definition_seen,
              utf16le_with_crlf(updater_task_xml("wp", exe(), velmora::updater::local_now(clock))));
    EXPECT_FALSE(std::filesystem::exists(definition));
    EXPECT_EQ(capture.messages(spdlog::level::warn),
              std::vector<std::string>{"Tâche VelmoraUpdater ABSENTE → recréée (" + exe().string() + " --app wp)"});
}

TEST_F(UpdaterTaskCheck, OnlyTheExpectedExecutableRecreatesIt)
{
    std::ofstream(root() / "bin" / "other_tool") << "program";
    for (const auto& path : {root() / "bin" / "other_tool", root() / "bin" / "absent" / "velmora_updater_wp"}) {
        Schtasks fresh;
        schtasks = fresh;
        LogCapture capture("velmora_updater");
        EXPECT_EQ(ensure_updater_task("wp", options(path)), "skipped");
        EXPECT_EQ(schtasks.calls.size(), 1u);
        EXPECT_EQ(capture.messages(spdlog::level::warn),
                  std::vector<std::string>{"Tâche VelmoraUpdater ABSENTE mais exe inattendu (" + path.string()
                                           + ") → non recréée"});
    }
    EXPECT_TRUE(std::filesystem::is_empty(root() / "tmp"));
    // The name compares without regard to case.
    std::ofstream(root() / "bin" / "VELMORA_UPDATER_WP") << "program";
    schtasks = Schtasks{};
    EXPECT_EQ(ensure_updater_task("wp", options(root() / "bin" / "VELMORA_UPDATER_WP")), "recreated");
}

TEST_F(UpdaterTaskCheck, FailuresAreAnsweredAndLogged)
{
    {
        LogCapture capture("velmora_updater");
        schtasks.query_throws = true;
        EXPECT_EQ(ensure_updater_task("wp", options(exe())), "failed");
        EXPECT_EQ(capture.messages(spdlog::level::warn),
                  std::vector<std::string>{"Tâche VelmoraUpdater : vérification impossible (schtasks.exe did not end "
                                           "within 30 s and was killed)"});
    }
    LogCapture capture("velmora_updater");
    schtasks = Schtasks{};
    schtasks.create_answer = CommandResult{.returncode = 5, .stdout_text = "ignored", .stderr_text = "  " + std::string(400, 'r') + "\n"};
    EXPECT_EQ(ensure_updater_task("wp", options(exe())), "failed");
    EXPECT_EQ(capture.messages(spdlog::level::err),
              std::vector<std::string>{"Tâche VelmoraUpdater ABSENTE, recréation refusée (code 5) : " + std::string(300, 'r')});
    EXPECT_FALSE(std::filesystem::exists(root() / "tmp" / "VelmoraUpdater.xml"));
}

} // namespace updater_task_test
