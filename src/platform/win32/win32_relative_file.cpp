// Openings and renames relative to an open folder (win32_relative_file.h).

#include "platform/win32/win32_relative_file.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora::platform::win32 {

Relative open_in(HANDLE folder, const std::wstring& name, const Opening& opening)
{
    UNICODE_STRING object_name {};
    object_name.Buffer = const_cast<PWSTR>(name.c_str());
    object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object_name.MaximumLength = object_name.Length;
    OBJECT_ATTRIBUTES attributes {};
    InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, folder, opening.security);
    IO_STATUS_BLOCK status_block {};
    HANDLE opened = nullptr;
    const NTSTATUS status
        = NtCreateFile(&opened, opening.access | SYNCHRONIZE, &attributes, &status_block, nullptr,
                       FILE_ATTRIBUTE_NORMAL, opening.share, opening.disposition,
                       opening.options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    return {.handle = OwnedHandle(NT_SUCCESS(status) ? opened : nullptr), .status = status};
}

NTSTATUS rename_into(HANDLE entry, HANDLE folder, const std::wstring& name, bool replace)
{
    // Asked of the system directly: Wine's SetFileInformationByHandle turns the new name into a path of the current
    // folder before the root is looked at.
    const std::size_t name_bytes = name.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFORMATION) + name_bytes);
    auto* const information = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    information->ReplaceIfExists = replace ? TRUE : FALSE;
    information->RootDirectory = folder;
    information->FileNameLength = static_cast<ULONG>(name_bytes);
    std::copy(name.begin(), name.end(), information->FileName);
    IO_STATUS_BLOCK status_block {};
    return NtSetInformationFile(entry, &status_block, information, static_cast<ULONG>(buffer.size()),
                                FileRenameInformation);
}

} // namespace velmora::platform::win32
