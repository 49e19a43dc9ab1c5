#include "platform/desk/desk.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/files.h"
#include "support/sim_desk.h"

namespace velmora::platform {
namespace desk_test {

using velmora::testing::SimDesk;

TEST(DeskSourceTest, UnsetVariableGivesEmptyDeskThatIsNotSet)
{
    const DeskSource source([] { return std::optional<std::filesystem::path>(); });
    const auto desk = source.current();
    ASSERT_NE(desk, nullptr);
    EXPECT_FALSE(desk->is_set());
    EXPECT_TRUE(desk->windows.empty());
    EXPECT_TRUE(desk->section("windows").is_null());
}

TEST(DeskSourceTest, MissingOrBrokenFileGivesEmptyDeskThatIsSet)
{
    SimDesk sim;
    const auto missing = sim.folder() / "absent.json";
    EXPECT_TRUE(DeskSource([&] { return std::optional(missing); }).current()->is_set());

    const std::string too_deep = "{\"windows\": [], \"x\": " + std::string(100, '[') + std::string(100, ']') + "}";
    for (const std::string& broken : {std::string("{\"windows\": ["), std::string("[1, 2]"), std::string(),
                                       std::string("{\"windows\": {\"handle\": 1}}"), too_deep}) {
        ASSERT_TRUE(core::unheld::write_file_atomic(sim.file(), broken));
        const auto desk = DeskSource().current();
        EXPECT_TRUE(desk->is_set()) << broken;
        EXPECT_TRUE(desk->windows.empty()) << broken;
        EXPECT_TRUE(desk->section("x").is_null()) << broken;
        EXPECT_EQ(desk->file, sim.file());
    }
}

TEST(DeskSourceTest, FollowsTheVariableAndRereadsOnlyWhenTheFileChanges)
{
    const DeskSource source;
    EXPECT_FALSE(source.current()->is_set());
    {
        SimDesk sim;
        sim.add_window({.title = "first"});
        ASSERT_TRUE(sim.write());
        const auto before = source.current();
        ASSERT_EQ(before->windows.size(), 1u);
        EXPECT_EQ(source.current(), before) << "unchanged bytes must not be parsed again";

        sim.add_window({.title = "second"});
        ASSERT_TRUE(sim.write());
        const auto after = source.current();
        ASSERT_EQ(after->windows.size(), 2u);
        EXPECT_EQ(after->windows[1].title, "second");
        EXPECT_EQ(before->windows.size(), 1u) << "a desk handed out stays as it was";
    }
    EXPECT_FALSE(source.current()->is_set()) << "the variable is restored when the simulated desk ends";
}

TEST(DeskSourceTest, ASettledFileIsLookedAtWithoutReadingAndEveryRewriteIsSeen)
{
    SimDesk sim;
    const auto clock = std::make_shared<core::ManualClock>(core::SystemClock().wall());
    const DeskSource source([&sim] { return std::optional(sim.file()); }, clock);
    const auto window = sim.add_window({.title = "first"});
    ASSERT_TRUE(sim.write());
    const auto stamp = std::filesystem::last_write_time(sim.file());
    const auto title = [&source] { return source.current()->windows.at(0).title; };

    // Just written, the file's status cannot vouch for it yet: its bytes are read at each look, parsed once.
    const auto fresh = source.current();
    EXPECT_EQ(source.current(), fresh);
    EXPECT_EQ(source.file_reads(), 2);

    // Rewritten in place with the same size and stamped alike, as a coarse clock would within one tick.
    const std::string bytes = core::read_file_bytes(sim.file()).value();
    std::string same_size = bytes;
    same_size.replace(same_size.find("first"), 5, "firsT");
    std::ofstream(sim.file(), std::ios::binary | std::ios::trunc) << same_size;
    std::filesystem::last_write_time(sim.file(), stamp);
    EXPECT_EQ(title(), "firsT");

    // Settled: looked at, not read.
    clock->advance(FILE_STATUS_SETTLED_SECONDS + 10.0);
    const auto settled = source.current();
    const int reads = source.file_reads();
    EXPECT_EQ(source.current(), settled);
    EXPECT_EQ(source.current(), settled);
    EXPECT_EQ(source.file_reads(), reads) << "a file at rest is not read again";

    // Replaced (as the demo and the tests write it) with the same size and the same modification time.
    sim.set_text(window, "fiRst");
    ASSERT_TRUE(sim.write());
    std::filesystem::last_write_time(sim.file(), stamp);
    EXPECT_EQ(title(), "fiRst");
    EXPECT_EQ(source.file_reads(), reads + 1);
}

TEST(DeskParseTest, DefaultsRelativePathsAndRawSections)
{
    const auto document = nlohmann::json::parse(R"json({
        "windows": [
            {"handle": 10, "title": "T", "class": "C", "pid": 7, "rect": [1, 2, 30, 40],
             "children": [{"handle": 11, "control_id": 5, "class": "Edit", "text": "x"}]},
            {"title": "no handle"},
            {"handle": -3},
            "not an object",
            {"handle": 12, "visible": false, "hung": true, "rect": "bad"}
        ],
        "processes": [{"pid": 7, "image_path": "C:\\RarAzuvuv\\WPHARMA.EXE"}, {"name": "no pid"}],
        "drives": {"c": "drives/c", "D:\\": "/abs/d", "9": "/nowhere"},
        "known_folders": {"ProgramData": "pd", "ProgramFiles(x86)": "/pf86"},
        "screen": {"image": "shots/screen.png"},
        "printers": [{"name": "EPSON"}]
    })json");
    const Desk desk = parse_desk(document, "/desks/desk.json");

