// start_child_process on Windows: CreateProcessW without a window and below normal priority, the child's
// standard input on an anonymous pipe, its standard output on a pipe of its own whose reading end is
// overlapped (so that a line is awaited with a bound), its standard error on NUL, and only those three handles
// inherited (PROC_THREAD_ATTRIBUTE_HANDLE_LIST). The child is created suspended and its priority class set
// again before it runs its first instruction: Wine ignores the class given to CreateProcessW.

#include "platform/child_process.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

constexpr DWORD READ_CHUNK = 4096;

DWORD milliseconds_of(double seconds)
{
    return static_cast<DWORD>(std::min(std::ceil(std::max(seconds, 0.0) * 1000.0), 4.0e9));
}

bool is_bare_name(const std::wstring& program)
{
    return program.find_first_of(L"\\/:") == std::wstring::npos;
}

// The entries of a PATH value that are full paths, quotes taken off, joined with ";": ".", an empty entry, a
// relative or a drive-relative folder ("C:tools") would each reach the current folder.
std::wstring absolute_path_entries(std::wstring_view path)
{
    std::wstring kept;
    while (!path.empty()) {
        const std::size_t end = std::min(path.find(L';'), path.size());
        std::wstring_view entry = path.substr(0, end);
        path.remove_prefix(std::min(end + 1, path.size()));
        while (!entry.empty() && entry.front() == L'"') {
            entry.remove_prefix(1);
        }
        while (!entry.empty() && entry.back() == L'"') {
            entry.remove_suffix(1);
        }
        if (!entry.empty() && std::filesystem::path(entry).is_absolute()) {
            kept.append(kept.empty() ? L"" : L";").append(entry);
        }
    }
    return kept;
}

// A bare name looked up in the folders of PATH that are full paths only (never the current folder), ".exe" added
// when it has no extension; a full path is taken as it is. Nothing for a name found nowhere.
std::wstring resolve_program(const std::wstring& program)
{
    if (!is_bare_name(program)) {
        return program;
    }
    const DWORD path_size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(path_size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), path_size));
    const std::wstring folders = absolute_path_entries(path);
    if (folders.empty()) {
        return {};
    }
    std::wstring found(MAX_PATH, L'\0');
    const DWORD length = SearchPathW(folders.c_str(), program.c_str(), L".exe", MAX_PATH, found.data(), nullptr);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    found.resize(length);
    return found;
}

std::wstring upper(std::wstring_view text)
{
    std::wstring result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); });
    return result;
}

// The parent's environment less the removed variables, with the given variables set or replaced (names compared
// without case, as Windows does), as the double-NUL-terminated block of CreateProcessW.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& overrides,
                               const std::vector<std::string>& removed)
{
    std::vector<std::wstring> entries;
    if (wchar_t* const strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            entries.emplace_back(entry);
        }
        FreeEnvironmentStringsW(strings);
    }
    for (const std::string& name : removed) {
        const std::wstring key = upper(win32::widen(name)) + L"=";
        std::erase_if(entries, [&key](const std::wstring& entry) { return upper(entry.substr(0, key.size())) == key; });
    }
    for (const auto& [name, value] : overrides) {
        const std::wstring wide_name = win32::widen(name);
        const std::wstring key = upper(wide_name) + L"=";
        std::erase_if(entries, [&key](const std::wstring& entry) {
            // Entries such as "=C:=C:\..." start with '=' and never match a name.
            return upper(entry.substr(0, key.size())) == key;
        });
        entries.push_back(wide_name + L"=" + win32::widen(value));
    }
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// The pipe of the child's standard output: the child's end inheritable, the parent's end overlapped.
struct OutputPipe {
    OwnedHandle parent;
    OwnedHandle child;
};

