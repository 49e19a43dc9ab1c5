// The current account's own folder under a shared temporary folder (win32_private_temp.h).

#include "platform/win32/win32_private_temp.h"

#include <array>
#include <memory>
#include <string>

#include "core/utf8_path.h"
#include "platform/private_temp.h"
#include "platform/win32/win32_security.h"
#include "platform/win_error.h"

#include <windows.h>

#include <bcrypt.h>

namespace velmora::platform {
namespace win32 {
namespace {

struct EntryClose {
    void operator()(HANDLE handle) const
    {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using HeldEntry = std::unique_ptr<void, EntryClose>;

struct SearchClose {
    void operator()(HANDLE search) const
    {
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
        }
    }
};
using FolderSearch = std::unique_ptr<void, SearchClose>;

constexpr std::size_t RANDOM_DIGITS = 16;

// The entry itself, never what a link or junction points to, held without delete sharing: while it is held,
// nobody renames it or puts something else in its place. Reading (listing) access makes the system keep that
// sharing: an opening for attributes and the descriptor alone would not.
HeldEntry hold_entry(const std::filesystem::path& path)
{
    return HeldEntry(CreateFileW(path.c_str(), FILE_READ_DATA | READ_CONTROL | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool is_own_real_folder(HANDLE held, const std::filesystem::path& path, const PrivateTempAccount& account)
{
    const std::optional<std::uint32_t> kind = account.attributes_of(held, path);
    return kind && (*kind & FILE_ATTRIBUTE_DIRECTORY) != 0 && (*kind & FILE_ATTRIBUTE_REPARSE_POINT) == 0
        && account.owner_of(held, path) == account.sid;
}

struct Claim {
    std::optional<std::filesystem::path> folder;
    // Whether this call made the entry at the path.
    bool made = false;
};

// Whether a claim makes the folder, finds it, or either.
enum class ClaimWay { make_or_find, make_only, find_only };

// The folder at `path`, made now or found there as `way` allows, when it is the account's own real folder; its
// list is set again while it is held. A folder made now that is not the account's own is removed.
Claim claim(const std::filesystem::path& path, const PrivateTempAccount& account, ClaimWay way)
{
    bool made = false;
    if (way != ClaimWay::find_only) {
        const SecurityDescriptor owned(private_folder_sddl(account.sid));
        SECURITY_ATTRIBUTES attributes {};
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = owned.get();
        // Fails on an existing entry, link or not; what is there is then examined without following a link.
        made = CreateDirectoryW(path.c_str(), &attributes) != FALSE;
        if (way == ClaimWay::make_only && !made) {
            return {};
        }
    }
    bool ours = false;
    {
        const HeldEntry held = hold_entry(path);
        ours = held.get() != INVALID_HANDLE_VALUE && is_own_real_folder(held.get(), path, account);
        if (ours) {
            set_protected_dacl(path, {account.sid}, true);
        }
    }
    if (!ours && made) {
        RemoveDirectoryW(path.c_str());
    }
    return {.folder = ours ? std::optional(path) : std::nullopt, .made = made};
}

std::optional<std::string> random_digits()
{
    std::array<unsigned char, RANDOM_DIGITS / 2> bytes {};
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        return std::nullopt;
    }
    constexpr std::string_view HEX = "0123456789abcdef";
    std::string digits;
    for (const unsigned char byte : bytes) {
        digits += HEX[byte >> 4U];
        digits += HEX[byte & 0x0FU];
    }
    return digits;
}

bool is_random_suffix(std::wstring_view suffix)
{
    return suffix.size() == RANDOM_DIGITS && suffix.find_first_not_of(L"0123456789abcdef") == std::wstring_view::npos;
}

// An earlier folder of the account named "<base>-<random digits>".
std::optional<std::filesystem::path> earlier_folder(const std::filesystem::path& temp_root, const std::wstring& base,
                                                    const PrivateTempAccount& account)
{
    WIN32_FIND_DATAW found {};
    const std::wstring pattern = (temp_root / (base + L"-*")).wstring();
    const FolderSearch search(
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (search.get() == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    do {
        const std::wstring_view name(found.cFileName);
        // What the listing already shows as no real folder is passed over without being opened.
        const bool real_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
            && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (real_folder && name.size() > base.size() + 1 && is_random_suffix(name.substr(base.size() + 1))) {
            if (auto folder = claim(temp_root / std::wstring(name), account, ClaimWay::find_only).folder) {
                return folder;
            }
        }
    } while (FindNextFileW(search.get(), &found));
    return std::nullopt;
}

// "<temp_root>/<prefix>-<SID>".
std::filesystem::path own_name(const std::filesystem::path& temp_root, std::string_view prefix,
                               const PrivateTempAccount& account)
{
    return temp_root / core::path_from_utf8(std::string(prefix) + "-" + account.sid);
}

} // namespace

TempPathFunction offered_temp_path2()
{
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return nullptr;
    }
    // Through a function of no arguments, the one form a procedure address converts from without a warning.
    return reinterpret_cast<TempPathFunction>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetTempPath2W")));
}

std::optional<std::filesystem::path> temp_root_from(TempPathFunction temp_path2)
{
    const TempPathFunction read = temp_path2 != nullptr ? temp_path2 : &GetTempPathW;
    std::wstring buffer(MAX_PATH + 1, L'\0');
    const DWORD length = read(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0 || length >= buffer.size()) {
        return std::nullopt;
    }
    buffer.resize(length);
    return std::filesystem::path(buffer);
}

std::optional<std::uint32_t> held_entry_attributes(void* handle, const std::filesystem::path& /*path*/)
{
    BY_HANDLE_FILE_INFORMATION information {};
    if (!GetFileInformationByHandle(handle, &information)) {
        return std::nullopt;
    }
    return information.dwFileAttributes;
}

std::string private_folder_sddl(const std::string& sid)
{
    return "O:" + sid + protected_dacl_sddl({sid}, true);
}

std::optional<std::filesystem::path> existing_private_temp_folder_for(const std::filesystem::path& temp_root,
                                                                      std::string_view prefix,
                                                                      const PrivateTempAccount& account)
{
    try {
        const std::filesystem::path fixed = own_name(temp_root, prefix, account);
        if (auto folder = claim(fixed, account, ClaimWay::find_only).folder) {
            return folder;
        }
        return earlier_folder(temp_root, fixed.filename().wstring(), account);
    } catch (const WinError&) {
        return std::nullopt;
    }
}

std::optional<std::filesystem::path> private_temp_folder_for(const std::filesystem::path& temp_root,
                                                             std::string_view prefix, const PrivateTempAccount& account)
{
    try {
        const std::filesystem::path fixed = own_name(temp_root, prefix, account);
        const Claim own_name = claim(fixed, account, ClaimWay::make_or_find);
        if (own_name.folder) {
            return own_name.folder;
        }
        if (own_name.made) {
            // What this account makes is not its own (an owner the descriptor could not set): a fresh name would
            // fare no better.
            return std::nullopt;
        }
        const std::wstring base = fixed.filename().wstring();
        if (auto folder = earlier_folder(temp_root, base, account)) {
            return folder;
        }
        for (int attempt = 0; attempt < PRIVATE_TEMP_FRESH_NAMES; ++attempt) {
            const auto digits = random_digits();
            if (!digits) {
                return std::nullopt;
            }
            const Claim fresh = claim(temp_root / (base + L"-" + std::wstring(digits->begin(), digits->end())), account,
                                      ClaimWay::make_only);
            if (fresh.folder || fresh.made) {
                return fresh.folder;
            }
        }
        return std::nullopt;
    } catch (const WinError&) {
        return std::nullopt;
    }
}

} // namespace win32

std::optional<std::filesystem::path> account_temp_root()
{
    return win32::temp_root_from(win32::offered_temp_path2());
}

namespace {

// The account running the program, its owners read from the system.
win32::PrivateTempAccount current_account()
{
    return {.sid = win32::current_account_sid(),
            .owner_of = [](void* handle, const std::filesystem::path&) { return win32::handle_owner_sid(handle); }};
}

} // namespace

std::optional<std::filesystem::path> private_temp_folder(const std::filesystem::path& temp_root,
                                                         std::string_view prefix)
{
    try {
        return win32::private_temp_folder_for(temp_root, prefix, current_account());
    } catch (const WinError&) {
        return std::nullopt;
    }
}

std::optional<std::filesystem::path> existing_private_temp_folder(const std::filesystem::path& temp_root,
                                                                  std::string_view prefix)
{
    try {
        return win32::existing_private_temp_folder_for(temp_root, prefix, current_account());
    } catch (const WinError&) {
        return std::nullopt;
    }
}

} // namespace velmora::platform
