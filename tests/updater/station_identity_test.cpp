#include "updater/station_identity.h"

#include <fstream>
#include <string>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "settings/config_util.h"
#include "settings/file/config_read.h"
#include "settings/load_config.h"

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
        {R"({"k": "075"})", 75},
        {R"({"k": 75})", 75},
        {R"({"k": " 75 "})", 75},
        {R"({"k": 0})", 0},
        {R"({"k": "7 5"})", {}},
        {R"({"k": ""})", {}},
        {R"({"k": null})", {}},
        {R"({"k": 12.0})", {}},
        {R"({"k": 1e2})", {}},
        {R"({"k": true})", {}},
        {R"({"k": -3})", {}},
        {R"({"k": "+3"})", {}},
        {R"({"k": [1]})", {}},
        {R"({"other": 1})", {}},
        {R"([{"k": 1}])", {}},
        {"", {}},
        {"{\"k\": 1", {}},
        {"\xEF\xBB\xBF{\"k\": \"12\"}", {}},
        {std::string("\xFF\xFE{\0\"\0k\0\"\0:\0 \0\x31\0}\0", 18), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_config_int(write("config.json", c.json), "k"), c.value) << c.json;
    }
    EXPECT_EQ(read_config_int(root() / "absent.json", "k"), std::nullopt);
    EXPECT_EQ(read_config_int(root(), "k"), std::nullopt);
    // Without usable settings there is no counter number to send, its built-in default included.
    EXPECT_EQ(velmora::updater::read_num_comptoir(root() / "absent.json"), std::nullopt);
    EXPECT_EQ(velmora::updater::read_num_comptoir(write("config.json", "\xEF\xBB\xBF{}")), std::nullopt);
    EXPECT_EQ(velmora::updater::read_num_comptoir(write("config.json", "{}")), 9U);
}

TEST_F(StationIdentity, ThePharmacyNumberComesFromTheFirstFileThatHoldsTheIdentity)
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

    write("Velmora/config.json", R"({"pharmacy_id": "PH", "num_pharma": "0077", "num_comptoir": 2})");
    found = resolve_num_pharma("wp", explicit_config, paths);
    EXPECT_EQ(found.num_pharma, "0077");
    EXPECT_EQ(found.config_used, paths.config_path);
    EXPECT_EQ(velmora::updater::read_num_comptoir(found.config_used), 2u);

    // A number without the pharmacy's identity is none, as the counter would open its first-run wizard on it.
    write("elsewhere.json", R"({"pharmacy_id": "PH", "num_pharma": 0})");
    EXPECT_EQ(resolve_num_pharma("wp", explicit_config, paths).config_used, paths.config_path);
    write("elsewhere.json", R"({"pharmacy_id": "PH", "num_pharma": 5})");
    found = resolve_num_pharma("wp", explicit_config, paths);
    EXPECT_EQ(found.num_pharma, "5");
    EXPECT_EQ(found.config_used, explicit_config);
}

TEST_F(StationIdentity, ASettingsFileGoneOrEmptiedIsReadFromItsLastGoodCopy)
{
    const auto paths = paths_under(root() / "Velmora");
    write("Velmora/config.json.bak", R"({"pharmacy_id": "PH", "num_pharma": 42, "num_comptoir": 3})");
    std::filesystem::path copy = paths.config_path;
    copy += ".bak";
    for (const char* file : {"", "{}", "{\"num_pharma\": ", "pas du JSON", "{\"num_pharma\": 7}"}) {
        SCOPED_TRACE(file);
        std::filesystem::remove(paths.config_path);
        if (*file != '\0') {
            write("Velmora/config.json", file);
        }
        const auto found = resolve_num_pharma("wp", std::nullopt, paths);
        EXPECT_EQ(found.num_pharma, "42");
        EXPECT_EQ(found.config_used, copy);
        EXPECT_EQ(velmora::updater::read_num_comptoir(found.config_used), 3u);
    }
    // A good file wins over its copy.
    write("Velmora/config.json", R"({"pharmacy_id": "PH", "num_pharma": 7})");
    EXPECT_EQ(resolve_num_pharma("wp", std::nullopt, paths).num_pharma, "7");
}