OutputPipe output_pipe()
{
    LARGE_INTEGER counter {};
    QueryPerformanceCounter(&counter);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::wstring name = L"\\\\.\\pipe\\velmora-child-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(GetCurrentThreadId()) + L"-" + std::to_wstring(counter.QuadPart + attempt);
        OwnedHandle parent(CreateNamedPipeW(
            name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
        if (parent.get() == INVALID_HANDLE_VALUE) {
            parent.release();
            continue;
        }
        SECURITY_ATTRIBUTES inheritable {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        OwnedHandle child(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
        if (child.get() == INVALID_HANDLE_VALUE) {
            child.release();
            throw win32::last_error("CreateFileW (pipe)");
        }
        return OutputPipe {std::move(parent), std::move(child)};
    }
    throw win32::last_error("CreateNamedPipeW");
}

class Win32ChildProcess final : public ChildProcess {
public:
    Win32ChildProcess(OwnedHandle process, DWORD pid, OwnedHandle input, OwnedHandle output)
        : process_(std::move(process)), pid_(pid), input_(std::move(input)), output_(std::move(output)),
          read_done_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        overlapped_.hEvent = read_done_.get();
        failed_ = read_done_ == nullptr;
    }

    ~Win32ChildProcess() override
    {
        close_stdin();
        close_stdout();
    }

    Win32ChildProcess(const Win32ChildProcess&) = delete;
    Win32ChildProcess& operator=(const Win32ChildProcess&) = delete;

    long pid() const override { return static_cast<long>(pid_); }

    bool write_bytes(std::string_view bytes) override
    {
        if (!input_) {
            return false;
        }
        while (!bytes.empty()) {
            DWORD written = 0;
            const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20));
            if (!WriteFile(input_.get(), bytes.data(), size, &written, nullptr)) {
                return false;
            }
            bytes.remove_prefix(written);
        }
        return true;
    }

    LineRead read_line(std::size_t max_bytes, double timeout_seconds) override
    {
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds_of(timeout_seconds));
        for (;;) {
            if (failed_) {
                return {ReadOutcome::error, {}};
            }
            const std::size_t feed = buffer_.find('\n');
            if (feed != std::string::npos && feed < max_bytes) {
                return take(ReadOutcome::line, feed + 1);
            }
            if (max_bytes > 0 && buffer_.size() >= max_bytes) {
                return take(ReadOutcome::limit, max_bytes);
            }
            if (ended_) {
                return take(ReadOutcome::end, buffer_.size());
            }
            if (!pending_ && !start_read()) {
                continue;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
            if (WaitForSingleObject(read_done_.get(), wait) != WAIT_OBJECT_0) {
                return {ReadOutcome::timeout, {}};
            }
            finish_read();
        }
    }

    void close_stdin() override { input_.reset(); }

    void close_stdout() override
    {
        if (!output_) {
            return;
        }
        if (pending_) {
            CancelIoEx(output_.get(), &overlapped_);
            DWORD got = 0;
            GetOverlappedResult(output_.get(), &overlapped_, &got, TRUE);
            pending_ = false;
        }
        output_.reset();
        ended_ = true;
    }

    std::optional<ExitStatus> wait_for_exit(double timeout_seconds) override
    {
        if (WaitForSingleObject(process_.get(), milliseconds_of(timeout_seconds)) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_.get(), &code);
        return ExitStatus {static_cast<int>(code), false};
    }

    bool running() override { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

    void kill() override
    {
        if (running()) {
            TerminateProcess(process_.get(), 1);
        }
    }

private:
    LineRead take(ReadOutcome outcome, std::size_t count)
    {
        LineRead read {outcome, buffer_.substr(0, count)};
        buffer_.erase(0, count);
        return read;
    }

    // Starts one overlapped read; false when the output turned out ended or failed at once.
    bool start_read()
    {
        if (!output_) {
            ended_ = true;
            return false;
        }
        ResetEvent(read_done_.get());
        if (ReadFile(output_.get(), chunk_.data(), READ_CHUNK, nullptr, &overlapped_)
            || GetLastError() == ERROR_IO_PENDING) {
            pending_ = true;
            return true;
        }
        note_read_error(GetLastError());
        return false;
    }

    void finish_read()
    {
        pending_ = false;
        DWORD got = 0;
        if (GetOverlappedResult(output_.get(), &overlapped_, &got, FALSE)) {
            buffer_.append(chunk_.data(), got);
        } else {
            note_read_error(GetLastError());
        }
    }

    void note_read_error(DWORD code)
    {
        if (code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_HANDLE_EOF) {
            ended_ = true;
        } else {
            failed_ = true;
        }
    }

    const OwnedHandle process_;
    const DWORD pid_;
    OwnedHandle input_;
    OwnedHandle output_;
    const OwnedHandle read_done_;
    OVERLAPPED overlapped_ {};
    std::array<char, READ_CHUNK> chunk_ {};
    std::string buffer_;
    bool pending_ = false;
    bool ended_ = false;
    bool failed_ = false;
};

struct AttributeList {
    std::vector<unsigned char> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;

    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    explicit AttributeList(std::array<HANDLE, 3>& inherited)
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            throw win32::last_error("InitializeProcThreadAttributeList");
        }
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                       sizeof(HANDLE) * inherited.size(), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list);
            throw win32::last_error("UpdateProcThreadAttribute");
        }
    }
    ~AttributeList() { DeleteProcThreadAttributeList(list); }
};

