#include "platform/win32/dpapi_protection.h"

#include <memory>

#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

#include <windows.h>
#include <dpapi.h>

namespace velmora::platform::win32 {
namespace {

struct LocalMemoryFree {
    void operator()(void* memory) const { LocalFree(memory); }
};
using LocalBytes = std::unique_ptr<BYTE, LocalMemoryFree>;

DATA_BLOB blob_of(std::string_view bytes)
{
    // The input blob is only read: DPAPI's structure is not const-qualified.
    return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::string bytes_of(const DATA_BLOB& blob)
{
    return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
}

} // namespace

std::string DpapiProtection::protect(std::string_view data, std::string_view description) const
{
    DATA_BLOB input = blob_of(data);
    DATA_BLOB output{};
    const std::wstring wide_description = widen(description);
    if (!CryptProtectData(&input, wide_description.c_str(), nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &output)) {
        throw last_error("CryptProtectData");
    }
    const LocalBytes owned(output.pbData);
    return bytes_of(output);
}

std::string DpapiProtection::unprotect(std::string_view blob) const
{
    DATA_BLOB input = blob_of(blob);
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output)) {
        throw last_error("CryptUnprotectData");
    }
    const LocalBytes owned(output.pbData);
    return bytes_of(output);
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::filesystem::path default_machine_key_folder()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"ProgramData", buffer, MAX_PATH);
    const std::filesystem::path root =
        length > 0 && length < MAX_PATH ? std::filesystem::path(buffer) : std::filesystem::path(L"C:\\ProgramData");
    return root / L"Velmora";
}

std::shared_ptr<const MachineProtection> bind_machine_protection(const std::filesystem::path& /*key_folder*/)
{
    return std::make_shared<const win32::DpapiProtection>();
}

} // namespace velmora::platform
