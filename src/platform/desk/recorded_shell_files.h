#pragma once

// The shell on the simulated desk: every call recorded through the recorded commands, answered from the desk's
// "commands" outcomes (see platform/shell_files.h).

#include <memory>
#include <string>
#include <vector>

#include "platform/desk/desk.h"
#include "platform/shell_files.h"

namespace velmora::platform {

// The stand-in over the simulated desk, read afresh at each call.
class RecordedShellFiles final : public ShellFiles {
public:
    explicit RecordedShellFiles(std::shared_ptr<const DeskSource> desk);

    void open_default(const std::string& path) override;
    void print(const std::string& path) override;
    void start_detached(const std::vector<std::string>& arguments) override;

private:
    void run(const std::vector<std::string>& arguments);

    std::shared_ptr<const DeskSource> desk_;
};

} // namespace velmora::platform