ChildStart start(const ChildProcessOptions& options)
{
    const std::wstring named = win32::widen(options.program);
    // ".\\X.EXE", "tools\\X.EXE", "Z:X.EXE" or "\\X.EXE" would be taken from the current folder or drive.
    if (!is_bare_name(named) && !std::filesystem::path(named).is_absolute()) {
        return {nullptr,
                options.program
                    + ": refused, neither a bare name (looked up in PATH) nor a full path: it would be taken from the "
                      "current folder"};
    }
    const std::wstring program = resolve_program(named);
    if (program.empty()) {
        return {nullptr, options.program + ": program not found in PATH"};
    }
    SECURITY_ATTRIBUTES inheritable {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input_read = nullptr;
    HANDLE input_write = nullptr;
    if (!CreatePipe(&input_read, &input_write, &inheritable, 0)) {
        throw win32::last_error("CreatePipe");
    }
    const OwnedHandle child_input(input_read);
    OwnedHandle parent_input(input_write);
    SetHandleInformation(parent_input.get(), HANDLE_FLAG_INHERIT, 0);
    OutputPipe output = output_pipe();
    const OwnedHandle null_device(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                              OPEN_EXISTING, 0, nullptr));
    if (null_device.get() == INVALID_HANDLE_VALUE) {
        throw win32::last_error("CreateFileW (NUL)");
    }

    std::array<HANDLE, 3> inherited {child_input.get(), output.child.get(), null_device.get()};
    const AttributeList attributes(inherited);
    STARTUPINFOEXW startup {};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = child_input.get();
    startup.StartupInfo.hStdOutput = output.child.get();
    startup.StartupInfo.hStdError = options.merge_standard_error ? output.child.get() : null_device.get();
    startup.lpAttributeList = attributes.list;

    std::vector<std::string> arguments {win32::narrow(program)};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::wstring line = win32::command_line(arguments);
    std::wstring environment = environment_block(options.environment, options.removed_environment);
    const std::wstring folder = win32::widen(options.working_directory);
    const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED
        | (options.lowered_priority ? BELOW_NORMAL_PRIORITY_CLASS : 0);
    PROCESS_INFORMATION information {};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, environment.data(),
                        folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &information)) {
        return {nullptr, options.program + ": " + win32::last_error("CreateProcessW").what()};
    }
    if (options.lowered_priority) {
        SetPriorityClass(information.hProcess, BELOW_NORMAL_PRIORITY_CLASS);
    }
    ResumeThread(information.hThread);
    CloseHandle(information.hThread);
    return {std::make_unique<Win32ChildProcess>(OwnedHandle(information.hProcess), information.dwProcessId,
                                                std::move(parent_input), std::move(output.parent)),
            {}};
}

} // namespace

ChildStart start_child_process(const ChildProcessOptions& options)
{
    try {
        return start(options);
    } catch (const std::exception& error) {
        return {nullptr, options.program + ": " + error.what()};
    }
}

} // namespace velmora::platform
