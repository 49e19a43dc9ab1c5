#include "sim/counter_desk.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/files.h"
#include "platform/desk/desk_processes.h"
#include "platform/desk/desk_scanner.h"
#include "platform/desk/desk_windows.h"
#include "platform/processes.h"
#include "platform/windows.h"

namespace counter_desk_test {

TEST(CounterDeskScanDialog, OpensInFrontOwnedByRarAzuvuvAndClosesAgain)
{
    QTemporaryDir folder;
    velmora::sim::CounterDesk desk(std::filesystem::path(folder.path().toStdString()) / "session",
                                   nlohmann::json{{"pharmacy_id", "PH-1"}}, std::nullopt);
    const auto source = std::make_shared<const velmora::platform::DeskSource>(
        [file = desk.desk_file()] { return std::optional<std::filesystem::path>(file); });
    const velmora::platform::DeskWindowSystem windows(source);
    const velmora::platform::DeskProcessList processes(source);

    desk.open_delivery_control();
    const std::size_t before = windows.top_level_windows().size();
    desk.open_scan_dialog();
    desk.open_scan_dialog();
    const auto shown = windows.top_level_windows();
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown[0].title, velmora::sim::SCAN_DIALOG_TITLE);
    EXPECT_EQ(shown[0].class_name, "#32770");
    EXPECT_EQ(processes.processes().at(0).pid, shown[0].pid);
    EXPECT_EQ(processes.processes().at(0).name, "WPHARMA.EXE");

    desk.close_scan_dialog();
    EXPECT_EQ(windows.top_level_windows().size(), before);
    const auto file = desk.write_scanned_prescription("wph0001.pdf", "%PDF-1.4");
    EXPECT_EQ(file.parent_path(), desk.local_app_data_dir() / "Temp");
    EXPECT_EQ(velmora::core::read_file_bytes(file), "%PDF-1.4");
}

// Each code read is a new burst of the desk's scanner, after the ones before it, ended by the scanner's Enter.
TEST(CounterDeskBarcode, EachCodeReadIsANewBurstOfTheScanner)
{
    QTemporaryDir folder;
    velmora::sim::CounterDesk desk(std::filesystem::path(folder.path().toStdString()) / "session",
                                   nlohmann::json {{"pharmacy_id", "PH-1"}}, std::nullopt);
    const velmora::platform::DeskSource source(
        [file = desk.desk_file()] { return std::optional<std::filesystem::path>(file); });

    desk.scan_barcode("2900000000018");
    desk.scan_barcode("3400930000001");
    const auto bursts = velmora::platform::scanner_bursts(*source.current());
    ASSERT_EQ(bursts.size(), 2U);
    EXPECT_LT(bursts[0].id, bursts[1].id);
    EXPECT_EQ(bursts[0].text, "2900000000018\n");
    EXPECT_EQ(bursts[1].text, "3400930000001\n");
    EXPECT_EQ(bursts[0].device, velmora::sim::BARCODE_SCANNER_PATH);
}

} // namespace counter_desk_test
