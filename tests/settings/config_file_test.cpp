// The settings file as a whole: its exact text, the fallbacks to the defaults, and write failures.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "settings/config_file.h"
#include "settings/config_fixture.h"
#include "settings/config_util.h"
#include "support/small_stack.h"

namespace velmora::settings {
namespace config_file_test {

using Json = nlohmann::ordered_json;
using testing::ConfigFileFixture;

// The 24 defaults with num_comptoir 4, as the file holds them after update_num_comptoir(4) on a new workstation.
const std::string FIRST_WRITE_TEXT =
    "{\r\n"
    "  \"pharmacy_id\": \"\",\r\n"
    "  \"num_pharma\": \"\",\r\n"
    "  \"num_comptoir\": 4,\r\n"
    "  \"printer_name\": \"EPSON TM-J7700 Receipt\",\r\n"
    "  \"ticket_printer_scale\": 1.0,\r\n"
    "  \"ticket_printer_calibrated\": false,\r\n"
    "  \"ticket_printing_enabled\": true,\r\n"
    "  \"ticket_left_offset_mm\": 0.0,\r\n"
    "  \"print_backend\": \"escpos\",\r\n"
    "  \"ticket_window_x\": null,\r\n"
    "  \"ticket_window_y\": null,\r\n"
    "  \"ticket_pharmacy_name\": \"\",\r\n"
    "  \"ticket_pharmacy_address\": \"\",\r\n"
    "  \"ticket_pharmacy_phone\": \"\",\r\n"
    "  \"ticket_footer_message\": \"\",\r\n"
    "  \"ovela_handle_y\": null,\r\n"
    "  \"entretien_handle_y\": null,\r\n"
    "  \"conseil_handle_y\": null,\r\n"
    "  \"posologie_handle_y\": null,\r\n"
    "  \"label_printer_name\": \"\",\r\n"
    "  \"label_printing_enabled\": true,\r\n"
    "  \"label_media_width_mm\": 56.0,\r\n"
    "  \"label_media_height_mm\": null,\r\n"
    "  \"wpharma_dir\": \"\"\r\n"
    "}";

// The order matters because the map keeps insertion order and the file is written in that order. A
// key added to the defaults, or moved, has to be changed here and in FIRST_WRITE_TEXT.
TEST(ConfigDefaults, HoldTheTwentyFourKeysInFileOrder)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : default_config().items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "pharmacy_id", "num_pharma", "num_comptoir", "printer_name", "ticket_printer_scale",
                        "ticket_printer_calibrated", "ticket_printing_enabled", "ticket_left_offset_mm",
                        "print_backend", "ticket_window_x", "ticket_window_y", "ticket_pharmacy_name",
                        "ticket_pharmacy_address", "ticket_pharmacy_phone", "ticket_footer_message",
                        "ovela_handle_y", "entretien_handle_y", "conseil_handle_y", "posologie_handle_y",
                        "label_printer_name", "label_printing_enabled", "label_media_width_mm",
                        "label_media_height_mm", "wpharma_dir"}));
    EXPECT_EQ(default_config()["num_comptoir"], 9);
    // Must be a float, not an integer 1, to be written as 1.0 in the file.
    EXPECT_TRUE(default_config()["ticket_printer_scale"].is_number_float());
}

TEST(ConfigDefaults, DefaultPathIsConfigJsonInTheDataFolder)
{
    EXPECT_EQ(default_config_path().filename(), "config.json");
    EXPECT_EQ(default_config_path().parent_path().filename(), "Velmora");
}

using ConfigFileText = ConfigFileFixture;

