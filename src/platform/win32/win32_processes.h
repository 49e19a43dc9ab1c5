#pragma once

// The running processes through a Toolhelp32 snapshot, and a process's image path through OpenProcess with
// PROCESS_QUERY_LIMITED_INFORMATION and QueryFullProcessImageNameW (nothing when the process refuses it).

#include "platform/processes.h"

namespace velmora::platform::win32 {

class Win32ProcessList final : public ProcessList {
public:
    std::vector<ProcessInfo> processes() const override;
    std::optional<std::string> image_path(ProcessId pid) const override;
};

} // namespace velmora::platform::win32
