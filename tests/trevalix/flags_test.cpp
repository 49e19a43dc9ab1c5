#include "trevalix/flags.h"

#include <map>

#include <gtest/gtest.h>

namespace velmora::trevalix::flags_test {

using nlohmann::json;

EnvironmentReader environment(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

TEST(Flags, NestingFollowsTheParentAndShadowTurnsTheAlertLogicOn)
{
    const auto env = environment({});
    struct Case {
        json served;
        TrevalixFlags effective;
        UiVisible visible;
    };
    const Case cases[] = {
        {json::object(), {}, {}},
        {{{"trevalix_enabled", false}, {"trevalix_alerts_enabled", true}, {"trevalix_qr_enabled", true}}, {}, {}},
        {{{"trevalix_enabled", true}}, {.enabled = true}, {}},
        {{{"trevalix_enabled", 1}, {"trevalix_alerts_enabled", "oui"}},
         {.enabled = true, .alerts = true},
         {.alerts = true}},
        {{{"trevalix_enabled", true}, {"trevalix_shadow_alerts_enabled", true}, {"posologie_print_enabled", true}},
         {.enabled = true, .alerts = true, .posologie = true, .shadow = true},
         {.posologie = true}},
        {{{"trevalix_enabled", true}, {"trevalix_alerts_enabled", true}, {"posologie_print_enabled", true},
          {"trevalix_silent_enabled", true}, {"trevalix_qr_enabled", true}},
         {.enabled = true, .alerts = true, .posologie = true, .silent = true, .qr = true},
         {.qr = true}},
        {{{"trevalix_enabled", true}, {"trevalix_alerts_enabled", 0}, {"trevalix_qr_enabled", json::array()}},
         {.enabled = true},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.served.dump());
        EXPECT_EQ(effective_flags(c.served, env), c.effective);
        EXPECT_EQ(ui_visible(c.effective), c.visible);
    }
}

TEST(Flags, LocalKillSwitchOnlyEverTurnsTheFeatureOff)
{
    const json all_on{{"trevalix_enabled", true}, {"trevalix_alerts_enabled", true}, {"trevalix_qr_enabled", true}};
    for (const char* off : {" Off ", "0", "FALSE", "non", "no"}) {
        EXPECT_FALSE(env_allows(environment({{ENV_KILL, off}}))) << off;
        EXPECT_EQ(effective_flags(all_on, environment({{ENV_KILL, off}})), TrevalixFlags{});
    }
    for (const char* on : {"1", "yes", "", "nope"}) {
        EXPECT_TRUE(env_allows(environment({{ENV_KILL, on}}))) << on;
    }
    EXPECT_TRUE(effective_flags(all_on, environment({{ENV_KILL, "1"}})).qr);
}

TEST(Flags, DefaultFoldersFollowTheEnvironment)
{
    EXPECT_EQ(default_spool_dir(environment({})), std::filesystem::path("C:\\ProgramData") / "Velmora" / "trevalix" / "spool");
    EXPECT_EQ(default_spool_dir(environment({{"ProgramData", "/pd"}})), std::filesystem::path("/pd/Velmora/trevalix/spool"));
    const auto temp_root = std::filesystem::temp_directory_path() / "trevalix-flags-test";
    std::filesystem::create_directories(temp_root / "Temp");
    EXPECT_EQ(default_watch_dir(environment({{"LOCALAPPDATA", temp_root.string()}})), temp_root / "Temp");
    EXPECT_EQ(default_watch_dir(environment({{"HOME", (temp_root / "none").string()}})),
              std::filesystem::temp_directory_path());
    std::filesystem::remove_all(temp_root);
    EXPECT_EQ(effective_flags({{"trevalix_enabled", true}}, environment({})).to_json().dump(),
              R"({"trevalix_enabled":true,"trevalix_alerts_enabled":false,"posologie_print_enabled":false,)"
              R"("trevalix_silent_enabled":false,"trevalix_shadow_alerts_enabled":false,"trevalix_qr_enabled":false})");
}

} // namespace velmora::trevalix::flags_test
