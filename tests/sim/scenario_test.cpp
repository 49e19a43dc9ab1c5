// A scenario file that cannot be played is refused when read, saying what is wrong, rather than failing mid-run.
#include <gtest/gtest.h>

#include "sim/scenario.h"

namespace scenario_test {

using velmora::sim::parse_scenario;
using velmora::sim::ScenarioError;

constexpr const char* PATIENT = R"("patient": {"nom": "N", "prenom": "P", "dob": "01/02/1990"})";

std::string scenario_with(const std::string& fields)
{
    return std::string("{") + PATIENT + (fields.empty() ? "" : ", " + fields) + "}";
}

TEST(ScenarioReading, RefusesWhatCannotBePlayedAndSaysWhy)
{
    struct Case {
        const char* name;
        std::string text;
        const char* said;
    };
    const Case cases[] = {
        {"not JSON", "{\"steps\": [", "not JSON"},
        {"not an object", "[1, 2]", "a scenario is a JSON object"},
        {"unknown action", scenario_with(R"("steps": [{"do": "login"}, {"do": "dance"}])"),
         "step 2: unknown action \"dance\""},
        {"step without an action", scenario_with(R"("steps": [{"say": "x"}])"), "step 1: \"do\" must be a text"},
        {"wait that is not a text", scenario_with(R"("steps": [{"do": "login", "wait_for": 3}])"),
         "step 1: \"wait_for\" must be a text"},
        {"click without a button", scenario_with(R"("steps": [{"do": "click"}])"), "step 1: \"button\""},
        {"scan without boxes", scenario_with(R"("steps": [{"do": "scan", "boxes": []}])"), "step 1: \"boxes\""},
        {"box without a product id", scenario_with(R"("steps": [{"do": "scan", "boxes": [{"label": "A"}]}])"),
         "step 1: \"cip\""},
        {"typing without a text", scenario_with(R"("steps": [{"do": "type", "field": "Nom"}])"), "step 1: \"text\""},
        {"typing a tab", scenario_with(R"("steps": [{"do": "type", "field": "Nom", "text": "a\tb"}])"),
         "step 1: \"text\" must be one line without tabs"},
        {"pause without seconds", scenario_with(R"("steps": [{"do": "pause", "seconds": "2"}])"),
         "step 1: \"seconds\""},
        {"steps not a list", scenario_with(R"("steps": {"do": "login"})"), "\"steps\" must be a list"},
        {"a clock that is no date and time", scenario_with(R"("clock": "16/11/2026 09:30")"),
         "\"clock\" must read \"AAAA-MM-JJTHH:MM:SS\""},
        {"patient without a birth date", R"({"patient": {"nom": "N", "prenom": "P"}})", "patient: \"dob\""},
        {"unknown server mode", scenario_with(R"("servers": {"hds": "slow"})"), "servers.hds must be"},
        {"servers not an object", scenario_with(R"("servers": "down")"), "\"servers\" must be an object"},
        {"answer without a method", scenario_with(R"("main_answers": {"/chat/api/log-startup/": {}})"),
         "\"/chat/api/log-startup/\" must read \"METHOD /path\""},
        {"answer with a lower-case method", scenario_with(R"("main_answers": {"post /chat/api/x/": {}})"),
         "must read \"METHOD /path\""},
        {"answer without a path", scenario_with(R"("main_answers": {"GET chat/api/x/": {}})"),
         "must read \"METHOD /path\""},
        {"hung eligibility route not read with GET",
         scenario_with(R"("eligibility_stalled": ["POST /patient/assurance"])"),
         "eligibility_stalled: each route must read \"GET /path\""},
        {"choosing without an item", scenario_with(R"("steps": [{"do": "choose", "field": ""}])"), "step 1: \"item\""},
        {"a button beside a label on two lines",
         scenario_with(R"("steps": [{"do": "click", "button": "OUI", "near": "a\nb"}])"),
         "step 1: \"near\" must be one line without tabs"},
        {"a barcode without its code", scenario_with(R"("steps": [{"do": "scan_barcode"}])"), "step 1: \"code\""},
        {"an empty barcode", scenario_with(R"("steps": [{"do": "scan_barcode", "code": ""}])"),
         "step 1: \"code\" must not be empty"},
        {"a scanned file in a sub-folder", scenario_with(R"("steps": [{"do": "scanned_pdf", "file": "x/wph1.pdf"}])"),
         "step 1: \"file\" must be a file name"},
        {"an analysis that is not an object", scenario_with(R"("prescription_result": [])"),
         "\"prescription_result\" must be an object"},
        {"typing with an Enter that is not true or false",
         scenario_with(R"("steps": [{"do": "type", "field": "Nom", "text": "a", "enter": "no"}])"),
         "step 1: \"enter\" must be true or false"},
        {"a release without the version offered", scenario_with(R"("release": {"installed": "1.4.0"})"),
         "release: \"offered\""},
        {"a patient's answer that is not an object",
         R"({"patient": {"nom": "N", "prenom": "P", "dob": "01/02/1990", "eligibility_answer": [1]}})",
         "patient.eligibility_answer must be an object"},
        {"a next patient without a first name", scenario_with(R"("next_patient": {"nom": "N", "dob": "01/02/1990"})"),
         "next_patient: \"prenom\""},
        {"a next patient who never was given", scenario_with(R"("steps": [{"do": "patient_arrives", "next": true}])"),
         "step 1: the next patient comes, but none is given"},
        {"an empty first line", scenario_with(R"("play_from": "")"), "\"play_from\" must not be empty"},
        {"a first line that is not a text", scenario_with(R"("play_from": 1)"), "scenario: \"play_from\""},
        {"channel answer not an object", scenario_with(R"("substitution_rules": {"general": []})"),
         "substitution_rules: the answer of \"general\" must be an object"},
    };
    for (const auto& c : cases) {
        try {
            parse_scenario(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ScenarioError& error) {
            EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

TEST(ScenarioReading, TheNextPatientIsReadLikeTheFirst)
{
    EXPECT_EQ(parse_scenario(scenario_with("")).next_patient, std::nullopt);
    const auto next
        = parse_scenario(
              scenario_with(R"("next_patient": {"nom": "VERNADIER", "prenom": "CAPUCINE", "dob": "14/02/1978",
                                          "panel_noise": true})"))
              .next_patient;
    ASSERT_TRUE(next);
    EXPECT_EQ(next->nom, "VERNADIER");
    EXPECT_EQ(next->prenom, "CAPUCINE");
    EXPECT_EQ(next->dob, "14/02/1978");
    EXPECT_TRUE(next->panel_noise);
}

TEST(ScenarioReading, TheStepsBeginWhenTheCounterRunsUnlessTheScenarioNamesAnEarlierLine)
{
    EXPECT_EQ(parse_scenario(scenario_with("")).play_from, velmora::sim::RUNNING_LINE);
    // A first start: the wizard shows before the counter runs.
    EXPECT_EQ(
        parse_scenario(scenario_with(R"("play_from": "[SIM] Window shown: velmora::ui::FirstRunWizard")")).play_from,
        "[SIM] Window shown: velmora::ui::FirstRunWizard");
}

} // namespace scenario_test
