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

// Both programs read one counter number from the same file: a whole number of the settings dialog's range, as a
// JSON integer or a text of digits; anything else the built-in 9, which both then send.
TEST_F(StationIdentity, TheCounterAndTheUpdaterReadOneCounterNumber)
{
    struct Case {
        const char* value; // the JSON of "num_comptoir"; nothing: the key is absent
        int number;
    };
    const Case cases[] = {
        {"4", 4},
        {R"("4")", 4},
        {R"(" 7 ")", 7},
        {"0", 0},
        {R"("007")", 7},
        {"99", 99},
        {"100", 9},
        {R"("100")", 9},
        {R"("000000000000000000000000012")", 12},
        {R"("99999999999999999999999")", 9},
        {"18446744073709551615", 9},
        {"-1", 9},
        {R"("-1")", 9},
        {"3.5", 9},
        {"12.0", 9},
        {R"("5.0")", 9},
        {"true", 9},
        {R"("abc")", 9},
        {R"("+3")", 9},
        {R"("")", 9},
        {"null", 9},
        {"[1]", 9},
        {nullptr, 9},
    };
    for (const auto& c : cases) {
        const std::string json = std::string(R"({"pharmacy_id": "PH-1", "num_pharma": "111")")
            + (c.value ? std::string(R"(, "num_comptoir": )") + c.value : std::string()) + "}";
        SCOPED_TRACE(json);
        const auto path = write("config.json", json);
        EXPECT_EQ(velmora::updater::read_num_comptoir(path), static_cast<unsigned long long>(c.number));
        const velmora::settings::ConfigStore store(path, [](const std::string&) {});
        EXPECT_EQ(velmora::settings::counter_number_of(store.read()), c.number);
    }
    // Without the workstation's identity the counter opens its first-run wizard and sends nothing: the updater
    // sends no counter number either, its built-in default included (a folder with no last good copy).
    for (const char* file :
         {"{}", R"({"num_comptoir": 4})", R"({"pharmacy_id": "PH-1", "num_comptoir": 4})", "\xEF\xBB\xBF{}"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(velmora::updater::read_num_comptoir(write("unset/config.json", file)), std::nullopt);
    }
    EXPECT_EQ(velmora::updater::read_num_comptoir(root() / "absent.json"), std::nullopt);
    EXPECT_EQ(velmora::updater::read_num_comptoir(root()), std::nullopt);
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
        unsigned long long num_comptoir = 9; // sent by both when the identity is there; none without it
    };
    const Case cases[] = {
        {"a good file", file_111, copy_222, "111", 4},
        {"a file with a byte-order mark", bom + file_111, copy_222, "222", 5},
        {"a byte-order mark and no copy", bom + file_111, std::nullopt, std::nullopt},
        {"a pharmacy number 0", number_file("0"), copy_222, "222", 5},
        {"a pharmacy number of zeros", number_file(R"("000")"), copy_222, "222", 5},
        {"a pharmacy number of one zero", number_file(R"("0")"), std::nullopt, std::nullopt},
        {"an empty pharmacy number", number_file(R"("")"), copy_222, "222", 5},
        {"a blank pharmacy number", number_file(R"("  ")"), copy_222, "222", 5},
        {"a blank pharmacy", R"({"pharmacy_id": " ", "num_pharma": "111"})", copy_222, "222", 5},
        {"a number without a pharmacy", R"({"num_pharma": 111})", std::nullopt, std::nullopt},
        {"a pharmacy number true", number_file("true"), std::nullopt, std::nullopt},
        {"a pharmacy number as a number", number_file("333"), copy_222, "333"},
        {"no file", std::nullopt, copy_222, "222", 5},
        {"a copy with a byte-order mark", std::nullopt, bom + copy_222, std::nullopt},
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
        EXPECT_EQ(velmora::updater::read_num_comptoir(found.config_used),
                  c.number ? std::optional<unsigned long long>(c.num_comptoir) : std::nullopt);

        const auto counter = lay("counter");
        const velmora::settings::ConfigStore store(counter.config_path, [](const std::string&) {});
        const velmora::settings::Settings read = store.read();
        EXPECT_EQ(velmora::settings::needs_first_run(read), !c.number.has_value());
        if (c.number) {
            EXPECT_EQ(velmora::settings::pharmacy_number_of(read), c.number);
            EXPECT_EQ(velmora::settings::counter_number_of(read), static_cast<int>(c.num_comptoir));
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
