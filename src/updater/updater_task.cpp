#include "updater/updater_task.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

#include <QString>

#include "core/ascii.h"
#include "core/calendar_time.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "platform/child_process.h"
#include "platform/command_runner.h"
#include "platform/exclusive_file.h"
#include "platform/executable_names.h"
#include "platform/system_programs.h"
#include "updater/private_temp_dir.h"
#include "updater/updater_frame.h"

namespace velmora::updater {

namespace {

std::string xml_escaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string two_digits(unsigned value)
{
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

std::string start_boundary(LocalTime now)
{
    using namespace std::chrono;
    const auto start = floor<seconds>(now + minutes(5));
    const auto day = floor<days>(start);
    const year_month_day date{day};
    const hh_mm_ss time{start - day};
    return std::to_string(static_cast<int>(date.year())) + "-" + two_digits(static_cast<unsigned>(date.month())) + "-"
        + two_digits(static_cast<unsigned>(date.day())) + "T" + two_digits(static_cast<unsigned>(time.hours().count()))
        + ":" + two_digits(static_cast<unsigned>(time.minutes().count())) + ":"
        + two_digits(static_cast<unsigned>(time.seconds().count()));
}

// What schtasks.exe wrote about a refusal: its error output, else its standard output, trimmed, 300 characters.
std::string refusal_text(const platform::CommandResult& result)
{
    const std::string chosen = core::python_trimmed_utf8(result.stderr_text).empty() ? result.stdout_text
                                                                                     : result.stderr_text;
    const QString text = core::qstring(core::python_trimmed_utf8(chosen));
    const std::u32string wide = text.toStdU32String();
    if (wide.size() <= 300) {
        return text.toStdString();
    }
    return QString::fromUcs4(wide.data(), 300).toStdString();
}

} // namespace

LocalTime local_now(const core::Clock& clock)
{
    using namespace std::chrono;
    const double wall = clock.wall();
    const auto whole = static_cast<std::time_t>(std::floor(wall));
    const std::tm local = core::local_calendar_time(whole).value_or(std::tm {});
    const auto day = local_days{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)}
                                / static_cast<unsigned>(local.tm_mday)};
    const auto micros = static_cast<long long>(std::llround((wall - std::floor(wall)) * 1e6));
    return LocalTime{day} + hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec) + microseconds(micros);
}

std::string own_exe_path(const std::optional<std::string>& argv0)
{
    if (std::string path = platform::current_executable_path(); !path.empty()) {
        return path;
    }
    if (argv0 && !argv0->empty()) {
        std::error_code ignored;
        return core::utf8_of_path(std::filesystem::absolute(core::path_from_utf8(*argv0), ignored));
    }
    return {};
}

std::string updater_task_xml(std::string_view app, const std::filesystem::path& exe_path, LocalTime now)
{
    const std::string key = xml_escaped(app);
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")
        + "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
        + "  <RegistrationInfo>\n"
        + "    <Author>Velmora Updater</Author>\n"
        + "    <Description>Vérifie périodiquement la disponibilité d'une mise à jour Velmora (" + key
        + ") et l'installe en silence. Recréée par l'updater.</Description>\n"
        + "  </RegistrationInfo>\n"
        + "  <Triggers>\n"
        + "    <CalendarTrigger>\n"
        + "      <StartBoundary>" + start_boundary(now) + "</StartBoundary>\n"
        + "      <Enabled>true</Enabled>\n"
        + "      <ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>\n"
        + "      <Repetition><Interval>PT4H</Interval><Duration>P3650D</Duration>"
          "<StopAtDurationEnd>false</StopAtDurationEnd></Repetition>\n"
        + "    </CalendarTrigger>\n"
        + "  </Triggers>\n"
        + "  <Principals>\n"
        + "    <Principal id=\"Author\">\n"
        + "      <UserId>S-1-5-18</UserId>\n"
        + "      <RunLevel>HighestAvailable</RunLevel>\n"
        + "    </Principal>\n"
        + "  </Principals>\n"
        + "  <Settings>\n"
        + "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
        + "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
        + "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
        + "    <AllowStartOnDemand>true</AllowStartOnDemand>\n"
        + "    <StartWhenAvailable>true</StartWhenAvailable>\n"
        + "    <Hidden>true</Hidden>\n"
        + "    <Enabled>true</Enabled>\n"
        + "    <ExecutionTimeLimit>PT30M</ExecutionTimeLimit>\n"
        + "  </Settings>\n"
        + "  <Actions Context=\"Author\">\n"
        + "    <Exec>\n"
        + "      <Command>\"" + xml_escaped(core::utf8_of_path(exe_path)) + "\"</Command>\n"
        + "      <Arguments>--app " + key + "</Arguments>\n"
        + "      <WorkingDirectory>" + xml_escaped(core::utf8_of_path(exe_path.parent_path())) + "</WorkingDirectory>\n"
        + "    </Exec>\n"
        + "  </Actions>\n"
        + "</Task>\n";
}

