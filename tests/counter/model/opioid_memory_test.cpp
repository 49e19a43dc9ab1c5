// The step-II opioid code list: CIP13 and CIP7 entries, codes given as numbers or padded texts, the files that
// cannot be read (byte-order mark included), reading once and lazily, and the merge that puts the opioid
// interview first.

#include "counter/model/opioid_memory.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "counter/process/app_log.h"
#include "support/log_capture.h"
#include "support/shipped_data.h"

namespace velmora::counter {
namespace opioid_memory_test {

using nlohmann::json;
using velmora::testing::LogCapture;

TEST(ParseOpioidCipList, AddsEachCodeAndTheCip7OfEachCip13)
{
    // A CIP13 is "34009", the CIP7 and a check digit.
    const auto list = parse_opioid_cip_list(
        R"({"note": "x", "cip13": ["3400993000003", 3400931111118, " 3400932222223 ", "1234567", "12345678"]})");
    ASSERT_FALSE(list.error);
    EXPECT_EQ(list.codes, (OpioidCipSet{"3400993000003", "9300000", "3400931111118", "3111111", "3400932222223",
                                        "3222222", "1234567", "12345678"}));
}

TEST(ParseOpioidCipList, EmptyOrUnreadableListsGiveNoCode)
{
    const std::vector<std::tuple<const char*, std::string, bool>> cases{
        {"no cip13 key", R"({"other": [1]})", false},
        {"cip13 null", R"({"cip13": null})", false},
        {"cip13 empty", R"({"cip13": []})", false},
        {"byte-order mark", "\xEF\xBB\xBF{\"cip13\": [\"3400993000003\"]}", true},
        {"not JSON", "cip13: 3400993000003", true},
        {"invalid UTF-8", "{\"cip13\": [\"34009\xff\"]}", true},
        {"top-level array", R"(["3400993000003"])", true},
        {"cip13 a number", R"({"cip13": 3400993000003})", true},
        {"nested too deeply", R"({"cip13": [)" + std::string(100, '[') + std::string(100, ']') + "]}", true},
    };
    for (const auto& [name, bytes, is_error] : cases) {
        SCOPED_TRACE(name);
        const auto list = parse_opioid_cip_list(bytes);
        EXPECT_TRUE(list.codes.empty());
        EXPECT_EQ(list.error.has_value(), is_error);
    }
}

TEST(MergeOpioidFirst, OpioidItemsComeFirstAndNothingIsDropped)
{
    const json vaccine{{"category", "vaccin_grippe"}};
    const json interview{{"category", "entretien_opioide"}};

    EXPECT_EQ(merge_opioid_first({vaccine}, {interview}), (EligibilityItems{interview, vaccine}));
    EXPECT_EQ(merge_opioid_first({}, {interview}), EligibilityItems{interview});
    EXPECT_EQ(merge_opioid_first({interview, vaccine}, {interview}), (EligibilityItems{interview, interview, vaccine}));
}

class OpioidMemoryTest : public ::testing::Test {
protected:
    std::filesystem::path list_path() const { return dir_.filePath(OPIOID_LIST_FILE_NAME).toStdString(); }

    void write_list(const std::string& bytes) const { std::ofstream(list_path(), std::ios::binary) << bytes; }

    QTemporaryDir dir_;
    LogCapture log_{APP_LOGGER_NAME};
};

TEST_F(OpioidMemoryTest, LooksUpScannedCodesStrippedButOtherwiseAsTheyAre)
{
    write_list(R"({"cip13": ["3400993000003", 1234567]})");
    OpioidMemory memory(list_path());

    EXPECT_FALSE(memory.is_opioid_cip(std::nullopt));
    EXPECT_FALSE(memory.is_opioid_cip(""));
    EXPECT_TRUE(log_.lines().empty()) << "an empty code must not read the list";

    EXPECT_TRUE(memory.is_opioid_cip("3400993000003"));
    EXPECT_TRUE(memory.is_opioid_cip(" 9300000\t"));
    EXPECT_TRUE(memory.is_opioid_cip("1234567"));
    EXPECT_FALSE(memory.is_opioid_cip("3400993000004")) << "a CIP13 is never reduced to its CIP7";
    EXPECT_FALSE(memory.is_opioid_cip("0001234567"));
    EXPECT_EQ(log_.messages(spdlog::level::info),
              std::vector<std::string>{"[OPIOID] 3 codes opioïdes palier II chargés"});
}

TEST_F(OpioidMemoryTest, ReadsOnceEvenWhenTheFileChangesOrSeveralThreadsAsk)
{
    write_list(R"({"cip13": ["3400993000003"]})");
    OpioidMemory memory(list_path());

    std::vector<const OpioidCipSet*> seen(4);
    {
        std::vector<std::jthread> threads;
        for (auto& slot : seen) {
            threads.emplace_back([&memory, &slot] { slot = &memory.load_opioid_cip_set(); });
        }
    }
    for (const auto* set : seen) {
        EXPECT_EQ(set, seen.front());
    }

    write_list(R"({"cip13": ["1111111"]})");
    EXPECT_TRUE(memory.is_opioid_cip("3400993000003"));
    EXPECT_FALSE(memory.is_opioid_cip("1111111"));
    EXPECT_EQ(log_.lines().size(), 1u);
}

TEST_F(OpioidMemoryTest, BrokenFilesWarnOnceAndKnowNoOpioid)
{
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases{
        {"missing", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{\"cip13\": [\"3400993000003\"]}"},
        {"top-level array", R"(["3400993000003"])"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove(list_path());
        if (bytes) {
            write_list(*bytes);
        }
        LogCapture log{APP_LOGGER_NAME};
        OpioidMemory memory(list_path());
        EXPECT_FALSE(memory.is_opioid_cip("3400993000003"));
        EXPECT_TRUE(memory.load_opioid_cip_set().empty());
        const auto warnings = log.messages_starting(spdlog::level::warn, "[OPIOID] Liste opioïdes non chargée : ");
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

TEST_F(OpioidMemoryTest, ObjectWithoutListReadsAsZeroCodes)
{
    write_list(R"({"version": 2})");
    OpioidMemory memory(list_path());
    EXPECT_FALSE(memory.is_opioid_cip("3400993000003"));
    EXPECT_EQ(log_.messages(spdlog::level::info),
              std::vector<std::string>{"[OPIOID] 0 codes opioïdes palier II chargés"});
}

TEST(ShippedOpioidList, IsAReadableStandInWithFakeCodes)
{
    const auto shipped = testing::shipped_data_dir() / OPIOID_LIST_FILE_NAME;
    std::ifstream in(shipped, std::ios::binary);
    ASSERT_TRUE(in) << shipped;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    const auto list = parse_opioid_cip_list(bytes);
    EXPECT_FALSE(list.error);
    EXPECT_FALSE(list.codes.empty());
    const auto listed = json::parse(bytes);
    EXPECT_TRUE(listed.contains("stand_in"));
    EXPECT_EQ(list.codes.size(), 2 * listed["cip13"].size()) << "each CIP13 and its CIP7 are distinct codes";
    for (const auto& code : list.codes) {
        EXPECT_TRUE(code.starts_with("0000")) << code;
    }
}

} // namespace
} // namespace velmora::counter
