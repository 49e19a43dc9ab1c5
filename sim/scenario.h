#pragma once
// A scenario of the simulated counter, read from a small JSON file in sim/scenarios/: the station's settings,
// how each server behaves and answers, the patient who comes to the counter, and the timeline of what happens
// at the counter. A new scenario is a new file; the actions a step may take are fixed here.
//
//   {"title": "...",
//    "clock": "2026-12-18T09:30:00",   the local date and time the session starts at, whatever the machine's
//                                       clock says (the counter runs under libfaketime); absent: the machine's
//    "station": {...config.json values...},
//    "printer": "EPSON TM-T20III Receipt",              the receipt printer on the folder spooler; absent: none
//    "servers": {"main": "answering" | "down" | "garbage", "eligibility": ..., "hds": ...},
//    "main_answers": {"POST /chat/api/log-startup/": {...}, ...},   JSON bodies answered 200
//    "main_stalled": ["POST /chat/api/ordonnance-conseil/", ...],    answered with headers only, then nothing
//    "eligibility_stalled": ["GET /patient/assurance", ...],         the same on the eligibility server
//    "hds_answers": {"/api/v1/ordonnances/basket-check/": {...}},    the health-data server's JSON answers (POST);
//                    a basket check is answered the verdicts on the boxes it carries only
//    "prescription_result": {...},   the analysis of every prescription piece uploaded (its client_id added)
//    "substitution_rules": {"general": {...}, "generique": {...}},   each channel's pull; others: no rules
//    "patient": {"nom": "...", "prenom": "...", "dob": "JJ/MM/AAAA", "eligibilities": [...],
//                "assurance": {"nir": "...", "organisme": "...", "rang": "1"},   the insurance lookup's answer
//                "renewal_enrolled": true,      enrolled in the renewal service, her bag ready today
//                "eligibility_answer": {"ti": 7, "bilan_prevention": {...}}},   more fields of her eligibilities answer
//    "next_patient": {...},   the patient who comes after her, in the same form (patient_arrives with "next": true)
//    "play_from": "[SIM] Window shown: velmora::ui::FirstRunWizard",   the first step waits for this line
//    "release": {"installed": "1.4.0", "offered": "1.5.0"},   the counter program's release installed on this
//                workstation, and the newer one the main server offers its updater (see below)
//    "steps": [{"do": "<action>", "say": "what a person would see", "name": "flu-voucher", ...arguments,
//               "wait_for": "text of the counter's log", "timeout_s": 30}]}
//
// The steps are played once the counter's log shows "play_from", by default the line that says it runs
// ("Running..."). A workstation's first start shows the first-run wizard and the printer calibration before it
// runs: a scenario of a first start begins on the wizard's picture, and one of its steps waits for "Running...";
// a run whose counter never said so fails.
//
// A main server "answering" answers every route of the counter's day without being told: the start-up
// announcement, the settings poll and the statistics ({}), the reports and the log upload ({"ok": true}), the
// substitution rules (each channel without rules, version "sim-0", unless the scenario serves it; no version
// change), the notices and the health-data server's key; "main_answers" replaces or adds answers, and any other
// route answers 404.
// A route of "main_stalled" announces its answer and then holds it back, as a server that hangs: whatever the
// counter asks there waits for as long as its own time-out allows, or until the counter quits: its connections
// close once it has written its last line ("[STATS] Final:"), so that its waiting threads wake while it ends.
// A route of "eligibility_stalled" hangs the same way on the eligibility server, over HTTP and HTTPS.
// The workstation's registry lists the counter program ("Velmora") as its installer leaves it, at the release's
// installed version, else at DEFAULT_INSTALLED_RELEASE. With a "release", the main server answers the updater's
// question (GET /chat/api/check-update/) with the offered release and serves its package: a package that no
// publisher signed, which the updater must refuse to install. The desk records the
// commands the updater runs (its signature check, the installer, its scheduled task) in "commands.jsonl".
//
// Actions: "login" (code, user_id: a setOperator line in integration.log), "patient_arrives" (the billing window
// with the patient's panel), "click" (button: the text of a button to press, of a label on it, its object or
// accessible name, the text of an open menu's entry, or the tooltip of an icon button or an edge tab to click; a
// message box is answered the same way, by its button's text or its standard name, "Yes", "No", "Ok"; near: the text of
// a label beside it, to tell apart buttons of the same text), "type" (field: the placeholder, object or accessible name
// of the input, or the text of the label above or beside it, text: what is typed, then Enter in a one-line input unless
// enter is false), "choose" (field: the placeholder, object or accessible name of a drop-down list or list, "" for any;
// item: the text of the item chosen), "open_scan_dialog" / "close_scan_dialog" (RarAzuvuv's scan dialog,
// "Numérisation", comes to the front / closes), "scanned_pdf" (file: the wph*.pdf the scan dialog writes in the local
// application data's Temp folder, a one-page scanned prescription), "fault"
// (a callback of the counter's event loop throws, as a fault of the program would), "scan" (boxes: [{label, cip,
// qty}], one LiveEdit line in zevevidaz.log each; cip is RarAzuvuv's product id as its log writes it: a CIP7 or
// "1" and the eight digits after "3400" of the CIP13), "scan_barcode" (code: what the counter's keyboard-mode
// barcode scanner reads, typed with its Enter through the program's Raw Input, e.g. a bag label), "validate_sale" (the
// delivery-control dialog opens), "close_dialog" (it closes), "patient_leaves" (the panel empties), "pause" (seconds).
// "patient_arrives" shows the scenario's patient, or with "next": true its next patient.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::sim {

