// The printer inventory (label printers first, at most 8, kept on failure, refreshed at start then hourly) and
// the printing status text the settings poll sends.

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "counter/process/app_log.h"
#include "counter/station/printer_inventory.h"
#include "counter/station/station_payloads.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace printer_inventory_test {

using Names = std::vector<std::string>;
using velmora::testing::LogCapture;

// A simple rule in place of real printer detection: "L1" and "Label TD" count as label printers,
// "PDF" and "Brother TD-2130" do not.
bool label_named(std::string_view name)
{
    return name.starts_with("L");
}

TEST(PrintingPayloadTest, CarriesThePrinterOnlyWhenPrintingIsOnAndTheInventoryOnlyWhenThereIsOne)
{
    // The printer name is passed but left out, because printing is off. The payload is compared as
    // exact text, so the key order, the space after each colon and comma and the unescaped accents
    // are part of what is checked.
    EXPECT_EQ(printing_payload(false, "EPSON TM", {}), R"({"mode": "none"})");
    EXPECT_EQ(printing_payload(true, "EPSON TM", {}), R"({"mode": "local", "printer": "EPSON TM"})");
    EXPECT_EQ(printing_payload(false, "EPSON TM", {"Brother TD-2130", "Imprimante réseau"}),
              R"({"mode": "none", "local_printers": ["Brother TD-2130", "Imprimante réseau"]})");
    EXPECT_EQ(printing_payload(true, "Reçu", {"A"}), R"({"mode": "local", "printer": "Reçu", "local_printers": ["A"]})");
}

class PrinterInventoryTest : public ::testing::Test {
protected:
    // The list callback reads installed and fail through this at each refresh, so a test can
    // change the spooler's answer after the inventory is built. The fixture must outlive the
    // inventory.
    PrinterInventory make()
    {
        return PrinterInventory(clock, {.list_printers = [this] {
                                            if (fail) {
                                                throw std::runtime_error("spooler down");
                                            }
                                            return installed;
                                        },
                                        .is_label_printer = label_named});
    }

    core::ManualClock clock;
    Names installed;
    bool fail = false;
};

TEST_F(PrinterInventoryTest, PutsLabelPrintersFirstInSpoolerOrderAndKeepsEight)
{
    PrinterInventory inventory = make();
    // Building the inventory does not query the spooler. The list is empty until the first
    // refresh.
    EXPECT_TRUE(inventory.local_printer_names().empty());

    installed = {"A", "L1", "B"};
    inventory.refresh();
    EXPECT_EQ(inventory.local_printer_names(), (Names{"L1", "A", "B"}));

    // The two label printers stand tenth and twelfth among twelve. They are moved to the front
    // first and the list is cut to eight afterwards, leaving six others, P1 to P6. Cutting first
    // would have lost both.
    installed = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9", "L1", "P10", "L2"};
    inventory.refresh();
    EXPECT_EQ(inventory.local_printer_names(), (Names{"L1", "L2", "P1", "P2", "P3", "P4", "P5", "P6"}));

    // The label test is optional: without it the names keep the spooler's order, so A stays ahead
    // of L1.
    PrinterInventory without_label_test(clock, {.list_printers = [] { return Names{"A", "L1"}; }});
    without_label_test.refresh();
    EXPECT_EQ(without_label_test.local_printer_names(), (Names{"A", "L1"}));
}

TEST_F(PrinterInventoryTest, AFailingSpoolerKeepsThePreviousInventoryWithOneDebugLine)
{
    PrinterInventory inventory = make();
    installed = {"A", "B"};
    inventory.refresh();
    fail = true;
    // The capture starts after the successful refresh, so the one debug line can only come from
    // the failing one.
    LogCapture log(APP_LOGGER_NAME);
    inventory.refresh();
    EXPECT_EQ(inventory.local_printer_names(), (Names{"A", "B"}));
    EXPECT_EQ(log.messages(spdlog::level::debug),
              (std::vector<std::string>{"[PRINT] Inventaire imprimantes impossible : spooler down"}));
}

TEST_F(PrinterInventoryTest, RefreshesAtOnceThenOncePerHour)
{
    PrinterInventory inventory = make();
    installed = {"A"};
    // Zero means a refresh is due now, so the first tick() works without waiting an hour.
    EXPECT_EQ(inventory.seconds_to_next_refresh(), 0.0);
    EXPECT_TRUE(inventory.tick());
    EXPECT_EQ(inventory.local_printer_names(), (Names{"A"}));
    EXPECT_EQ(inventory.seconds_to_next_refresh(), 3600.0) << "the loop sleeps until then";

    installed = {"A", "B"};
    // One second before the hour, tick() returns false and the newly installed printer stays
    // unseen. At exactly 3600 seconds the refresh is due, so the limit itself counts.
    clock.advance(3599.0);
    EXPECT_FALSE(inventory.tick());
    EXPECT_EQ(inventory.local_printer_names(), (Names{"A"}));
    EXPECT_EQ(inventory.seconds_to_next_refresh(), 1.0);
    clock.advance(1.0);
    EXPECT_EQ(inventory.seconds_to_next_refresh(), 0.0);
    EXPECT_TRUE(inventory.tick());
    EXPECT_EQ(inventory.local_printer_names(), (Names{"A", "B"}));
}

TEST_F(PrinterInventoryTest, ThePollsPrintingStatusReadsTheRunningPrinterValuesAndTheInventory)
{
    StationStart start;
    start.printer.printer_name = "EPSON TM-T20";
    start.printer.ticket_printing_enabled = false;
    // The state takes its values from start when it is built. Changing start later has no effect
    // until set_printer() is called.
    StationState state(start, make_endpoints("http://main.test", "http://hds.test"));
    PrinterInventory inventory = make();
    installed = {"PDF", "Label TD"};
    inventory.refresh();

    // "Label TD" starts with L, so it comes ahead of "PDF" although the spooler listed it second.
    EXPECT_EQ(printing_payload_of(state, inventory), R"({"mode": "none", "local_printers": ["Label TD", "PDF"]})");
    start.printer.ticket_printing_enabled = true;
    // No second refresh is made. The new mode and name come from the state at the time of the
    // call, beside the inventory already held.
    state.set_printer(start.printer);
    EXPECT_EQ(printing_payload_of(state, inventory),
              R"({"mode": "local", "printer": "EPSON TM-T20", "local_printers": ["Label TD", "PDF"]})");
}

} // namespace printer_inventory_test
} // namespace velmora::counter
