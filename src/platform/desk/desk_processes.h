#pragma once

// The process list of the simulated desk, read afresh at each call.

#include <memory>

#include "platform/desk/desk.h"
#include "platform/processes.h"

namespace velmora::platform {

// The processes of the simulated desk, read afresh at each call.
class DeskProcessList final : public ProcessList {
public:
    explicit DeskProcessList(std::shared_ptr<const DeskSource> source);

    std::vector<ProcessInfo> processes() const override;
    std::optional<std::string> image_path(ProcessId pid) const override;

private:
    std::shared_ptr<const DeskSource> source_;
};

} // namespace velmora::platform
