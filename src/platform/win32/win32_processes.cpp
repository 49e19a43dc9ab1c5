#include "platform/win32/win32_processes.h"

#include <memory>

#include "platform/win32/wide_text.h"

#include <windows.h>
#include <tlhelp32.h>

namespace velmora::platform::win32 {
namespace {

struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using OwnedHandle = std::unique_ptr<void, HandleClose>;

} // namespace

std::vector<ProcessInfo> Win32ProcessList::processes() const
{
    std::vector<ProcessInfo> list;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return list;
    }
    const OwnedHandle owned(snapshot);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        list.push_back(ProcessInfo{entry.th32ProcessID, narrow(entry.szExeFile), image_path(entry.th32ProcessID)});
    }
    return list;
}

std::optional<std::string> Win32ProcessList::image_path(ProcessId pid) const
{
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) {
        return std::nullopt;
    }
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) {
        return std::nullopt;
    }
    path.resize(size);
    return narrow(path);
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::shared_ptr<const ProcessList> make_process_list()
{
    return std::make_shared<const win32::Win32ProcessList>();
}

} // namespace velmora::platform
