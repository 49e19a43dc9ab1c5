#include "platform/desk/desk_registry.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "support/sim_desk.h"

namespace velmora::platform {
namespace registry_test {

using velmora::testing::SimDesk;
using Names = std::vector<std::string>;

constexpr auto HKLM = RegistryHive::local_machine;
constexpr auto HKCU = RegistryHive::current_user;
constexpr auto V64 = RegistryView::view_64;
constexpr auto V32 = RegistryView::view_32;

class DeskRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.set_section(
            "registry",
            {{"hklm",
              {{"64",
                {{"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zeta",
                  {{"DisplayName", "Zeta"}, {"DisplayVersion", 7}, {"Size", -1}, {"Flag", true}}},
                 {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Alpha", {{"displayname", "Alpha"}}},
                 {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\beta\\", nullptr},
                 {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WPHARMA.EXE",
                  {{"", "C:\\WPHARMA\\WPHARMA.EXE"}}}}},
               {"32",
                {{"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{32}",
                  {{"DisplayName", "Velmora"}, {"DisplayVersion", "1.0"}}}}}}},
             {"HKEY_CURRENT_USER",
              {{"32", {{"Software\\RarAzuvuv", {{"Path", "D:\\WPHARMA"}}}}}}}});
        ASSERT_TRUE(sim.write());
    }

    SimDesk sim;
    DeskRegistry registry{std::make_shared<const DeskSource>()};
};

TEST_F(DeskRegistryTest, KeysExistWithTheirAncestorsAndCompareWithoutCase)
{
    EXPECT_TRUE(registry.key_exists(HKLM, V64, "software\\microsoft\\windows\\currentversion\\uninstall\\ZETA"));
    EXPECT_TRUE(registry.key_exists(HKLM, V64, "SOFTWARE\\Microsoft")) << "ancestor of a stored key";
    EXPECT_TRUE(registry.key_exists(HKLM, V64, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\beta"))
        << "listed with null";
    EXPECT_FALSE(registry.key_exists(HKLM, V64, "SOFTWARE\\Micro")) << "a prefix of a name is no key";
    EXPECT_FALSE(registry.key_exists(HKLM, V32, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zeta"));
    EXPECT_FALSE(registry.key_exists(HKCU, V64, "Software\\RarAzuvuv")) << "views are apart";
    EXPECT_TRUE(registry.key_exists(HKCU, V32, "SOFTWARE\\RARAZUVUV"));
}

TEST_F(DeskRegistryTest, SubkeysComeInAlphabeticalOrderWithoutCase)
{
    EXPECT_EQ(registry.subkeys(HKLM, V64, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
              (Names{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(registry.subkeys(HKLM, V64, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"),
              (Names{"App Paths", "Uninstall"}));
    EXPECT_EQ(registry.subkeys(HKLM, V64, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zeta"), Names{});
    EXPECT_EQ(registry.subkeys(HKLM, V64, "SOFTWARE\\Nothing"), std::nullopt);
}

TEST_F(DeskRegistryTest, Wow6432NodeIsTheThirtyTwoBitViewOfSoftware)
{
    const std::string wow = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    EXPECT_EQ(registry.subkeys(HKLM, V64, wow), Names{"{32}"});
    EXPECT_EQ(registry.value(HKLM, V64, wow + "\\{32}", "DisplayName"), RegistryValue(std::string("Velmora")));
    EXPECT_EQ(registry.subkeys(HKLM, V32, wow), Names{"{32}"});
    EXPECT_EQ(registry.subkeys(HKLM, V64, "SOFTWARE"), (Names{"Microsoft", "WOW6432Node"}));
    EXPECT_FALSE(registry.key_exists(HKCU, V64, "SOFTWARE\\WOW6432Node\\RarAzuvuv")) << "only in HKLM";
}

TEST_F(DeskRegistryTest, ValuesAreTextsOrUnsignedIntegers)
{
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    EXPECT_EQ(registry.value(HKLM, V64, uninstall + "Alpha", "DisplayName"), RegistryValue(std::string("Alpha")));
    EXPECT_EQ(registry.value(HKLM, V64, uninstall + "zeta", "DISPLAYVERSION"), RegistryValue(std::uint64_t{7}));
    EXPECT_EQ(registry.value(HKLM, V64, uninstall + "zeta", "Size"), std::nullopt) << "not a registry number";
    EXPECT_EQ(registry.value(HKLM, V64, uninstall + "zeta", "Flag"), std::nullopt);
    EXPECT_EQ(registry.value(HKLM, V64, uninstall + "beta", "DisplayName"), std::nullopt);
    EXPECT_EQ(registry.value(HKLM, V64, uninstall + "Alpha", "DisplayVersion"), std::nullopt);
    EXPECT_EQ(registry.value(HKLM, V64, "SOFTWARE\\Microsoft", "DisplayName"), std::nullopt) << "implied key";
    EXPECT_EQ(registry.value(HKLM, V64, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wpharma.exe", ""),
              RegistryValue(std::string("C:\\WPHARMA\\WPHARMA.EXE")))
        << "the default value";
    EXPECT_EQ(registry.value(HKCU, V32, "Software\\RarAzuvuv", "path"), RegistryValue(std::string("D:\\WPHARMA")));
}

TEST(DeskRegistryEmptyTest, NoRegistrySectionMeansNoKey)
{
    SimDesk sim;
    sim.set_section("registry", "broken");
    ASSERT_TRUE(sim.write());
    const DeskRegistry registry(std::make_shared<const DeskSource>());
    EXPECT_EQ(registry.subkeys(HKLM, V64, "SOFTWARE"), std::nullopt);
    EXPECT_EQ(registry.value(HKLM, V64, "SOFTWARE", ""), std::nullopt);
}

TEST(DeskVersionResourcesTest, ListedFilesGiveTheirFixedVersion)
{
    SimDesk sim;
    sim.set_section("version_resources",
                    {{"C:\\WPHARMA\\WPHARMA.EXE", {{"ProductVersionMS", 0x70014}, {"ProductVersionLS", 0x30001}}},
                     {"C:\\Other\\tool.exe", nullptr},
                     {"C:\\Half\\tool.exe", {{"ProductVersionMS", 1}}},
                     {"C:\\Big\\tool.exe", {{"ProductVersionMS", 4294967296LL}, {"ProductVersionLS", 0}}},
                     {"C:\\Max\\tool.exe", {{"ProductVersionMS", 4294967295LL}, {"ProductVersionLS", 0}}}});
    ASSERT_TRUE(sim.write());
    const DeskVersionResources resources(std::make_shared<const DeskSource>());

    const FixedVersionInfo wpharma{0x70014u, 0x30001u};
    EXPECT_EQ(resources.fixed_info("C:\\WPHARMA\\WPHARMA.EXE"), wpharma);
    EXPECT_EQ(resources.fixed_info("c:/wpharma/wpharma.exe"), wpharma) << "case and separators as on Windows";
    EXPECT_EQ(resources.fixed_info("C:\\Max\\tool.exe"), (FixedVersionInfo{0xFFFFFFFFu, 0u}));
    EXPECT_EQ(resources.fixed_info("C:\\Other\\tool.exe"), std::nullopt) << "no version resource";
    EXPECT_EQ(resources.fixed_info("C:\\Half\\tool.exe"), std::nullopt) << "a field missing";
    EXPECT_EQ(resources.fixed_info("C:\\Big\\tool.exe"), std::nullopt) << "not a 32-bit number";
    EXPECT_EQ(resources.fixed_info("C:\\Absent.exe"), std::nullopt);
}

} // namespace registry_test
} // namespace velmora::platform
