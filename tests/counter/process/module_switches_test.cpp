/*
 * Pins how stored module flags and interview switches decide what the counter shows. The free
 * functions come first, on plain maps: the lookup of one module, the step from a trigger category
 * to its module, and the reading of a served JSON value. The later tests drive a ModuleSwitches
 * object, which keeps the last accepted map between calls, so the order of the apply_modules calls
 * within a test matters. Captured log lines tell a real change from a repeated or refused value.
 */
#include "counter/process/module_switches.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace velmora::counter {
namespace module_switches_test {

using velmora::testing::LogCapture;

// The tests select log lines by this prefix and append the expected list to it, so it must match
// the logged text up to its last space.
constexpr const char* MODULES_LINE = "[SETTINGS] modules coupés sur ce comptoir = ";

TEST(ModulePoste, OnlyAStoredFalseCutsAModule)
{
    // A missing key counts as on, even for a name such as "autre", so an empty map cuts nothing.
    const ModuleMap empty;
    for (const char* mod : {"eligibilites", "substitutions", "entretiens", "autre"}) {
        EXPECT_TRUE(module_poste(empty, mod)) << mod;
    }
    const ModuleMap some{{"eligibilites", false}, {"substitutions", true}};
    EXPECT_FALSE(module_poste(some, "eligibilites"));
    EXPECT_TRUE(module_poste(some, "substitutions"));
    EXPECT_TRUE(module_poste(some, "entretiens"));
}

TEST(Declencheur, TriggerCategoriesAndTheModulesCutOnTheCounter)
{
    const ModuleMap all_cut{{"eligibilites", false}, {"substitutions", false}, {"entretiens", false}};
    const ModuleMap substitutions_cut{{"substitutions", false}};
    const ModuleMap entretiens_cut{{"entretiens", false}};
    struct Case {
        const char* category;
        std::optional<std::string> module;
        bool allowed_all_cut;
        bool allowed_substitutions_cut;
        bool allowed_entretiens_cut;
    };
    // "nifty" belongs to no module, so no map can cut it. The match is exact: empty text and the
    // known words in another case fall to "substitutions", like "generique".
    const Case cases[] = {
        {"nifty", std::nullopt, true, true, true},
        {"entretien_femme_enceinte", "entretiens", false, true, false},
        {"generique", "substitutions", false, false, true},
        {"", "substitutions", false, false, true},
        {"NIFTY", "substitutions", false, false, true},
        {"Entretien_Femme_Enceinte", "substitutions", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        EXPECT_EQ(module_du_declencheur(c.category), c.module);
        EXPECT_EQ(declencheur_autorise(all_cut, c.category), c.allowed_all_cut);
        EXPECT_EQ(declencheur_autorise(substitutions_cut, c.category), c.allowed_substitutions_cut);
        EXPECT_EQ(declencheur_autorise(entretiens_cut, c.category), c.allowed_entretiens_cut);
        EXPECT_TRUE(declencheur_autorise(ModuleMap{}, c.category));
    }
}

TEST(AnyEntretienVisible, TrueWhileOneInterviewTypeIsOn)
{
    // The two switches left untouched here, knee brace and mad, must be off by default, or the
    // EXPECT_FALSE below could not hold.
    InterviewSwitches none;
    none.entretien_enabled = false;
    none.femme_enceinte_enabled = false;
    // The binding is a reference, so the writes reach the map itself; its keys stay and only the
    // values change.
    for (auto& [key, on] : none.accompaniment_interviews_enabled) {
        on = false;
    }
    EXPECT_TRUE(any_entretien_visible(InterviewSwitches{}));
    EXPECT_FALSE(any_entretien_visible(none));

    struct Case {
        const char* name;
        void (*turn_on)(InterviewSwitches&);
    };
    const Case cases[] = {
        {"opioid", [](InterviewSwitches& s) { s.entretien_enabled = true; }},
        {"pregnancy", [](InterviewSwitches& s) { s.femme_enceinte_enabled = true; }},
        {"knee brace", [](InterviewSwitches& s) { s.orthese_genou_enabled = true; }},
        {"mad", [](InterviewSwitches& s) { s.mad_enabled = true; }},
        {"one accompaniment", [](InterviewSwitches& s) { s.accompaniment_interviews_enabled["asthme"] = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row leaves one switch on at a time; a shared object would stay
        // visible from the first row on and hide a switch that has no effect.
        InterviewSwitches switches = none;
        c.turn_on(switches);
        EXPECT_TRUE(any_entretien_visible(switches));
    }
}

TEST(ServedModules, ValuesAreReadForTheirTruth)
{
    // Zero, empty text, the text "false" and null are all expected to come out as false. A null
    // value keeps its key, so "b" counts as cut rather than absent.
    const auto received = served_modules(
        {{"eligibilites", 0}, {"substitutions", ""}, {"entretiens", "false"}, {"a", 1}, {"b", nullptr}, {"c", true}});
    ASSERT_TRUE(received);
    const ModuleMap expected {{"eligibilites", false},
                              {"substitutions", false},
                              {"entretiens", false},
                              {"a", true},
                              {"b", false},
                              {"c", true}};
    EXPECT_EQ(*received, expected);

    // Anything but a JSON object gives no value instead of an empty map. The two must stay apart,
    // because an empty map switches every module back on.
    for (const nlohmann::json& not_a_map : {nlohmann::json(), nlohmann::json::array({"eligibilites"}),
             nlohmann::json("eligibilites"), nlohmann::json(0)}) {
        EXPECT_FALSE(served_modules(not_a_map)) << not_a_map.dump();
    }
    EXPECT_EQ(served_modules(nlohmann::json::object()), ModuleMap{});
}

TEST(ServedModules, LogTextListsTheCutModulesSorted)
{
    EXPECT_EQ(modules_coupes_text({}), "aucun");
    EXPECT_EQ(modules_coupes_text({{"eligibilites", true}}), "aucun");
    // The input starts with "substitutions", so the expected order shows the sort; "entretiens" is
    // on and stays out of the list.
    EXPECT_EQ(modules_coupes_text({{"substitutions", false}, {"entretiens", true}, {"eligibilites", false}}),
        "['eligibilites', 'substitutions']");
}

TEST(ModuleSwitches, ApplyingReplacesTheSwitchesOnlyWhenTheyChange)
{
    ModuleSwitches switches;
    EXPECT_TRUE(switches.module_poste("eligibilites"));
    EXPECT_TRUE(switches.any_entretien_visible());

    LogCapture capture;
    // The capture is read again at each call, so the counts below add up over the whole test: 0,
    // then 1, still 1, and 3 at the end.
    const auto modules_lines = [&capture] { return capture.messages_starting(spdlog::level::info, MODULES_LINE); };

    // Empty map while already empty: nothing.
    EXPECT_FALSE(switches.apply_modules(nlohmann::json::object()));
    EXPECT_TRUE(modules_lines().empty());

    EXPECT_TRUE(switches.apply_modules({{"eligibilites", false}}));
    EXPECT_FALSE(switches.module_poste("eligibilites"));
    EXPECT_TRUE(switches.declencheur_autorise("generique"));
    EXPECT_TRUE(switches.declencheur_autorise("entretien_femme_enceinte"));
    ASSERT_EQ(modules_lines().size(), 1u);
    EXPECT_EQ(modules_lines()[0], std::string(MODULES_LINE) + "['eligibilites']");

    // The same map again, or a value that is not a map: unchanged, silent.
    EXPECT_FALSE(switches.apply_modules({{"eligibilites", 0}}));
    EXPECT_FALSE(switches.apply_modules(nullptr));
    EXPECT_FALSE(switches.apply_modules(nlohmann::json::array()));
    EXPECT_FALSE(switches.module_poste("eligibilites"));
    EXPECT_EQ(modules_lines().size(), 1u);

    // Every module cut: the coupon still shows.
    EXPECT_TRUE(switches.apply_modules({{"eligibilites", false}, {"substitutions", false}, {"entretiens", false}}));
    EXPECT_TRUE(switches.declencheur_autorise("nifty"));
    EXPECT_FALSE(switches.declencheur_autorise("entretien_femme_enceinte"));
    // An empty category falls under "substitutions", which is cut at this point.
    EXPECT_FALSE(switches.declencheur_autorise(""));

    // An empty map switches everything back on.
    EXPECT_TRUE(switches.apply_modules(nlohmann::json::object()));
    EXPECT_TRUE(switches.module_poste("eligibilites"));
    EXPECT_TRUE(switches.declencheur_autorise("entretien_femme_enceinte"));
    ASSERT_EQ(modules_lines().size(), 3u);
    EXPECT_EQ(modules_lines()[2], std::string(MODULES_LINE) + "aucun");
    EXPECT_TRUE(switches.modules().empty());
}

TEST(ModuleSwitches, InterviewSwitchesDecideTheHandle)
{
    ModuleSwitches switches;
    InterviewSwitches off;
    off.entretien_enabled = false;
    off.femme_enceinte_enabled = false;
    off.accompaniment_interviews_enabled = {{"avk", false}, {"aod", false}, {"asthme", false}, {"anticancer", false}};
    switches.set_interviews(off);
    EXPECT_FALSE(switches.any_entretien_visible());
    EXPECT_EQ(switches.interviews(), off);
    // With the other interviews off, mad_enabled alone is enough to bring the handle back.
    off.mad_enabled = true;
    switches.set_interviews(off);
    EXPECT_TRUE(switches.any_entretien_visible());
}

} // namespace
} // namespace velmora::counter
