#include "platform/desk/desk_processes.h"
#include "platform/processes.h"

#include <gtest/gtest.h>

#include "support/sim_desk.h"

namespace velmora::platform {
namespace processes_test {

using velmora::testing::SimDesk;

TEST(DeskProcessListTest, ListsByPidWithImagePathsWhereQueryable)
{
    SimDesk sim;
    sim.add_process(4120, "WPHARMA.EXE", "C:\\RarAzuvuv\\WPHARMA.EXE");
    sim.add_process(4, "System", std::nullopt);
    sim.add_process(880, "explorer.exe", "C:\\Windows\\explorer.exe");
    ASSERT_TRUE(sim.write());
    const DeskProcessList list(std::make_shared<const DeskSource>());

    EXPECT_EQ(list.processes(), (std::vector<ProcessInfo>{{4, "System", std::nullopt},
                                                          {880, "explorer.exe", "C:\\Windows\\explorer.exe"},
                                                          {4120, "WPHARMA.EXE", "C:\\RarAzuvuv\\WPHARMA.EXE"}}));
    EXPECT_EQ(list.image_path(4120), "C:\\RarAzuvuv\\WPHARMA.EXE");
    EXPECT_EQ(list.image_path(4), std::nullopt) << "not queryable";
    EXPECT_EQ(list.image_path(9999), std::nullopt) << "not running";
}

TEST(DeskProcessListTest, EndedProcessDisappearsAfterRewrite)
{
    SimDesk sim;
    sim.add_process(4120, "WPHARMA.EXE", "C:\\RarAzuvuv\\WPHARMA.EXE");
    ASSERT_TRUE(sim.write());
    const DeskProcessList list(std::make_shared<const DeskSource>());
    ASSERT_EQ(list.processes().size(), 1u);

    sim.set_section("processes", nlohmann::json::array());
    ASSERT_TRUE(sim.write());
    EXPECT_TRUE(list.processes().empty());
    EXPECT_EQ(list.image_path(4120), std::nullopt);
}

} // namespace
} // namespace velmora::platform