// Starts with no data folder at all: a read gives the defaults, and the first write makes both the
// folder and the file.
TEST_F(ConfigFileText, FirstWriteCreatesFolderAndFileByteForByte)
{
    ASSERT_FALSE(std::filesystem::exists(dir()));
    EXPECT_EQ(store().read(), default_config());

    EXPECT_EQ(store().update_num_comptoir(4), 4);

    // Compares the whole text, so it also fixes the key order, the two-space indent, the CR LF
    // line ends and the absence of a line end after the last brace.
    EXPECT_EQ(bytes(), FIRST_WRITE_TEXT);
    EXPECT_TRUE(error_lines().empty());
}

TEST_F(ConfigFileText, KeepsUnknownKeysAfterDefaultsWithNonAsciiAsItIs)
{
    // The unknown key stands before num_pharma here, yet must come after the defaults once
    // written. Its nested values check that lists, empty containers and characters of several
    // bytes survive a rewrite.
    put_bytes(R"({"zz_inconnu": {"liste": [1, 2.50, "é→😀"], "vide": {}, "rien": []}, "num_pharma": "123"})");

    store().save_ticket_window_position(3, -4);

    const std::string text = *bytes();
    EXPECT_EQ(text.rfind("{\r\n  \"pharmacy_id\": \"\",\r\n  \"num_pharma\": \"123\",\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("  \"ticket_window_x\": 3,\r\n  \"ticket_window_y\": -4,\r\n"), std::string::npos);
    // The number 2.50 comes back as 2.5: values are kept, not their original spelling. Empty
    // containers stay on one line while filled ones are spread out.
    const std::string tail = "  \"wpharma_dir\": \"\",\r\n"
                             "  \"zz_inconnu\": {\r\n"
                             "    \"liste\": [\r\n"
                             "      1,\r\n"
                             "      2.5,\r\n"
                             "      \"é→😀\"\r\n"
                             "    ],\r\n"
                             "    \"vide\": {},\r\n"
                             "    \"rien\": []\r\n"
                             "  }\r\n"
                             "}";
    // Stops the test if the text is too short. The subtraction below is unsigned and would wrap to
    // a huge position, making substr throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(ConfigFileText, TextsAreEscapedOnlyWhereJsonRequires)
{
    Settings s = default_config();
    s["ticket_footer_message"] = "Merci \"à\" bientôt\n\tA/B\\";
    const std::string text = config_file_text(s);
    // Quotes, backslash, line feed and tab are escaped, while accented letters and the slash stay
    // as they are. In the raw string the backslashes are the ones really present in the file.
    EXPECT_NE(text.find(R"("ticket_footer_message": "Merci \"à\" bientôt\n\tA/B\\",)"), std::string::npos) << text;
    // The carriage returns belong to the file's text alone; this text of the same settings holds
    // none.
    EXPECT_EQ(settings_json_text(s).find('\r'), std::string::npos);
}

using ConfigFileRead = ConfigFileFixture;

// One file content and what reading it must give: the defaults, or its own num_pharma of 123.
struct ReadCase {
    const char* name;
    std::string bytes;
    bool gives_defaults;
};

TEST_F(ConfigFileRead, UnusableContentGivesTheDefaultsAndIsLeftAsItIs)
{
    // The valid content must stay last. Reading it makes it the last good copy, and an unusable
    // file read after that would give the copy instead of the defaults. Most broken cases carry a
    // num_pharma, so that a lenient parser would show up as a difference from the defaults.
    const std::vector<ReadCase> cases = {
        {"byte-order mark", "\xEF\xBB\xBF{\"num_pharma\": \"123\"}", true},
        {"array", "[1, 2]", true},
        {"text", "\"abc\"", true},
        {"null", "null", true},
        {"broken json", "{\"num_pharma\": \"123\"", true},
        {"trailing garbage", "{\"num_pharma\": \"123\"} x", true},
        {"empty file", "", true},
        {"invalid utf-8 in a text", "{\"num_pharma\": \"1\xC3\x28\"}", true},
        {"encoded surrogate", "{\"num_pharma\": \"\xED\xA0\x80\"}", true},
        {"latin-1 byte", "{\"num_pharma\": \"\xE9\"}", true},
        {"valid object with CR LF", "{\r\n  \"num_pharma\": \"123\"\r\n}", false},
    };
    for (const ReadCase& c : cases) {
        put_bytes(c.bytes);
        const Settings read = store().read();
        if (c.gives_defaults) {
            EXPECT_EQ(read, default_config()) << c.name;
        } else {
            EXPECT_EQ(read["num_pharma"], "123") << c.name;
        }
        EXPECT_EQ(bytes(), c.bytes) << c.name << ": a read never repairs the file";
    }
}

TEST_F(ConfigFileRead, DeeplyNestedFileGivesTheDefaultsOnASmallStack)
{
    // Read on a thread with the counter machines' 1 MB stack.
    put_bytes(R"({"num_pharma": "123", "label_media_width_mm": )" + std::string(50'000, '[')
              + std::string(50'000, ']') + "}");
    // Declared outside the thread so the result outlives it; the comparison then runs on the
    // test's own stack.
    Settings read;
    velmora::testing::run_on_small_stack([&] { read = store().read(); });
    // The brackets are balanced, 50,000 each way, so the text is well-formed JSON. It is the depth
    // that makes the read give the defaults, without exhausting the stack.
    EXPECT_EQ(read, default_config());
}

TEST_F(ConfigFileRead, AGoodFileChangedByHandBecomesTheLastGoodCopyAtItsNextRead)
{
    const std::string by_hand = R"({"pharmacy_id": "PH-7", "num_pharma": "7"})";
    put_bytes(by_hand);
    // Placing the file does not create the copy; the read on the next line does, once the content
    // has proved usable.
    EXPECT_FALSE(std::filesystem::exists(last_good_copy_path(file())));
    EXPECT_EQ(store().read()["pharmacy_id"], "PH-7");
    // The copy holds the text exactly as typed by hand, not laid out again or filled up with
    // defaults.
    EXPECT_EQ(core::read_file_bytes(last_good_copy_path(file())), by_hand);
    // Cut off in the middle of a value. The read must now give PH-7 from the copy rather than the
    // defaults.
    put_bytes("{\"pharmacy_id\": \"PH-");
    EXPECT_EQ(store().read()["pharmacy_id"], "PH-7");
}

TEST_F(ConfigFileRead, OverlayIsShallowAndKeepsTypesAsStored)
{
    // num_comptoir appears twice, first as null and then as "abc", and several values have another
    // type than their default.
    put_bytes(R"({"autre": 1, "num_comptoir": null, "num_pharma": 123, "ticket_printing_enabled": "non",)"
              R"( "label_media_width_mm": {"x": 1}, "num_comptoir": "abc"})");
    const Settings s = store().read();

    // The 24 defaults plus "autre": the known keys replace values in place and the duplicate adds
    // nothing.
    EXPECT_EQ(s.size(), 25u);
    EXPECT_EQ(s["num_pharma"], 123);
    EXPECT_EQ(s["num_comptoir"], "abc") << "the later duplicate wins";
    EXPECT_EQ(s["ticket_printing_enabled"], "non");
    // The object takes the place of the default 56.0 whole, with no conversion back to a number.
    EXPECT_EQ(s["label_media_width_mm"], Json({{"x", 1}}));
    EXPECT_EQ(s.items().begin().key(), "pharmacy_id");
    // "autre" comes first in the file but last in the map, because the defaults are laid down
    // before the file's keys.
    EXPECT_EQ((--s.end()).key(), "autre");
    EXPECT_EQ(s["print_backend"], "escpos");
}

// A key stored as null counts as present, so the default 9 does not come back. Only a missing key
// takes its default.
TEST_F(ConfigFileRead, NullReplacesTheDefault)
{
    put_bytes(R"({"num_comptoir": null})");
    EXPECT_TRUE(store().read()["num_comptoir"].is_null());
}

TEST_F(ConfigFileRead, FolderInPlaceOfTheFileGivesTheDefaults)
{
    // Makes a folder with the settings file's own name, so the path exists but cannot be read as a
    // file.
    std::filesystem::create_directories(file());
    EXPECT_EQ(store().read(), default_config());
}

TEST_F(ConfigFileRead, EachReadIsACopyOfItsOwn)
{
    Settings first = store().read();
    // Changes only the caller's map. If reads or default_config() handed out shared data, 55 would
    // show up in the checks below.
    first["num_comptoir"] = 55;
    EXPECT_EQ(store().read()["num_comptoir"], 9);
    EXPECT_EQ(default_config()["num_comptoir"], 9);
}

using ConfigFileWrite = ConfigFileFixture;

TEST_F(ConfigFileWrite, OpenFailureIsReportedAndSwallowed)
{
    std::filesystem::create_directories(file()); // a folder where the file should be

    // A failed file write goes to the error lines and does not reach the caller as an exception,
    // unlike a data folder that cannot be made.
    EXPECT_NO_THROW(store().save_ovela_handle_y(10));

    const auto lines = error_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[config_util] Error writing config: [Errno ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("config.json'"), std::string::npos) << lines[0];
    // The folder in the way is neither removed nor replaced.
    EXPECT_TRUE(std::filesystem::is_directory(file()));
}

TEST_F(ConfigFileWrite, FolderThatCannotBeCreatedThrowsAndWritesNothing)
{
    std::filesystem::create_directories(dir().parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // store tries to make a folder of that name.
    std::ofstream(dir()) << "a file where the data folder should be";

    // Both ways of writing throw here, and the error sink stays empty: the exception is the only
    // report, so callers have to be ready for it.
    EXPECT_THROW(store().update_num_comptoir(4), std::filesystem::filesystem_error);
    EXPECT_THROW(store().write(default_config()), std::filesystem::filesystem_error);
    EXPECT_TRUE(error_lines().empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(dir()));
}

TEST_F(ConfigFileWrite, ReplacesAnUnreadableFileWithDefaultsPlusTheWritersKeys)
{
    // The leading mark makes the whole file unusable, so its counter 3 is lost and the result
    // holds the default 9.
    put_bytes("\xEF\xBB\xBF{\"num_pharma\": \"123\", \"num_comptoir\": 3}");

    store().save_conseil_handle_y(77);

    Settings expected = default_config();
    expected["conseil_handle_y"] = 77;
    EXPECT_EQ(stored(), expected);
    // The new file opens directly with the brace; the mark is not carried over.
    EXPECT_EQ(bytes()->substr(0, 1), "{");
}

TEST_F(ConfigFileWrite, UpdateThatThrowsWritesNothing)
{
    put_bytes("{\"num_pharma\": \"123\"}");
    // The map is changed before the throw, so the test would catch a store that saved the
    // half-done update. The exception itself must reach the caller.
    EXPECT_THROW(store().update([](Settings& s) {
        s["num_pharma"] = "999";
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(bytes(), "{\"num_pharma\": \"123\"}");
}

TEST(ConfigStoreDefaults, ReportsToStandardErrorWhenNoSinkIsGiven)
{
    // Built without the fixture, whose store collects its error lines; here the default reporting
    // is what is tested.
    QTemporaryDir tmp;
    const std::filesystem::path path = std::filesystem::path(tmp.path().toStdString()) / "config.json";
    // A folder at the file's path makes the save below fail and so forces a report.
    std::filesystem::create_directories(path);
    ConfigStore store(path);

    ::testing::internal::CaptureStderr();
    store.save_posologie_handle_y(5);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(err.rfind("[config_util] Error writing config: ", 0), 0u) << err;
    // The default sink ends the message with a line feed, so the next report starts on its own
    // line.
    EXPECT_EQ(err.back(), '\n');
}

} // namespace
} // namespace velmora::settings
