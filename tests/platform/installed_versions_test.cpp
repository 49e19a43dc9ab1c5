#include "platform/installed_versions.h"

#include <gtest/gtest.h>

#include "support/sim_desk.h"
#include "platform/desk/desk_registry.h"

namespace velmora::platform {
namespace installed_versions_test {

using velmora::testing::SimDesk;

VersionKey key(std::initializer_list<std::uint64_t> numbers)
{
    VersionKey out;
    for (const auto n : numbers) {
        out.emplace_back(n);
    }
    return out;
}

TEST(VersionKeyTest, PiecesAreNumbersOrZero)
{
    const struct {
        std::optional<std::string_view> text;
        VersionKey expected;
    } cases[] = {
        {"1.4.10", key({1, 4, 10})},
        {"2.3.beta", key({2, 3, 0})},
        {"", key({0})},
        {std::nullopt, key({0})},
        {"1..2", key({1, 0, 2})},
        {"1.02", key({1, 2})},
        {" 3 . 007 ", key({3, 7})},
        {"2a.-1.+4", key({0, 0, 0})},
        {"1.", key({1, 0})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(version_key(c.text), c.expected) << c.text.value_or("<nothing>");
    }
}

TEST(VersionKeyTest, OrderIsNumericAndALongerKeyIsGreater)
{
    const struct {
        const char* lower;
        const char* higher;
    } ordered[] = {
        {"1.0.9", "1.0.10"}, {"1.2", "1.2.0"}, {"1.2.0", "1.2.1"}, {"1.9", "1.10"}, {"", "0.0"},
        {"99999999999999999999", "100000000000000000000"}, {"2.9", "10"},
    };
    for (const auto& c : ordered) {
        EXPECT_LT(version_key(c.lower), version_key(c.higher)) << c.lower << " < " << c.higher;
        EXPECT_GT(version_key(c.higher), version_key(c.lower)) << c.higher << " > " << c.lower;
    }
    EXPECT_EQ(version_key("1.02"), version_key("1.2"));
    EXPECT_EQ(version_key("1.2.x"), version_key("1.2.0"));
    EXPECT_EQ(version_key(""), version_key("0"));
}

TEST(HighestInstalledVersionTest, FirstOfTheHighestExactlyNamedEntriesAsStored)
{
    const std::vector<UninstallEntry> entries = {
        {"Velmora", "1.2.9"}, {"Velmora", "1.2.27"}, {"Velmora", ""},  {"velmora", "9.0"},
        {"Velmora 1.3", "1.3"}, {"Velmora", "1.02.27"},
    };
    EXPECT_EQ(highest_installed_version(entries, "Velmora"), "1.2.27") << "1.02.27 ties and comes later";
    EXPECT_EQ(highest_installed_version(entries, "velmora"), "9.0");
    EXPECT_EQ(highest_installed_version(entries, "Other"), std::nullopt);
    EXPECT_EQ(highest_installed_version({{"Velmora", ""}}, "Velmora"), std::nullopt);
}

TEST(UninstallEntriesTest, WalksTheNativeKeyThenTheWow64Key)
{
    SimDesk sim;
    const std::string native = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    sim.set_section(
        "registry",
        {{"HKLM",
          {{"64",
            {{native + "{B}", {{"DisplayName", "Velmora"}, {"DisplayVersion", "2.0"}}},
             {native + "{A}", {{"DisplayName", "Tool"}, {"DisplayVersion", 3}}},
             {native + "{C}", {{"DisplayVersion", "5.0"}}},
             {native + "{D}", {{"DisplayName", 12}, {"DisplayVersion", "6.0"}}},
             {native + "{E}", {{"DisplayName", "Velmora"}}}}},
           {"32", {{native + "{Z}", {{"DisplayName", "Velmora"}, {"DisplayVersion", "2.0.0"}}}}}}}});
    ASSERT_TRUE(sim.write());
    const DeskRegistry registry(std::make_shared<const DeskSource>());

    const auto entries = uninstall_entries(registry);
    EXPECT_EQ(entries, (std::vector<UninstallEntry>{
                           {"Tool", "3"}, {"Velmora", "2.0"}, {"Velmora", ""}, {"Velmora", "2.0.0"}}))
        << "no DisplayName or a number as name: passed over; no DisplayVersion: empty";
    EXPECT_EQ(highest_installed_version(entries, "Velmora"), "2.0.0");

    sim.set_section("registry", nlohmann::json::object());
    ASSERT_TRUE(sim.write());
    EXPECT_TRUE(uninstall_entries(registry).empty());
}

} // namespace installed_versions_test
} // namespace velmora::platform
