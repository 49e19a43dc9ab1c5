#include "platform/desk/desk_trust_store.h"

#include <fstream>
#include <stdexcept>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/trust_store.h"
#include "support/sim_desk.h"

namespace desk_trust_store_test {

using velmora::platform::authenticode_roots;
using velmora::platform::desk_root_certificates;
using velmora::platform::parse_desk;

TEST(DeskTrustStore, TheDeskNamesItsBundlesRelativeToItsFolder)
{
    QTemporaryDir dir;
    const std::filesystem::path folder(dir.path().toStdString());
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    { std::ofstream(folder / "roots.pem", std::ios::binary) << pem; }
    const auto desk = parse_desk({{"trust_store", {{"windows_roots", "roots.pem"}, {"authenticode_roots", "pub.pem"}}}},
                                 folder / "desk.json");
    EXPECT_EQ(desk_root_certificates(desk), pem);
    EXPECT_EQ(authenticode_roots(desk), folder / "pub.pem");

    const auto absolute = parse_desk({{"trust_store", {{"windows_roots", (folder / "roots.pem").string()}}}},
                                     "/elsewhere/desk.json");
    EXPECT_EQ(desk_root_certificates(absolute), pem);
    EXPECT_EQ(authenticode_roots(absolute), std::nullopt);
}

TEST(DeskTrustStore, WithoutAnEntryThePublicAuthoritiesStandAndAMissingBundleFails)
{
    QTemporaryDir dir;
    const std::filesystem::path folder(dir.path().toStdString());
    for (const nlohmann::json& section : {nlohmann::json(), nlohmann::json("roots.pem"),
                                          nlohmann::json({{"windows_roots", ""}})}) {
        EXPECT_EQ(desk_root_certificates(parse_desk({{"trust_store", section}}, folder / "desk.json")), std::nullopt)
            << section;
    }
    const auto missing = parse_desk({{"trust_store", {{"windows_roots", "gone.pem"}}}}, folder / "desk.json");
    EXPECT_THROW(desk_root_certificates(missing), std::runtime_error);
    const auto a_folder = parse_desk({{"trust_store", {{"windows_roots", "."}}}}, folder / "desk.json");
    EXPECT_THROW(desk_root_certificates(a_folder), std::runtime_error);

    // On this machine the program's root store is the current desk's.
    velmora::testing::SimDesk sim;
    ASSERT_TRUE(sim.write());
    EXPECT_EQ(velmora::platform::machine_root_certificates(), std::nullopt);
    sim.set_section("trust_store", {{"windows_roots", "gone.pem"}});
    ASSERT_TRUE(sim.write());
    EXPECT_THROW(velmora::platform::machine_root_certificates(), std::runtime_error);
}

} // namespace desk_trust_store_test
