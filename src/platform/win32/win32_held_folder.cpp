// A folder held open, nothing in it followed, on Windows (win32_held_folder.h).

#include "platform/win32/win32_held_folder.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/entry_kind.h"
#include "core/system_failure.h"
#include "core/utf8_path.h"
#include "platform/win32/last_error.h"
#include "platform/win32/win32_relative_file.h"
#include "platform/win32/win32_security.h"

#include <windows.h>
#include <winternl.h>

namespace velmora::platform {
namespace win32 {
namespace {

using core::AppendedFile;
using FolderEntry = core::HeldEntry;
using core::FolderMaking;
using core::HeldFolder;
using core::RefusedEntry;
using core::Removal;

core::SystemFailure system_failure(DWORD code, std::string_view step, const std::filesystem::path& path)
{
    return core::system_failure({static_cast<int>(code), std::system_category()}, step, path);
}

core::SystemFailure system_failure(std::string_view step, const std::filesystem::path& path)
{
    return system_failure(GetLastError(), step, path);
}

bool is_real_folder(const EntryFacts& facts)
{
    return (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

constexpr ACCESS_MASK HOLDING = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr ULONG HOLDING_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE;

// What is at `name` in the held `parent` already, whatever it is, held as hold_below holds, examined by the caller.
Relative hold_existing_below(HANDLE parent, const std::wstring& name)
{
    return open_in(parent, name, {.access = HOLDING, .share = HOLDING_SHARE, .disposition = FILE_OPEN, .options = 0});
}

// The entry the handle holds (opened with DELETE access) marked for deletion: its name goes once the handle closes.
bool mark_for_deletion(HANDLE entry)
{
    FILE_DISPOSITION_INFO disposition {};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// Which file or folder a handle holds, and how many names it bears.
struct Identity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    DWORD names = 0;
    bool same_as(const Identity& other) const
    {
        return volume == other.volume && index_high == other.index_high && index_low == other.index_low;
    }
};

// Nothing when the system does not say.
std::optional<Identity> identity_of(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information {};
    if (!GetFileInformationByHandle(handle, &information)) {
        return std::nullopt;
    }
    return Identity {.volume = information.dwVolumeSerialNumber,
                     .index_high = information.nFileIndexHigh,
                     .index_low = information.nFileIndexLow,
                     .names = information.nNumberOfLinks};
}

// A name in a held folder.
struct NameIn {
    HANDLE folder;
    std::wstring name;
};

// Whether `to` is another name of the file held open as `entry` (opened as `from`, with FILE_READ_ATTRIBUTES): a
// second name of that same file, not the entry itself named again (its own name, in the same letters or in other
// letter cases, in its own folder).
bool is_other_name_of(HANDLE entry, const NameIn& from, const NameIn& to)
{
    const std::optional<Identity> file = identity_of(entry);
    if (!file || file->names < 2) {
        return false;
    }
    {
        const Relative other
            = open_in(to.folder, to.name,
                      {.access = FILE_READ_ATTRIBUTES, .share = SHARE_ALL, .disposition = FILE_OPEN, .options = 0});
        const std::optional<Identity> at_to = other.handle ? identity_of(other.handle.get()) : std::nullopt;
        if (!at_to || !at_to->same_as(*file)) {
            return false;
        }
    }
    const std::optional<Identity> from_folder = identity_of(from.folder);
    const std::optional<Identity> to_folder = identity_of(to.folder);
    if (!from_folder || !to_folder) {
        return false;
    }
    const bool same_name = CompareStringOrdinal(from.name.c_str(), static_cast<int>(from.name.size()), to.name.c_str(),
                                                static_cast<int>(to.name.size()), TRUE)
        == CSTR_EQUAL;
    return !(from_folder->same_as(*to_folder) && same_name);
}

class Win32AppendedFile final : public AppendedFile {
public:
    Win32AppendedFile(OwnedHandle file, std::uintmax_t size, std::filesystem::path path)
        : file_(std::move(file)), size_(size), path_(std::move(path))
    { }
    std::uintmax_t size_at_opening() const override { return size_; }
    void write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20U));
            DWORD written = 0;
            if (!WriteFile(file_.get(), bytes.data(), piece, &written, nullptr)) {
                throw system_failure("impossible d'écrire dans", path_);
            }
            bytes.remove_prefix(written);
        }
    }

private:
    OwnedHandle file_;
    std::uintmax_t size_;
    std::filesystem::path path_;
};

class Win32HeldFolder final : public HeldFolder {
public:
    Win32HeldFolder(std::vector<OwnedHandle> held, std::filesystem::path path, EntryReader reader,
                    std::vector<std::filesystem::path> replaced = {})
        : held_(std::move(held)), path_(std::move(path)), reader_(std::move(reader)), replaced_(std::move(replaced))
    { }
    const std::filesystem::path& path() const override { return path_; }

