#pragma once

// The Windows print spooler (winspool): the printer list and default printer, printer handles with their
// level-2 information and job queue, and RAW jobs. A failing call throws WinError with the code the spooler
// left, which the ticket printing code sorts into its failure classes (missing printer, refused access, ...).

#include "platform/spooler.h"

namespace velmora::platform::win32 {

class Win32Spooler final : public Spooler {
public:
    std::vector<std::string> enum_printers() override;
    std::optional<std::string> default_printer() override;
    std::unique_ptr<PrinterHandle> open_printer(const std::string& name) override;
};

} // namespace velmora::platform::win32
