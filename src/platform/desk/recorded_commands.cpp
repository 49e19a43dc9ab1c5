#include "platform/desk/recorded_commands.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/ascii.h"
#include "core/quote_forms.h"
#include "platform/desk/authenticode.h"
#include "platform/desk/desk_trust_store.h"

namespace velmora::platform {

namespace {

constexpr std::array<std::string_view, 3> RECORDED_PROGRAMS = {"powershell.exe", "schtasks.exe", "msiexec.exe"};

// The program's file name in lower case.
std::string program_name(std::string_view program)
{
    const auto slash = program.find_last_of("\\/");
    return core::ascii_lower(slash == std::string_view::npos ? program : program.substr(slash + 1));
}

std::filesystem::path desk_relative(const Desk& desk, const std::string& text)
{
    std::filesystem::path path(text);
    if (path.is_relative() && desk.file) {
        path = desk.file->parent_path() / path;
    }
    return path;
}

void record(const Desk& desk, const std::vector<std::string>& arguments)
{
    const nlohmann::json section = desk.section("commands");
    if (!section.is_object() || !section.contains("record") || !section["record"].is_string()) {
        return;
    }
    std::ofstream out(desk_relative(desk, section["record"].get<std::string>()), std::ios::binary | std::ios::app);
    out << nlohmann::json(arguments).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

nlohmann::json outcome_for(const Desk& desk, const std::vector<std::string>& arguments)
{
    const nlohmann::json section = desk.section("commands");
    if (!section.is_object() || !section.contains("outcomes") || !section["outcomes"].is_object()) {
        return nlohmann::json::object();
    }
    const nlohmann::json& outcomes = section["outcomes"];
    const auto lookup = [&outcomes](const std::string& wanted) -> std::optional<nlohmann::json> {
        for (const auto& [key, value] : outcomes.items()) {
            if (core::ascii_lower(key) == wanted && value.is_object()) {
                return value;
            }
        }
        return std::nullopt;
    };
    const std::string program = program_name(arguments.front());
    if (arguments.size() > 1) {
        if (auto specific = lookup(program + " " + core::ascii_lower(arguments[1]))) {
            return *specific;
        }
    }
    return lookup(program).value_or(nlohmann::json::object());
}

std::string text_member(const nlohmann::json& outcome, const char* key)
{
    const auto found = outcome.find(key);
    return found != outcome.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// What powershell.exe writes for a Get-AuthenticodeSignature script: the status, then the signer's subject.
CommandResult answer_powershell(const Desk& desk, const std::vector<std::string>& arguments)
{
    const std::string script = arguments.empty() ? std::string() : arguments.back();
    const auto path = script.find("Get-AuthenticodeSignature") == std::string::npos
        ? std::nullopt
        : literal_path_in_script(script);
    if (!path) {
        return CommandResult{.returncode = 1, .stdout_text = {}, .stderr_text = "script not understood by the stand-in\n"};
    }
    const auto signature = authenticode_signature(desk_relative(desk, *path), authenticode_roots(desk));
    if (!signature) {
        return CommandResult{.returncode = 1, .stdout_text = {},
                             .stderr_text = "Get-AuthenticodeSignature : Cannot find path '" + *path + "'\n"};
    }
    std::string written = signature->status + "\n";
    if (signature->signer_subject) {
        written += *signature->signer_subject + "\n";
    }
    return CommandResult{.returncode = 0, .stdout_text = written, .stderr_text = {}};
}

} // namespace

std::optional<std::string> literal_path_in_script(std::string_view script)
{
    constexpr std::string_view PARAMETER = "-LiteralPath ";
    const auto at = script.find(PARAMETER);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t position = at + PARAMETER.size();
    if (position >= script.size() || core::quote_length(script, position) == 0) {
        return std::nullopt;
    }
    position += core::quote_length(script, position);
    std::string path;
    while (position < script.size()) {
        const std::size_t quote = core::quote_length(script, position);
        if (quote == 0) {
            path += script[position++];
            continue;
        }
        const std::size_t next = position + quote;
        const std::size_t doubled = next < script.size() ? core::quote_length(script, next) : 0;
        if (doubled == 0) {
            return path; // the closing quote
        }
        path += script.substr(next, doubled);
        position = next + doubled;
    }
    return std::nullopt;
}

bool is_recorded_program(std::string_view program)
{
    const std::string name = program_name(program);
    for (const auto recorded : RECORDED_PROGRAMS) {
        if (name == recorded) {
            return true;
        }
    }
    return false;
}

CommandResult run_recorded_command(const Desk& desk, const std::vector<std::string>& arguments, double timeout_seconds)
{
    if (arguments.empty()) {
        throw CommandNotStarted("no program to run");
    }
    record(desk, arguments);
    const nlohmann::json outcome = outcome_for(desk, arguments);
    if (const std::string why = text_member(outcome, "not_started"); !why.empty()) {
        throw CommandNotStarted(arguments.front() + ": " + why);
    }
    if (outcome.contains("timed_out") && outcome["timed_out"] == true) {
        std::array<char, 32> seconds{};
        std::snprintf(seconds.data(), seconds.size(), "%g", timeout_seconds);
        throw CommandTimedOut(arguments.front() + " did not end within " + seconds.data() + " s and was killed");
    }
    if (program_name(arguments.front()) == "powershell.exe") {
        return answer_powershell(desk, arguments);
    }
    const auto code = outcome.find("exit_code");
    return CommandResult{
        .returncode = code != outcome.end() && code->is_number_integer() ? code->get<int>() : 0,
        .stdout_text = text_member(outcome, "stdout"),
        .stderr_text = text_member(outcome, "stderr"),
    };
}

CommandRunner system_command_runner()
{
    return [](const std::vector<std::string>& arguments, double timeout_seconds) {
        if (!arguments.empty() && is_recorded_program(arguments.front())) {
            return run_recorded_command(*DeskSource().current(), arguments, timeout_seconds);
        }
        return run_command(arguments, timeout_seconds);
    };
}

} // namespace velmora::platform