    std::intptr_t native() const override { return reinterpret_cast<std::intptr_t>(folder()); }

    const std::vector<std::filesystem::path>& replaced_strays() const override { return replaced_; }

    std::unique_ptr<AppendedFile> append(const std::string& name) const override
    {
        const auto at = entry(name);
        Relative file = open_in(folder(), wide_name(name),
                                {.access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                 .share = FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 .disposition = FILE_OPEN_IF,
                                 .options = FILE_NON_DIRECTORY_FILE});
        if (!file.handle) {
            if (file.status == WIN_STATUS_FILE_IS_A_DIRECTORY) {
                throw RefusedEntry(core::utf8_of_path(at)
                                   + " : dossier ou jonction à la place du fichier, rien n'y est écrit");
            }
            throw system_failure(file.error(), "impossible d'ouvrir", at);
        }
        const EntryFacts facts = reader_(file.handle.get(), at);
        if ((facts.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            throw RefusedEntry(core::utf8_of_path(at)
                               + " : lien ou point d'analyse à la place du fichier, rien n'y est écrit");
        }
        if (facts.links > 1) {
            throw RefusedEntry(core::utf8_of_path(at)
                               + " : fichier portant un second nom ailleurs (lien physique), rien n'y est écrit");
        }
        LARGE_INTEGER size {};
        if (!GetFileSizeEx(file.handle.get(), &size)) {
            throw system_failure("impossible de lire la taille de", at);
        }
        return std::make_unique<Win32AppendedFile>(std::move(file.handle), static_cast<std::uintmax_t>(size.QuadPart),
                                                   at);
    }

    bool rename(const std::string& from, const std::string& to) const override { return move_to(from, *this, to); }

    // The entry is opened itself, then renamed by its handle, the new name taken in the target's held folder. Where
    // `to` is a second name of that same file, a rename would leave both names (Wine's says done and does nothing):
    // the name moved from is removed instead, by the handle, as a rename leaves it.
    bool move_to(const std::string& from, const HeldFolder& target, const std::string& to) const override
    {
        const Relative source = open_in(
            folder(), wide_name(from),
            {.access = DELETE | FILE_READ_ATTRIBUTES, .share = SHARE_ALL, .disposition = FILE_OPEN, .options = 0});
        if (!source.handle) {
            return false;
        }
        const auto target_folder = reinterpret_cast<HANDLE>(target.native());
        if (is_other_name_of(source.handle.get(), {.folder = folder(), .name = wide_name(from)},
                             {.folder = target_folder, .name = wide_name(to)})) {
            return mark_for_deletion(source.handle.get());
        }
        return NT_SUCCESS(rename_into(source.handle.get(), target_folder, wide_name(to), true));
    }

    // The held folder opened anew from its own handle (an empty name) with the right to change its access list,
    // which the holding handle has not.
    bool restrict_to_owner() const override
    {
        const Relative itself = open_in(folder(), L"",
                                        {.access = WRITE_DAC | READ_CONTROL,
                                         .share = SHARE_ALL,
                                         .disposition = FILE_OPEN,
                                         .options = FILE_DIRECTORY_FILE});
        if (!itself.handle) {
            return false;
        }
        try {
            set_handle_protected_dacl(itself.handle.get(), owner_only_folder_sids(current_account_sid()), true);
            return true;
        } catch (const WinError&) {
            return false;
        }
    }

    // A file's entry, a link included, opened itself and marked for deletion by its handle; never a folder.
    bool remove(const std::string& name) const override
    {
        const Relative file = open_in(
            folder(), wide_name(name),
            {.access = DELETE, .share = SHARE_ALL, .disposition = FILE_OPEN, .options = FILE_NON_DIRECTORY_FILE});
        return file.handle && mark_for_deletion(file.handle.get());
    }

    bool holds(const std::string& name) const override
    {
        const Relative found
            = open_in(folder(), wide_name(name),
                      {.access = FILE_READ_ATTRIBUTES, .share = SHARE_ALL, .disposition = FILE_OPEN, .options = 0});
        return found.handle || found.error() == ERROR_SHARING_VIOLATION || found.error() == ERROR_ACCESS_DENIED;
    }

    // Read from the held handle itself, restarted at its first entry (FileIdBothDirectoryRestartInfo).
    std::vector<FolderEntry> list() const override
    {
        std::vector<FolderEntry> entries;
        std::vector<std::byte> buffer(64U * 1024U);
        bool restart = true;
        for (;;) {
            const FILE_INFO_BY_HANDLE_CLASS information_class
                = restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
            restart = false;
            if (!GetFileInformationByHandleEx(folder(), information_class, buffer.data(),
                                              static_cast<DWORD>(buffer.size()))) {
                const DWORD error = GetLastError();
                if (error == ERROR_NO_MORE_FILES) {
                    return entries;
                }
                throw system_failure(error, "impossible de lister", path_);
            }
            std::size_t at = 0;
            for (;;) {
                const auto* const information = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
                const std::u16string units(reinterpret_cast<const char16_t*>(information->FileName),
                                           information->FileNameLength / sizeof(wchar_t));
                if (units != u"." && units != u"..") {
                    std::string name = core::utf8_from_utf16(units);
                    const bool faithful = core::utf16_from_utf8(name) == units;
                    entries.push_back(
                        {.name = std::move(name), .faithful = faithful, .kind = kind_of(information->FileAttributes)});
                }
                if (information->NextEntryOffset == 0) {
                    break;
                }
                at += information->NextEntryOffset;
            }
        }
    }

    std::optional<std::string> read_start(const std::string& name, std::size_t count) const override
    {
        const Relative file = open_in(folder(), wide_name(name),
                                      {.access = FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                                       .share = SHARE_ALL,
                                       .disposition = FILE_OPEN,
                                       .options = FILE_NON_DIRECTORY_FILE});
        if (!file.handle || !is_plain_file(file.handle.get(), entry(name))) {
            return std::nullopt;
        }
        std::string bytes(count, '\0');
        DWORD got = 0;
        if (!ReadFile(file.handle.get(), bytes.data(), static_cast<DWORD>(count), &got, nullptr)) {
            return std::nullopt;
        }
        bytes.resize(got);
        return bytes;
    }

    // Opened for deletion, which fails while another handle of the file does not share deletion (a replacing
    // write's temporary file in flight, a package a run holds); then marked for deletion by that handle.
    Removal remove_unheld_file(const std::string& name) const override
    {
        const Relative file = open_in(folder(), wide_name(name),
                                      {.access = DELETE | FILE_READ_ATTRIBUTES,
                                       .share = SHARE_ALL,
                                       .disposition = FILE_OPEN,
                                       .options = FILE_NON_DIRECTORY_FILE});
        if (!file.handle) {
            return file.error() == ERROR_SHARING_VIOLATION ? Removal::held : Removal::left;
        }
        if (!is_plain_file(file.handle.get(), entry(name))) {
            return Removal::left;
        }
        return mark_for_deletion(file.handle.get()) ? Removal::removed : Removal::left;
    }

    std::unique_ptr<HeldFolder> hold_subfolder(const std::string& name) const override
    {
        const auto at = entry(name);
        Relative below = hold_existing_below(folder(), wide_name(name));
        if (!below.handle) {
            throw system_failure(below.error(), "impossible d'ouvrir", at);
        }
        if (!is_real_folder(reader_(below.handle.get(), at))) {
            throw RefusedEntry(core::utf8_of_path(at) + " : lien, jonction ou autre chose qu'un dossier, jamais suivi");
        }
        std::vector<OwnedHandle> held;
        held.push_back(std::move(below.handle));
        return std::make_unique<Win32HeldFolder>(std::move(held), at, reader_);
    }

private:
    // A file of its own: no reparse point, no folder, no second name.
    bool is_plain_file(HANDLE handle, const std::filesystem::path& at) const
    {
        try {
            const EntryFacts facts = reader_(handle, at);
            return (facts.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0
                && facts.links == 1;
        } catch (const std::exception&) {
            return false;
        }
    }

    static core::EntryKind kind_of(DWORD attributes)
    {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return core::EntryKind::link;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return core::EntryKind::folder;
        }
        return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? core::EntryKind::other : core::EntryKind::regular;
    }

    std::filesystem::path entry(const std::string& name) const { return path_ / core::path_from_utf8(name); }
    HANDLE folder() const { return held_.back().get(); }
    static std::wstring wide_name(const std::string& name) { return core::path_from_utf8(name).wstring(); }

    std::vector<OwnedHandle> held_;
    std::filesystem::path path_;
    EntryReader reader_;
    std::vector<std::filesystem::path> replaced_;
};

// The trusted base as it is, held shared for everything; every folder below it is reached from its parent's
// handle (hold_below).
OwnedHandle hold_base(const std::filesystem::path& path)
{
    return OwnedHandle(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL, SHARE_ALL,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The folder `name` in the held `parent`, made when missing (with `security`, else the list it inherits), held
// itself (never what a junction at its name points to) without delete sharing. Listing access makes the system keep
// that sharing: an opening for attributes alone would not, and others could still open the folder to rename it.
Relative hold_below(HANDLE parent, const std::wstring& name, void* security)
{
    Relative made = open_in(parent, name,
                            {.access = HOLDING,
                             .share = HOLDING_SHARE,
                             .disposition = FILE_CREATE,
                             .options = FILE_DIRECTORY_FILE,
                             .security = security});
    if (made.handle || made.status != WIN_STATUS_OBJECT_NAME_COLLISION) {
        return made;
    }
    return hold_existing_below(parent, name);
}

// Deletes the entry `name` of the held `parent` itself (a junction, a link, a file; never what it leads to), by
// its handle. False when it stays.
bool delete_entry(HANDLE parent, const std::wstring& name)
{
    const Relative entry
        = open_in(parent, name, {.access = DELETE, .share = SHARE_ALL, .disposition = FILE_OPEN, .options = 0});
    return entry.handle && mark_for_deletion(entry.handle.get());
}

} // namespace

EntryFacts entry_facts_of(void* handle, const std::filesystem::path& path)
{
    // What the handle itself tells, without the volume's information that GetFileInformationByHandle adds.
    FILE_BASIC_INFO basic {};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        throw last_error("GetFileInformationByHandleEx " + core::utf8_of_path(path));
    }
    FILE_STANDARD_INFO standard {};
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
        throw last_error("GetFileInformationByHandleEx " + core::utf8_of_path(path));
    }
    return {.attributes = basic.FileAttributes, .links = standard.NumberOfLinks};
}

std::unique_ptr<HeldFolder> hold_folder_with(const std::filesystem::path& folder, std::size_t checked_levels,
                                             EntryReader reader, FolderMaking making, std::size_t owner_only_levels)
{
    std::vector<std::filesystem::path> checked;
    std::filesystem::path base = folder;
    while (checked.size() < checked_levels && base.has_relative_path() && base.has_filename()) {
        checked.insert(checked.begin(), base.filename());
        base = base.parent_path();
    }
    if (making != FolderMaking::existing_only) {
        std::error_code ignored; // the opening below tells
        std::filesystem::create_directories(base, ignored);
    }
    std::vector<OwnedHandle> held;
    held.push_back(hold_base(base));
    if (held.back().get() == INVALID_HANDLE_VALUE) {
        throw system_failure("impossible d'ouvrir", base);
    }
    std::filesystem::path reached = base;
    std::vector<std::filesystem::path> replaced;
    const std::size_t first_owner_only = checked.size() - std::min(owner_only_levels, checked.size());
    // What the owner-only levels are made with: the list restrict_to_owner sets, inherited by what is made in them.
    std::optional<SecurityDescriptor> owner_only;
    if (first_owner_only < checked.size() && making != FolderMaking::existing_only) {
        try {
            owner_only.emplace(protected_dacl_sddl(owner_only_folder_sids(current_account_sid()), true));
        } catch (const WinError& error) {
            throw system_failure(static_cast<DWORD>(error.code()), "impossible de créer", folder);
        }
    }
    for (std::size_t level = 0; level < checked.size(); ++level) {
        const std::filesystem::path& name = checked[level];
        reached /= name;
        void* const security = level >= first_owner_only && owner_only ? owner_only->get() : nullptr;
        const auto hold_next = [&] {
            return making == FolderMaking::existing_only ? hold_existing_below(held.back().get(), name.wstring())
                                                         : hold_below(held.back().get(), name.wstring(), security);
        };
        Relative next = hold_next();
        if (!next.handle) {
            throw system_failure(next.error(), "impossible d'ouvrir", reached);
        }
        bool real = is_real_folder(reader(next.handle.get(), reached));
        if (!real && making == FolderMaking::replace_strays) {
            next.handle.reset();
            if (!delete_entry(held.back().get(), name.wstring())) {
                throw system_failure("impossible de remplacer par un dossier", reached);
            }
            replaced.push_back(reached);
            next = hold_next();
            if (!next.handle) {
                throw system_failure(next.error(), "impossible d'ouvrir", reached);
            }
            real = is_real_folder(reader(next.handle.get(), reached));
        }
        if (!real) {
            throw RefusedEntry(core::utf8_of_path(reached)
                               + " : lien, jonction ou autre chose qu'un dossier, jamais suivi");
        }
        held.push_back(std::move(next.handle));
    }
    return std::make_unique<Win32HeldFolder>(std::move(held), folder, std::move(reader), std::move(replaced));
}

} // namespace win32
} // namespace velmora::platform

namespace velmora::core {

std::unique_ptr<HeldFolder> hold_folder(const std::filesystem::path& folder, std::size_t checked_levels,
                                        FolderMaking making, std::size_t owner_only_levels)
{
    return platform::win32::hold_folder_with(folder, checked_levels, &platform::win32::entry_facts_of, making,
                                             owner_only_levels);
}

} // namespace velmora::core
