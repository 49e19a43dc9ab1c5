#pragma once

// The running processes (the system's process list, OpenProcess with PROCESS_QUERY_LIMITED_INFORMATION and
// QueryFullProcessImageNameW), and its stand-in backed by the simulated desk.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace velmora::platform {

struct ProcessInfo {
    ProcessId pid = 0;
    // Image file name with its extension, case as the system gives it ("WPHARMA.EXE").
    std::string name{};
    // Full path of the executable; nothing when the process cannot be queried (access refused).
    std::optional<std::string> image_path{};

    bool operator==(const ProcessInfo&) const = default;
};

// Every call is safe from any thread and never throws.
class ProcessList {
public:
    virtual ~ProcessList() = default;

    // The running processes in ascending order of process id.
    virtual std::vector<ProcessInfo> processes() const = 0;

    // The full image path of a process; nothing when it cannot be queried or does not run.
    virtual std::optional<std::string> image_path(ProcessId pid) const = 0;
};

// The process list of this machine: the system's on Windows, the simulated desk's here.
std::shared_ptr<const ProcessList> make_process_list();

} // namespace velmora::platform
