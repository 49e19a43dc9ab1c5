#pragma once

// The window system of the simulated desk, read afresh at each call.

#include <memory>

#include "platform/desk/desk.h"
#include "platform/windows.h"

namespace velmora::platform {

// The windows of the simulated desk, read afresh at each call.
class DeskWindowSystem final : public WindowSystem {
public:
    explicit DeskWindowSystem(std::shared_ptr<const DeskSource> source);

    std::vector<TopLevelWindow> top_level_windows() const override;
    std::vector<ChildWindow> descendants(WindowHandle handle) const override;
    WindowText text(WindowHandle handle, std::chrono::milliseconds timeout) const override;
    bool exists(WindowHandle handle) const override;
    std::optional<std::chrono::duration<double>> ping(WindowHandle handle,
                                                      std::chrono::milliseconds timeout) const override;

private:
    std::shared_ptr<const DeskSource> source_;
};

} // namespace velmora::platform
