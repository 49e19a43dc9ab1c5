#include "updater/station_identity.h"

#include <fstream>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace station_identity_test {

using velmora::platform::UninstallEntry;
using velmora::updater::installed_version;
using velmora::updater::paths_under;
using velmora::updater::read_config_int;
using velmora::updater::resolve_num_pharma;
using velmora::updater::version_tuple;

class StationIdentity : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) const
    {
        const auto path = root() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path root() const { return std::filesystem::path(dir_.path().toStdString()); }

    QTemporaryDir dir_;
};

TEST_F(StationIdentity, ReadsDigitTextsAndNonNegativeIntegersOnly)
{
    struct Case {
        std::string json;
        std::optional<unsigned long long> value;
    };
    const Case cases[] = {
        {R"({"k": "075"})", 75},       {R"({"k": 75})", 75},         {R"({"k": " 75 "})", 75},
        {R"({"k": 0})", 0},            {R"({"k": "7 5"})", {}},      {R"({"k": ""})", {}},
        {R"({"k": null})", {}},        {R"({"k": 12.0})", {}},       {R"({"k": 1e2})", {}},
        {R"({"k": true})", {}},        {R"({"k": -3})", {}},         {R"({"k": "+3"})", {}},
        {R"({"k": [1]})", {}},         {R"({"other": 1})", {}},      {R"([{"k": 1}])", {}},
        {"", {}},                      {"{\"k\": 1", {}},            {"\xEF\xBB\xBF{\"k\": \"12\"}", 12},
        {std::string("\xFF\xFE{\0\"\0k\0\"\0:\0 \0\x31\0}\0", 18), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_config_int(write("config.json", c.json), "k"), c.value) << c.json;
    }
    EXPECT_EQ(read_config_int(root() / "absent.json", "k"), std::nullopt);
    EXPECT_EQ(read_config_int(root(), "k"), std::nullopt);
}

TEST_F(StationIdentity, ThePharmacyNumberComesFromTheFirstFileThatHasOne)
{
    const auto paths = paths_under(root() / "Velmora");
    // No file anywhere: the application's own file is named.
    auto found = resolve_num_pharma("wp", std::nullopt, paths);
    EXPECT_EQ(found.num_pharma, std::nullopt);
    EXPECT_EQ(found.config_used, paths.config_path);

    // A --config that gives nothing is passed over, but named when nothing gives a number.
    const auto explicit_config = root() / "elsewhere.json";
    found = resolve_num_pharma("wp", explicit_config, paths);
    EXPECT_EQ(found.num_pharma, std::nullopt);
    EXPECT_EQ(found.config_used, explicit_config);

    write("Velmora/config.json", R"({"num_pharma": "0077", "num_comptoir": 2})");
    found = resolve_num_pharma("wp", explicit_config, paths);
    EXPECT_EQ(found.num_pharma, 77u);
    EXPECT_EQ(found.config_used, paths.config_path);

    write("elsewhere.json", R"({"num_pharma": 0})");
    found = resolve_num_pharma("wp", explicit_config, paths);
    EXPECT_EQ(found.num_pharma, 0u);
    EXPECT_EQ(found.config_used, explicit_config);
}

TEST_F(StationIdentity, ASettingsFileGoneOrEmptiedIsReadFromItsLastGoodCopy)
{
    const auto paths = paths_under(root() / "Velmora");
    write("Velmora/config.json.bak", R"({"num_pharma": 42, "num_comptoir": 3})");
    std::filesystem::path copy = paths.config_path;
    copy += ".bak";
    for (const char* file : {"", "{}", "{\"num_pharma\": ", "pas du JSON"}) {
        SCOPED_TRACE(file);
        std::filesystem::remove(paths.config_path);
        if (*file != '\0') {
            write("Velmora/config.json", file);
        }
        const auto found = resolve_num_pharma("wp", std::nullopt, paths);
        EXPECT_EQ(found.num_pharma, 42u);
        EXPECT_EQ(found.config_used, copy);
        EXPECT_EQ(velmora::updater::read_num_comptoir(found.config_used), 3u);
    }
    // A good file wins over its copy.
    write("Velmora/config.json", R"({"num_pharma": 7})");
    EXPECT_EQ(resolve_num_pharma("wp", std::nullopt, paths).num_pharma, 7u);
}

TEST_F(StationIdentity, TheHighestVersionOfTheExactNameWins)
{
    EXPECT_LT(version_tuple("1.2"), version_tuple("1.2.0"));
    EXPECT_LT(version_tuple("1.9"), version_tuple("1.10"));
    EXPECT_EQ(version_tuple("1.2.x"), version_tuple("1.2.0"));
    EXPECT_EQ(version_tuple(""), version_tuple("0"));

    const std::vector<UninstallEntry> entries = {
        {"Velmora", "1.2.9"}, {"Velmora", "1.2.27"}, {"Velmora", ""}, {"velmora", "9.0"}, {"Velmora 3.0", "3.0"}};
    EXPECT_EQ(installed_version("Velmora", entries), "1.2.27");
    EXPECT_EQ(installed_version("Velmora", {{"Velmora", "1.02"}, {"Velmora", "1.2"}}), "1.02");
    EXPECT_EQ(installed_version("Velmora", {{"velmora", "1.0"}}), std::nullopt);
}

} // namespace station_identity_test
