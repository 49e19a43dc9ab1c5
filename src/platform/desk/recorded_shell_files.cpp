#include "platform/desk/recorded_shell_files.h"

#include "platform/desk/recorded_commands.h"

namespace velmora::platform {

RecordedShellFiles::RecordedShellFiles(std::shared_ptr<const DeskSource> desk) : desk_(std::move(desk)) {}

void RecordedShellFiles::open_default(const std::string& path)
{
    run({"shell", "open", path});
}

void RecordedShellFiles::print(const std::string& path)
{
    run({"shell", "print", path});
}

void RecordedShellFiles::start_detached(const std::vector<std::string>& arguments)
{
    run(arguments);
}

void RecordedShellFiles::run(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        throw ShellError("no program to start");
    }
    CommandResult result;
    try {
        result = run_recorded_command(*desk_->current(), arguments, 0.0);
    } catch (const std::exception& error) {
        throw ShellError(error.what());
    }
    if (result.returncode != 0) {
        const std::string said = result.stderr_text.empty() ? std::string() : ": " + result.stderr_text;
        throw ShellError("error " + std::to_string(result.returncode) + said);
    }
}

std::shared_ptr<ShellFiles> make_shell_files()
{
    return std::make_shared<RecordedShellFiles>(std::make_shared<DeskSource>());
}

} // namespace velmora::platform
