#include "platform/desk/desk_scanner.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "platform/desk/in_memory_raw_input.h"
#include "support/sim_desk.h"

namespace velmora::platform::desk_scanner_test {

using velmora::testing::SimDesk;

constexpr const char* SCANNER_PATH
    = R"(\\?\HID#VID_0C2E&PID_0B61#7&1a2b&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91405dd})";

ScannerKey down(int vk)
{
    return {vk, true};
}
ScannerKey up(int vk)
{
    return {vk, false};
}

TEST(DeskScanner, TextIsTypedAsAScannerTypesIt)
{
    const std::vector<std::pair<std::string, std::vector<ScannerKey>>> cases = {
        {"29\n", {down('2'), up('2'), down('9'), up('9'), down(13), up(13)}},
        {"7\r\n", {down('7'), up('7'), down(13), up(13)}},
        {"1\t", {down('1'), up('1'), down(9), up(9)}},
        {"aB", {down('A'), up('A'), down(16), down('B'), up('B'), up(16)}},
        {"0 é", {down('0'), up('0'), down(' '), up(' ')}},
        {"", {}},
    };
    for (const auto& [text, keys] : cases) {
        EXPECT_EQ(scanner_keys(text), keys) << text;
    }
}

TEST(DeskScanner, BurstsAreReadInOrderOfIdAndBrokenOnesLeftOut)
{
    nlohmann::json section = nlohmann::json::array({
        {{"id", 3}, {"device", "b"}, {"text", "3\n"}},
        {{"id", 1}, {"device", "a"}, {"text", "1\n"}},
        {{"id", 1}, {"device", "a"}, {"text", "again\n"}},
        {{"id", 0}, {"device", "a"}, {"text", "zero\n"}},
        {{"id", "4"}, {"device", "a"}, {"text", "4\n"}},
        {{"id", 5}, {"text", "no device\n"}},
        {{"id", 6}, {"device", "a"}, {"text", std::string(SCANNER_BURST_MAX + 1, '6')}},
        "not an object",
    });
    const Desk desk = parse_desk({{SCANNER_BURSTS_SECTION, section}}, "/desk.json");
    const auto bursts = scanner_bursts(desk);
    ASSERT_EQ(bursts.size(), 2U);
    EXPECT_EQ(bursts[0].id, 1);
    EXPECT_EQ(bursts[0].text, "1\n");
    EXPECT_EQ(bursts[1].id, 3);
    EXPECT_EQ(bursts[1].device, "b");
    EXPECT_TRUE(scanner_bursts(parse_desk({{SCANNER_BURSTS_SECTION, "x"}}, "/desk.json")).empty());
}

// What a listener of the source takes from its queue until it is empty.
std::vector<RawInputRecord> drain(InMemoryRawInputSource& source)
{
    std::vector<RawInputRecord> records;
    while (const auto message = source.poll_message()) {
        if (message->kind == RawInputMessage::Kind::input && message->record) {
            records.push_back(*message->record);
        }
    }
    return records;
}

// A burst written to the desk reaches the listener as the scanner's key events, once, from a device whose path
// reads back; a burst written before the listener registered, or after its window went, never comes.
TEST(DeskScanner, BurstWrittenToTheDeskReachesTheListenerOfTheSource)
{
    SimDesk sim;
    auto clock = std::make_shared<core::ManualClock>();
    InMemoryRawInputSource source(clock, std::make_shared<const DeskSource>());
    nlohmann::json bursts = nlohmann::json::array({{{"id", 1}, {"device", SCANNER_PATH}, {"text", "11\n"}}});
    sim.set_section(SCANNER_BURSTS_SECTION, bursts);
    ASSERT_TRUE(sim.write());

    ASSERT_TRUE(source.create_message_window("c", "t").ok);
    ASSERT_TRUE(source.register_keyboard_sink().ok);
    clock->advance(InMemoryRawInputSource::DESK_READ_PERIOD_S);
    EXPECT_TRUE(drain(source).empty()) << "a burst typed before the sink was registered came through";

    bursts.push_back({{"id", 2}, {"device", SCANNER_PATH}, {"text", "29\n"}});
    sim.set_section(SCANNER_BURSTS_SECTION, bursts);
    ASSERT_TRUE(sim.write());
    clock->advance(InMemoryRawInputSource::DESK_READ_PERIOD_S);
    const auto records = drain(source);
    ASSERT_EQ(records.size(), 6U);
    const std::vector<std::pair<int, bool>> expected
        = {{'2', true}, {'2', false}, {'9', true}, {'9', false}, {13, true}, {13, false}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].type, WIN_RIM_TYPEKEYBOARD);
        EXPECT_EQ(records[i].virtual_key, expected[i].first) << i;
        EXPECT_EQ((records[i].flags & WIN_RI_KEY_BREAK) == 0, expected[i].second) << i;
        EXPECT_EQ(records[i].device, records[0].device);
    }
    EXPECT_EQ(source.device_path(records[0].device), QString(SCANNER_PATH).toStdU16String());

    clock->advance(InMemoryRawInputSource::DESK_READ_PERIOD_S);
    EXPECT_TRUE(drain(source).empty()) << "a burst was typed twice";

    source.destroy_window();
    bursts.push_back({{"id", 3}, {"device", SCANNER_PATH}, {"text", "33\n"}});
    sim.set_section(SCANNER_BURSTS_SECTION, bursts);
    ASSERT_TRUE(sim.write());
    clock->advance(InMemoryRawInputSource::DESK_READ_PERIOD_S);
    EXPECT_TRUE(drain(source).empty()) << "a burst reached a window that is gone";
}

} // namespace velmora::platform::desk_scanner_test
