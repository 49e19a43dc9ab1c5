#include "sim/scenario.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/files.h"
#include "core/json_read.h"
#include "sim/session_clock.h"

namespace velmora::sim {

namespace scenario_reading {

constexpr std::array<std::string_view, 15> KNOWN_ACTIONS = {
    "login", "patient_arrives", "click", "scan", "validate_sale", "close_dialog", "patient_leaves", "pause",
    "type", "fault", "choose", "open_scan_dialog", "close_scan_dialog", "scanned_pdf", "scan_barcode"};


ServerMode mode_of(const nlohmann::json& servers, const char* name)
{
    if (!servers.is_object() || !servers.contains(name)) {
        return ServerMode::Answering;
    }
    const auto& value = servers.at(name);
    if (value == "answering") {
        return ServerMode::Answering;
    }
    if (value == "down") {
        return ServerMode::Down;
    }
    if (value == "garbage") {
        return ServerMode::Garbage;
    }
    throw ScenarioError(std::string("servers.") + name + " must be \"answering\", \"down\" or \"garbage\"");
}

std::string text_of(const nlohmann::json& object, const char* key, const std::string& where)
{
    if (!object.contains(key) || !object.at(key).is_string()) {
        throw ScenarioError(where + ": \"" + key + "\" must be a text");
    }
    return object.at(key).get<std::string>();
}

void check_one_line(const nlohmann::json& a, const char* key, const std::string& where)
{
    if (text_of(a, key, where).find_first_of("\t\n") != std::string::npos) {
        throw ScenarioError(where + ": \"" + key + "\" must be one line without tabs");
    }
}

void check_arguments(const ScenarioStep& step, const std::string& where)
{
    const auto& a = step.arguments;
    if (step.action == "click") {
        check_one_line(a, "button", where);
        if (a.contains("near")) {
            check_one_line(a, "near", where);
        }
    } else if (step.action == "type") {
        check_one_line(a, "field", where);
        check_one_line(a, "text", where);
        if (a.contains("enter") && !a.at("enter").is_boolean()) {
            throw ScenarioError(where + ": \"enter\" must be true or false");
        }
    } else if (step.action == "choose") {
        check_one_line(a, "field", where);
        check_one_line(a, "item", where);
    } else if (step.action == "scanned_pdf") {
        const std::string file = text_of(a, "file", where);
        if (file.empty() || file.find_first_of("/\\") != std::string::npos) {
            throw ScenarioError(where + ": \"file\" must be a file name");
        }
    } else if (step.action == "scan_barcode") {
        check_one_line(a, "code", where);
        if (a.at("code").get_ref<const std::string&>().empty()) {
            throw ScenarioError(where + ": \"code\" must not be empty");
        }
    } else if (step.action == "scan") {
        if (!a.contains("boxes") || !a.at("boxes").is_array() || a.at("boxes").empty()) {
            throw ScenarioError(where + ": \"boxes\" must be a list of boxes");
        }
        for (const auto& box : a.at("boxes")) {
            if (!box.is_object()) {
                throw ScenarioError(where + ": each box is an object");
            }
            text_of(box, "label", where);
            text_of(box, "cip", where);
        }
    } else if (step.action == "pause") {
        if (!a.contains("seconds") || !a.at("seconds").is_number()) {
            throw ScenarioError(where + ": \"seconds\" must be a number");
        }
    }
}

nlohmann::json object_of(const nlohmann::json& document, const char* key)
{
    const auto value = document.value(key, nlohmann::json::object());
    if (!value.is_object()) {
        throw ScenarioError(std::string("\"") + key + "\" must be an object");
    }
    return value;
}

// "METHOD /path": a method in capitals, one space, a path from the root.
bool is_route(std::string_view route)
{
    const auto space = route.find(' ');
    if (space == 0 || space == std::string_view::npos || !route.substr(space + 1).starts_with('/')) {
        return false;
    }
    const std::string_view method = route.substr(0, space);
    return std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The routes listed under `key`, each "METHOD /path" (with that method only, when one is given).
std::vector<std::string> routes_of(const nlohmann::json& document, const char* key, std::string_view only_method = {})
{
    const std::string form = only_method.empty() ? "METHOD" : std::string(only_method);
    std::vector<std::string> routes;
    for (const auto& route : document.value(key, nlohmann::json::array())) {
        if (!route.is_string() || !is_route(route.get<std::string>())
            || (!only_method.empty() && !route.get<std::string>().starts_with(form + " "))) {
            throw ScenarioError(std::string(key) + ": each route must read \"" + form + " /path\"");
        }
        routes.push_back(route.get<std::string>());
    }
    return routes;
}

ScenarioStep step_of(const nlohmann::json& value, std::size_t index)
{
    const std::string where = "step " + std::to_string(index + 1);
    if (!value.is_object()) {
        throw ScenarioError(where + " is not an object");
    }
    ScenarioStep step;
    step.action = text_of(value, "do", where);
    if (std::find(KNOWN_ACTIONS.begin(), KNOWN_ACTIONS.end(), step.action) == KNOWN_ACTIONS.end()) {
        throw ScenarioError(where + ": unknown action \"" + step.action + "\"");
    }
    step.say = value.value("say", std::string());
    step.name = value.value("name", std::string());
    if (value.contains("wait_for")) {
        step.wait_for = text_of(value, "wait_for", where);
    }
    step.timeout_s = value.value("timeout_s", STEP_TIMEOUT_DEFAULT_S);
    for (const auto& [key, argument] : value.items()) {
        if (key != "do" && key != "say" && key != "name" && key != "wait_for" && key != "timeout_s") {
            step.arguments[key] = argument;
        }
    }
    check_arguments(step, where);
    return step;
}

SimPatient patient_of(const nlohmann::json& patient, const std::string& what)
{
    SimPatient read {.nom = text_of(patient, "nom", what),
                     .prenom = text_of(patient, "prenom", what),
                     .dob = text_of(patient, "dob", what),
                     .eligibilities = patient.value("eligibilities", nlohmann::json::array()),
                     .assurance = patient.value("assurance", nlohmann::json::object()),
                     .eligibility_answer = patient.value("eligibility_answer", nlohmann::json::object()),
                     .renewal_enrolled = patient.value("renewal_enrolled", false),
                     .panel_noise = patient.value("panel_noise", false)};
    if (!read.assurance.is_object()) {
        throw ScenarioError(what + ".assurance must be an object");
    }
    if (!read.eligibility_answer.is_object()) {
        throw ScenarioError(what + ".eligibility_answer must be an object");
    }
    return read;
}

} // namespace scenario_reading

Scenario parse_scenario(std::string_view text)
{
    core::JsonReadError error;
    const nlohmann::json document = core::parse_json(text, &error);
    if (document.is_discarded()) {
        throw ScenarioError("not JSON: " + core::json_error_text(error));
    }
    if (!document.is_object()) {
        throw ScenarioError("a scenario is a JSON object");
    }
    Scenario scenario;
    scenario.title = document.value("title", std::string());
    if (document.contains("clock")) {
        scenario.clock = scenario_reading::text_of(document, "clock", "scenario");
        if (!session_start_of(*scenario.clock)) {
            throw ScenarioError("\"clock\" must read \"AAAA-MM-JJTHH:MM:SS\"");
        }
    }
    scenario.station = document.value("station", nlohmann::json::object());
    if (document.contains("printer")) {
        scenario.printer = scenario_reading::text_of(document, "printer", "scenario");
    }
    const auto servers = scenario_reading::object_of(document, "servers");
    scenario.servers = ServerModes{.main = scenario_reading::mode_of(servers, "main"),
                                   .eligibility = scenario_reading::mode_of(servers, "eligibility"),
                                   .hds = scenario_reading::mode_of(servers, "hds")};
    scenario.main_answers = scenario_reading::object_of(document, "main_answers");
    for (const auto& [route, body] : scenario.main_answers.items()) {
        if (!scenario_reading::is_route(route)) {
            throw ScenarioError("main_answers: \"" + route + "\" must read \"METHOD /path\"");
        }
    }
    scenario.main_stalled = scenario_reading::routes_of(document, "main_stalled");
    // The eligibility server's routes are all read with GET.
    scenario.eligibility_stalled = scenario_reading::routes_of(document, "eligibility_stalled", "GET");
    scenario.hds_answers = scenario_reading::object_of(document, "hds_answers");
    if (document.contains("prescription_result")) {
        scenario.prescription_result = scenario_reading::object_of(document, "prescription_result");
    }
    scenario.substitution_rules = scenario_reading::object_of(document, "substitution_rules");
    for (const auto& [channel, body] : scenario.substitution_rules.items()) {
        if (!body.is_object()) {
            throw ScenarioError("substitution_rules: the answer of \"" + channel + "\" must be an object");
        }
    }
    scenario.patient = scenario_reading::patient_of(document.value("patient", nlohmann::json::object()), "patient");
    if (document.contains("next_patient")) {
        scenario.next_patient
            = scenario_reading::patient_of(scenario_reading::object_of(document, "next_patient"), "next_patient");
    }
    if (document.contains("release")) {
        const auto release = scenario_reading::object_of(document, "release");
        scenario.release = SimRelease {.installed = scenario_reading::text_of(release, "installed", "release"),
                                       .offered = scenario_reading::text_of(release, "offered", "release")};
    }
    if (document.contains("play_from")) {
        scenario.play_from = scenario_reading::text_of(document, "play_from", "scenario");
        if (scenario.play_from.empty()) {
            throw ScenarioError("\"play_from\" must not be empty");
        }
    }
    const auto steps = document.value("steps", nlohmann::json::array());
    if (!steps.is_array()) {
        throw ScenarioError("\"steps\" must be a list");
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        scenario.steps.push_back(scenario_reading::step_of(steps.at(i), i));
        const ScenarioStep& step = scenario.steps.back();
        if (step.action == "patient_arrives" && step.arguments.value("next", false) && !scenario.next_patient) {
            throw ScenarioError("step " + std::to_string(i + 1) + ": the next patient comes, but none is given");
        }
    }
    return scenario;
}

Scenario load_scenario(const std::filesystem::path& file)
{
    const auto text = core::read_text_file(file);
    if (!text) {
        throw ScenarioError(file.string() + ": cannot be read");
    }
    try {
        return parse_scenario(*text);
    } catch (const ScenarioError& error) {
        throw ScenarioError(file.string() + ": " + error.what());
    }
}

} // namespace velmora::sim
