#include "platform/win32/win32_spooler.h"
#include "platform/win_error.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <windows.h>

namespace velmora::platform::win32 {
namespace win32_spooler_test {

TEST(Win32Spooler, AMissingPrinterFailsWithTheCodeTheTicketPrintingSortsAsMissing)
{
    Win32Spooler spooler;
    for (const char* name : {"Velmora absent printer", "\\\\no-such-server\\ticket"}) {
        try {
            spooler.open_printer(name);
            ADD_FAILURE() << name << " opened";
        } catch (const WinError& error) {
            EXPECT_TRUE(error.code() == ERROR_INVALID_PRINTER_NAME || error.code() == ERROR_BAD_NETPATH
                        || error.code() == RPC_S_SERVER_UNAVAILABLE)
                << name << ": " << error.what();
        }
    }
}

TEST(Win32Spooler, TheDefaultPrinterIsOneOfTheListedOnesAndEachListedOneOpensWithItsQueue)
{
    Win32Spooler spooler;
    const auto names = spooler.enum_printers();
    if (names.empty()) {
        GTEST_SKIP() << "the spooler lists no printer here (Wine without CUPS): nothing to open or to compare the "
                        "default printer with";
    }
    const auto chosen = spooler.default_printer();
    if (chosen) {
        EXPECT_NE(std::find(names.begin(), names.end(), *chosen), names.end()) << *chosen;
    }
    for (const auto& name : names) {
        const auto handle = spooler.open_printer(name);
        const PrinterInfo2 info = handle->info2();
        EXPECT_EQ(handle->enum_jobs(0, 0xFFFF).size(), info.jobs) << name;
    }
}

} // namespace win32_spooler_test
} // namespace velmora::platform::win32
