// run_command on Windows. The program is started by its full path, passed as CreateProcessW's application name: a
// bare name is refused, since Windows would look for it in this program's folder and in the current folder before
// its own. It is created suspended, without a window, inheriting only the writing ends of its two output pipes,
// put in a job object that kills every process of the job when its last handle closes, and only then resumed, so
// that whatever it starts belongs to the job too. Both outputs are read to their end by two threads of this call
// ("command-stdout", "command-stderr"), each keeping its first COMMAND_OUTPUT_MAX_BYTES bytes.
// The time-out bounds the program and its outputs: when the program has not ended by then, or something it
// started still holds an output open, the whole job is killed, which closes the outputs, and the call throws
// CommandTimedOut once the readers are joined.

#include "platform/command_runner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/threads.h"
#include "platform/win32/command_line.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace velmora::platform {
namespace {

struct HandleClose {
    void operator()(HANDLE handle) const
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using OwnedHandle = std::unique_ptr<void, HandleClose>;

struct Pipe {
    OwnedHandle read;
    OwnedHandle write;
};

std::string failure(const std::string& program, std::string_view call)
{
    return program + ": " + win32::last_error(call).what();
}

Pipe inheritable_pipe(const std::string& program)
{
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &attributes, 0)) {
        throw CommandNotStarted(failure(program, "CreatePipe"));
    }
    // Only the child's end is inherited.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    return Pipe{OwnedHandle(read), OwnedHandle(write)};
}

// A job whose processes are all killed when its last handle closes (this call's, whichever way it ends).
OwnedHandle kill_on_close_job(const std::string& program)
{
    OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) {
        throw CommandNotStarted(failure(program, "CreateJobObjectW"));
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        throw CommandNotStarted(failure(program, "SetInformationJobObject"));
    }
    return job;
}

// The handles a child inherits, and no other (PROC_THREAD_ATTRIBUTE_HANDLE_LIST): a command started at the same
// time on another thread never holds this one's outputs open.
class InheritedHandles {
public:
    InheritedHandles(std::array<HANDLE, 2> handles, const std::string& program) : handles_(handles)
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
            throw CommandNotStarted(failure(program, "InitializeProcThreadAttributeList"));
        }
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       sizeof(HANDLE) * handles_.size(), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list_);
            throw CommandNotStarted(failure(program, "UpdateProcThreadAttribute"));
        }
    }
    ~InheritedHandles() { DeleteProcThreadAttributeList(list_); }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    std::array<HANDLE, 2> handles_;
    std::vector<unsigned char> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Reads the pipe to its end, keeping its first COMMAND_OUTPUT_MAX_BYTES bytes, then signals `done`.
void read_all(HANDLE pipe, std::string& text, HANDLE done)
{
    // Signalled however the read ends, so that the wait for the readers never outlasts them.
    const std::unique_ptr<void, decltype(&SetEvent)> signal_done(done, &SetEvent);
    std::array<char, 4096> buffer {};
    DWORD got = 0;
    while (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        text.append(buffer.data(), std::min(std::size_t {got}, COMMAND_OUTPUT_MAX_BYTES - text.size()));
    }
}

OwnedHandle unsignalled_event(const std::string& program)
{
    OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        throw CommandNotStarted(failure(program, "CreateEventW"));
    }
    return event;
}

DWORD milliseconds_of(double seconds)
{
    return static_cast<DWORD>(std::min(std::ceil(std::clamp(seconds, 0.0, 86'400.0) * 1000.0), 4.0e9));
}

} // namespace

CommandResult run_command(const std::vector<std::string>& arguments, double timeout_seconds)
{
    if (arguments.empty() || arguments.front().empty()) {
        throw CommandNotStarted("no program to run");
    }
    const std::string& program = arguments.front();
    const std::wstring application = win32::widen(program);
    if (!std::filesystem::path(application).is_absolute()) {
        throw CommandNotStarted(program
                                + ": not a full path (a bare name could start a copy planted in this "
                                  "program's folder or the current folder)");
    }
    Pipe out = inheritable_pipe(program);
    Pipe err = inheritable_pipe(program);
    const OwnedHandle job = kill_on_close_job(program);
    const InheritedHandles inherited({out.write.get(), err.write.get()}, program);
    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = out.write.get();
    startup.StartupInfo.hStdError = err.write.get();
    startup.lpAttributeList = inherited.list();
    std::wstring line = win32::command_line(arguments);
    PROCESS_INFORMATION information{};
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &information)) {
        throw CommandNotStarted(failure(program, "CreateProcessW"));
    }
    const OwnedHandle process(information.hProcess);
    const OwnedHandle thread(information.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        const std::string why = failure(program, "AssignProcessToJobObject");
        TerminateProcess(process.get(), 1);
        throw CommandNotStarted(why);
    }
    // The child holds the write ends now: the reads end when every process of the job has closed them.
    out.write.reset();
    err.write.reset();

    CommandResult result;
    const OwnedHandle out_done = unsignalled_event(program);
    const OwnedHandle err_done = unsignalled_event(program);
    bool timed_out = false;
    {
        const std::jthread out_reader = core::start_thread(
            "command-stdout", [&](std::stop_token) { read_all(out.read.get(), result.stdout_text, out_done.get()); });
        const std::jthread err_reader = core::start_thread(
            "command-stderr", [&](std::stop_token) { read_all(err.read.get(), result.stderr_text, err_done.get()); });
        if (!out_reader.joinable() || !err_reader.joinable()) {
            // The child never ran: killing the job closes the pipes' last writing ends, so a reader started ends.
            TerminateJobObject(job.get(), 1);
            throw CommandNotStarted(program + ": its output readers could not be started");
        }
        ResumeThread(thread.get());
        const std::array<HANDLE, 3> awaited {process.get(), out_done.get(), err_done.get()};
        const DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(awaited.size()), awaited.data(), TRUE,
                                                    milliseconds_of(timeout_seconds));
        if (waited >= WAIT_OBJECT_0 + awaited.size()) {
            // The program, or what it started, outlived the time-out: every process of the job is killed, which
            // closes the last writing ends of both pipes; the readers are joined on the way out.
            TerminateJobObject(job.get(), 1);
            timed_out = true;
        }
    }
    if (timed_out) {
        throw CommandTimedOut(program + ": killed with what it started after " + std::to_string(timeout_seconds)
                              + " s");
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    result.returncode = static_cast<int>(code);
    return result;
}

CommandRunner system_command_runner()
{
    return &run_command;
}

} // namespace velmora::platform