// The line of the counter's log that says it runs.
inline constexpr const char* RUNNING_LINE = "Running...";

enum class ServerMode { Answering, Down, Garbage };

struct SimPatient {
    std::string nom{};
    std::string prenom{};
    // JJ/MM/AAAA.
    std::string dob{};
    nlohmann::json eligibilities = nlohmann::json::array();
    // What the insurance lookup answers for her (nir, organisme, rang); nothing: no NIR on file.
    nlohmann::json assurance = nlohmann::json::object();
    // More fields of the eligibility server's answer about her (her household holder, her prevention check-up).
    nlohmann::json eligibility_answer = nlohmann::json::object();
    // Enrolled in the renewal service from the start, with a bag ready today (else: once the counter enrols her).
    bool renewal_enrolled = false;
    // Her panel drawn as the real window shows it: icon remnants, the field's arrow, the EP badge, a worn "Nom",
    // a two-digit year, the rank glued to the age (else: drawn clean).
    bool panel_noise = false;
};

struct ScenarioStep {
    std::string action{};
    std::string say{};
    // A short name (letters, digits, '-') that the pictures taken during the step carry; "sNN" when none.
    std::string name{};
    nlohmann::json arguments = nlohmann::json::object();
    std::optional<std::string> wait_for{};
    double timeout_s = 0.0;
};

// The counter program's version on a workstation whose scenario names no release.
inline constexpr const char* DEFAULT_INSTALLED_RELEASE = "1.4.0";

// The counter program's release on this workstation and the one its main server offers.
struct SimRelease {
    std::string installed {};
    std::string offered {};
};

struct ServerModes {
    ServerMode main = ServerMode::Answering;
    ServerMode eligibility = ServerMode::Answering;
    ServerMode hds = ServerMode::Answering;
};

struct Scenario {
    std::string title{};
    // "AAAA-MM-JJTHH:MM:SS", local time: the session's clock starts there; none: the machine's clock.
    std::optional<std::string> clock {};
    nlohmann::json station = nlohmann::json::object();
    std::optional<std::string> printer{};
    ServerModes servers{};
    // "METHOD /path" -> JSON body.
    nlohmann::json main_answers = nlohmann::json::object();
    // "METHOD /path" of the main server's routes that hang.
    std::vector<std::string> main_stalled{};
    // "GET /path" of the eligibility server's routes that hang.
    std::vector<std::string> eligibility_stalled{};
    // Path -> JSON body, on the health-data server.
    nlohmann::json hds_answers = nlohmann::json::object();
    // The analysis of each uploaded prescription piece; none: an empty analysis.
    std::optional<nlohmann::json> prescription_result {};
    // Channel -> the body its pull is answered with.
    nlohmann::json substitution_rules = nlohmann::json::object();
    SimPatient patient{};
    // The patient who comes to the counter after her; none: nobody comes after her.
    std::optional<SimPatient> next_patient {};
    std::optional<SimRelease> release {};
    // The counter's log line the first step waits for.
    std::string play_from = RUNNING_LINE;
    std::vector<ScenarioStep> steps{};
};

// Wait of a step that names none.
inline constexpr double STEP_TIMEOUT_DEFAULT_S = 30.0;

class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The scenario a text holds; throws ScenarioError saying what is wrong (unknown action, missing argument, ...).
Scenario parse_scenario(std::string_view text);
// The scenario of a file; throws ScenarioError naming the file when it cannot be read or parsed.
Scenario load_scenario(const std::filesystem::path& file);

} // namespace velmora::sim
