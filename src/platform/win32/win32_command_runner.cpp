// run_command on Windows: CreateProcessW without a window, both outputs on pipes read to their end by two
// threads of this call, the end awaited at most the time-out, then TerminateProcess. A program that leaves a
// descendant holding its output open keeps the call until that descendant ends too.

#include "platform/command_runner.h"

#include <cmath>
#include <memory>
#include <thread>

#include "platform/win32/command_line.h"

#include <windows.h>

namespace velmora::platform {
namespace {

struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleClose>;

struct Pipe {
    OwnedHandle read;
    OwnedHandle write;
};

Pipe inheritable_pipe()
{
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &attributes, 0)) {
        throw CommandNotStarted("CreatePipe failed");
    }
    // Only the child's end is inherited.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    return Pipe{OwnedHandle(read), OwnedHandle(write)};
}

void read_all(HANDLE pipe, std::string& text)
{
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
}

} // namespace

CommandResult run_command(const std::vector<std::string>& arguments, double timeout_seconds)
{
    if (arguments.empty()) {
        throw CommandNotStarted("no program to run");
    }
    Pipe out = inheritable_pipe();
    Pipe err = inheritable_pipe();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.write.get();
    startup.hStdError = err.write.get();
    std::wstring line = win32::command_line(arguments);
    PROCESS_INFORMATION information{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &information)) {
        throw CommandNotStarted(arguments.front() + ": CreateProcessW failed with " + std::to_string(GetLastError()));
    }
    const OwnedHandle process(information.hProcess);
    CloseHandle(information.hThread);
    // The child holds the write ends now: the reads end when it (and whatever inherited them) does.
    out.write.reset();
    err.write.reset();

    CommandResult result;
    {
        const std::jthread out_reader([&] { read_all(out.read.get(), result.stdout_text); });
        const std::jthread err_reader([&] { read_all(err.read.get(), result.stderr_text); });
        const double milliseconds = std::ceil(std::max(timeout_seconds, 0.0) * 1000.0);
        if (WaitForSingleObject(process.get(), static_cast<DWORD>(std::min(milliseconds, 4.0e9))) != WAIT_OBJECT_0) {
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), INFINITE);
            // The readers see the pipes end with the killed program, and are joined on the way out.
            throw CommandTimedOut(arguments.front() + ": killed after " + std::to_string(timeout_seconds) + " s");
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    result.returncode = static_cast<int>(code);
    return result;
}

} // namespace velmora::platform