// Both programs report one pharmacy number from the same files: the counter's start (its settings store, the
// first-run check, then the number it sends) and the updater's search, each on a workstation of its own laid with
// the same two files. The number is the digits as written: a leading zero is part of it.
TEST_F(StationIdentity, TheCounterAndTheUpdaterReadOneIdentityFromTheSameFiles)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string file_111 = R"({"pharmacy_id": "PH-1", "num_pharma": "111", "num_comptoir": 4})";
    const std::string copy_222 = R"({"pharmacy_id": "PH-2", "num_pharma": "222", "num_comptoir": 5})";
    const auto number_file
        = [](const std::string& number) { return R"({"pharmacy_id": "PH-1", "num_pharma": )" + number + "}"; };
    struct Case {
        const char* what;
        std::optional<std::string> file; // nothing: no file
        std::optional<std::string> copy; // nothing: no copy
        std::optional<std::string> number; // nothing: no identity, the counter's wizard opens
        std::optional<unsigned long long> num_comptoir = 9; // nothing: no usable settings
    };
    const Case cases[] = {
        {"a good file", file_111, copy_222, "111", 4},
        {"a file with a byte-order mark", bom + file_111, copy_222, "222", 5},
        {"a byte-order mark and no copy", bom + file_111, std::nullopt, std::nullopt, std::nullopt},
        {"a pharmacy number 0", number_file("0"), copy_222, "222", 5},
        {"an empty pharmacy number", number_file(R"("")"), copy_222, "222", 5},
        {"a blank pharmacy number", number_file(R"("  ")"), copy_222, "222", 5},
        {"a blank pharmacy", R"({"pharmacy_id": " ", "num_pharma": "111"})", copy_222, "222", 5},
        {"a number without a pharmacy", R"({"num_pharma": 111})", std::nullopt, std::nullopt},
        {"a pharmacy number true", number_file("true"), std::nullopt, std::nullopt},
        {"a pharmacy number as a number", number_file("333"), copy_222, "333"},
        {"no file", std::nullopt, copy_222, "222", 5},
        {"a copy with a byte-order mark", std::nullopt, bom + copy_222, std::nullopt, std::nullopt},
        {"a copy without the identity", "{}", R"({"num_pharma": "222"})", std::nullopt},
        {"a leading zero", number_file(R"("007")"), copy_222, "007"},
        {"blanks around the number", number_file(R"(" 990001 ")"), copy_222, "990001"},
        {"a word joiner and a no-break space around", number_file(R"("\u2060123\u00A0")"), copy_222, "123"},
        {"letters", number_file(R"("abc")"), copy_222, "222", 5},
        {"a sign", number_file(R"("+111")"), copy_222, "222", 5},
        {"a zero-width space inside", number_file(R"("11\u200B1")"), copy_222, "222", 5},
        {"a zero-width space for a number", number_file(R"("\u200B")"), copy_222, "222", 5},
        {"a zero-width space for a pharmacy", R"({"pharmacy_id": "\u200B", "num_pharma": "111"})", copy_222, "222", 5},
        {"a Hangul filler for a pharmacy", R"({"pharmacy_id": "\u3164", "num_pharma": "111"})", std::nullopt,
         std::nullopt},
    };
    int workstation = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lay = [&](const std::string& name) {
            const auto paths = paths_under(root() / (name + std::to_string(workstation)));
            std::filesystem::create_directories(paths.config_path.parent_path());
            if (c.file) {
                write(std::filesystem::relative(paths.config_path, root()).string(), *c.file);
            }
            if (c.copy) {
                write(std::filesystem::relative(velmora::settings::last_good_copy_path(paths.config_path), root())
                          .string(),
                      *c.copy);
            }
            return paths;
        };
        ++workstation;

        const auto updater = lay("updater");
        const auto found = resolve_num_pharma("wp", std::nullopt, updater);
        EXPECT_EQ(found.num_pharma, c.number);
        EXPECT_EQ(velmora::updater::read_num_comptoir(found.config_used), c.num_comptoir);

        const auto counter = lay("counter");
        const velmora::settings::ConfigStore store(counter.config_path, [](const std::string&) {});
        const velmora::settings::Settings read = store.read();
        EXPECT_EQ(velmora::settings::needs_first_run(read), !c.number.has_value());
        if (c.number) {
            EXPECT_EQ(velmora::settings::pharmacy_number_of(read), c.number);
            EXPECT_EQ(read["num_comptoir"], *c.num_comptoir);
        }
    }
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