std::string utf16le_with_crlf(std::string_view text)
{
    QString converted = core::qstring(text);
    converted.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    std::string bytes = "\xFF\xFE";
    for (const QChar unit : converted) {
        const char16_t value = unit.unicode();
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    }
    return bytes;
}

std::string ensure_updater_task(std::string_view app, const TaskCheckOptions& options)
{
    const auto log = updater_log();
    const auto row = application(app);
    if (!row) {
        throw std::invalid_argument("unknown application key: " + std::string(app));
    }
    const std::string task(row->task_name);
    const platform::CommandRunner runner = options.runner ? options.runner : platform::system_command_runner();
    const std::filesystem::path exe_path = options.exe_path ? *options.exe_path : core::path_from_utf8(own_exe_path());
    const std::string schtasks = platform::system_program_path(platform::SCHTASKS_EXE);

    platform::CommandResult query;
    try {
        query = runner({schtasks, "/Query", "/TN", task}, SCHTASKS_TIMEOUT_SECONDS);
    } catch (const std::exception& error) {
        log->warn("Tâche {} : vérification impossible ({})", task, core::capped_for_log(error.what()));
        return std::string(TASK_FAILED);
    }
    if (query.returncode == 0) {
        return std::string(TASK_PRESENT);
    }

    std::error_code error;
    const bool expected_name = core::ascii_lower(core::utf8_of_path(exe_path.filename()))
        == core::ascii_lower(platform::native_executable_name(row->updater_exe_name));
    if (!expected_name || !std::filesystem::is_regular_file(exe_path, error)) {
        log->warn("Tâche {} ABSENTE mais exe inattendu ({}) → non recréée", task, core::utf8_of_path(exe_path));
        return std::string(TASK_SKIPPED);
    }

    const auto folder = options.tmp_dir && !options.tmp_dir->empty() ? *options.tmp_dir : updater_temp_dir();
    const auto definition = folder / core::path_from_utf8(task + ".xml");
    platform::CommandResult created;
    std::optional<std::string> failure;
    try {
        const core::SystemClock system_clock;
        const core::Clock& clock = options.clock != nullptr ? *options.clock : system_clock;
        platform::ExclusiveFile file = platform::recreate_exclusive_file(definition);
        file.write(utf16le_with_crlf(updater_task_xml(app, exe_path, local_now(clock))));
        file.close();
        created
            = runner({schtasks, "/Create", "/TN", task, "/XML", core::utf8_of_path(definition), "/F"},
                     SCHTASKS_TIMEOUT_SECONDS);
    } catch (const std::exception& caught) {
        failure = caught.what();
    }
    std::filesystem::remove(definition, error);
    if (failure) {
        log->error("Tâche {} ABSENTE, recréation impossible : {}", task, *failure);
        return std::string(TASK_FAILED);
    }
    if (created.returncode != 0) {
        log->error("Tâche {} ABSENTE, recréation refusée (code {}) : {}", task, created.returncode,
                   refusal_text(created));
        return std::string(TASK_FAILED);
    }
    log->warn("Tâche {} ABSENTE → recréée ({} --app {})", task, core::utf8_of_path(exe_path), app);
    return std::string(TASK_RECREATED);
}

} // namespace velmora::updater