    ASSERT_EQ(desk.windows.size(), 2u);
    const DeskWindow& first = desk.windows[0];
    EXPECT_EQ(first.rect, (ScreenRect{1, 2, 30, 40}));
    EXPECT_EQ(first.rect.width(), 29);
    EXPECT_TRUE(first.visible);
    EXPECT_FALSE(first.hung);
    ASSERT_EQ(first.children.size(), 1u);
    EXPECT_TRUE(first.children[0].visible);
    EXPECT_TRUE(first.children[0].readable);
    EXPECT_EQ(desk.windows[1].handle, 12u);
    EXPECT_FALSE(desk.windows[1].visible);
    EXPECT_TRUE(desk.windows[1].hung);
    EXPECT_EQ(desk.windows[1].rect, ScreenRect{});

    ASSERT_EQ(desk.processes.size(), 1u);
    EXPECT_EQ(desk.processes[0].name, "WPHARMA.EXE") << "the name defaults to the image's file name";

    EXPECT_EQ(desk.drives.size(), 2u);
    EXPECT_EQ(desk.drives.at("C:"), "/desks/drives/c");
    EXPECT_EQ(desk.drives.at("D:"), "/abs/d");
    EXPECT_EQ(desk.known_folders.at("PROGRAMDATA"), "/desks/pd");
    EXPECT_EQ(desk.known_folders.at("PROGRAMFILES(X86)"), "/pf86");
    EXPECT_EQ(desk.screen.image, "/desks/shots/screen.png");
    EXPECT_FALSE(desk.screen.width.has_value());

    EXPECT_EQ(desk.section("printers")[0]["name"], "EPSON");
    EXPECT_TRUE(desk.section("registry").is_null());
}

TEST(DeskSourceTest, ReadersOnSeveralThreadsSeeWholeDesksWhileTheFileIsRewritten)
{
    SimDesk sim;
    const auto source = std::make_shared<const DeskSource>();
    sim.add_window({.title = "a"});
    sim.add_child(sim.add_window({.title = "b"}), {.control_id = 1, .text = "x"});
    ASSERT_TRUE(sim.write());
    const std::string two_windows = sim.document().dump();

    std::atomic<bool> stop = false;
    std::atomic<int> torn = 0;
    std::vector<std::jthread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const auto desk = source->current();
                const auto n = desk->windows.size();
                if (n != 2 && n != 3) {
                    ++torn;
                }
            }
        });
    }
    sim.add_window({.title = "c"});
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(i % 2 == 0 ? sim.write() : core::unheld::write_file_atomic(sim.file(), two_windows));
    }
    stop = true;
    readers.clear();
    EXPECT_EQ(torn, 0);
}

} // namespace
} // namespace velmora::platform
