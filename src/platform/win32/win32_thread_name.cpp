// Thread names on Windows, for the platform layer's own threads and for core's (`core::name_thread_for_system`,
// `core::system_thread_name`: the Windows build gives core this file in place of core's posix_thread_name.cpp).

#include "platform/win32/win32_thread_name.h"

#include "core/threads.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace velmora::platform::win32 {

namespace {

using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// The kernel32 function `name`, or null on a system that lacks it.
template <class Function>
Function kernel32_function(const char* name)
{
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (kernel32 == nullptr) {
        return nullptr;
    }
    // A function pointer taken from the module's exports: its type is the documented signature.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

} // namespace

void name_this_thread(std::wstring_view name)
{
    static const auto set_description = kernel32_function<SetDescription>("SetThreadDescription");
    if (set_description != nullptr) {
        const std::wstring text(name);
        static_cast<void>(set_description(GetCurrentThread(), text.c_str()));
    }
}

std::wstring this_thread_name()
{
    static const auto get_description = kernel32_function<GetDescription>("GetThreadDescription");
    if (get_description == nullptr) {
        return {};
    }
    PWSTR description = nullptr;
    if (FAILED(get_description(GetCurrentThread(), &description)) || description == nullptr) {
        return {};
    }
    std::wstring name(description);
    LocalFree(description);
    return name;
}

} // namespace velmora::platform::win32

namespace velmora::core {

void name_thread_for_system(std::string_view name)
{
    platform::win32::name_this_thread(platform::win32::widen(name));
}

std::string system_thread_name()
{
    return platform::win32::narrow(platform::win32::this_thread_name());
}

} // namespace velmora::core
