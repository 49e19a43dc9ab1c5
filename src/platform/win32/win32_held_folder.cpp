// A folder held open, nothing in it followed, on Windows (win32_held_folder.h).

#include "platform/win32/win32_held_folder.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/utf8_path.h"
#include "platform/win32/last_error.h"

#include <windows.h>

namespace velmora::platform {
namespace win32 {
namespace {

struct HandleClose {
    void operator()(HANDLE handle) const
    {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using OwnedHandle = std::unique_ptr<void, HandleClose>;

std::system_error system_failure(const std::string& what, const std::filesystem::path& path)
{
    return {static_cast<int>(GetLastError()), std::system_category(), what + " " + core::utf8_of_path(path)};
}

bool is_real_folder(const EntryFacts& facts)
{
    return (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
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
                throw system_failure("cannot write", path_);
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
    Win32HeldFolder(std::vector<OwnedHandle> held, std::filesystem::path path, EntryReader reader)
        : held_(std::move(held)), path_(std::move(path)), reader_(std::move(reader))
    { }
    const std::filesystem::path& path() const override { return path_; }

    std::unique_ptr<AppendedFile> append(const std::string& name) const override
    {
        const auto at = entry(name);
        OwnedHandle file(CreateFileW(at.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) {
            const DWORD kind = GetFileAttributesW(at.c_str());
            if (kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                throw RefusedEntry(core::utf8_of_path(at) + ": a folder or a junction, never written through");
            }
            throw system_failure("cannot open", at);
        }
        const EntryFacts facts = reader_(file.get(), at);
        if ((facts.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            throw RefusedEntry(core::utf8_of_path(at) + ": a link or a reparse point, never written through");
        }
        if (facts.links > 1) {
            throw RefusedEntry(core::utf8_of_path(at) + ": a file with another name elsewhere, never written");
        }
        LARGE_INTEGER size {};
        if (!GetFileSizeEx(file.get(), &size)) {
            throw system_failure("cannot read the size of", at);
        }
        return std::make_unique<Win32AppendedFile>(std::move(file), static_cast<std::uintmax_t>(size.QuadPart), at);
    }

    bool rename(const std::string& from, const std::string& to) const override
    {
        return MoveFileExW(entry(from).c_str(), entry(to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    }

    bool remove(const std::string& name) const override { return DeleteFileW(entry(name).c_str()) != FALSE; }

    bool holds(const std::string& name) const override
    {
        return GetFileAttributesW(entry(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    std::filesystem::path entry(const std::string& name) const { return path_ / core::path_from_utf8(name); }

    std::vector<OwnedHandle> held_;
    std::filesystem::path path_;
    EntryReader reader_;
};

// The folder itself, never what a junction at its name points to, held without delete sharing. Listing access
// makes the system keep that sharing: an opening for attributes alone would not, and others could still open the
// folder to rename it.
OwnedHandle hold_entry(const std::filesystem::path& path, DWORD flags, DWORD share)
{
    return OwnedHandle(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL, share,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

} // namespace

EntryFacts entry_facts_of(void* handle, const std::filesystem::path& path)
{
    BY_HANDLE_FILE_INFORMATION information {};
    if (!GetFileInformationByHandle(handle, &information)) {
        throw last_error("GetFileInformationByHandle " + core::utf8_of_path(path));
    }
    return {.attributes = information.dwFileAttributes, .links = information.nNumberOfLinks};
}

std::unique_ptr<HeldFolder> hold_folder_with(const std::filesystem::path& folder, std::size_t checked_levels,
                                             EntryReader reader)
{
    std::vector<std::filesystem::path> checked;
    std::filesystem::path base = folder;
    while (checked.size() < checked_levels && base.has_relative_path() && base.has_filename()) {
        checked.insert(checked.begin(), base.filename());
        base = base.parent_path();
    }
    std::error_code ignored; // the opening below tells
    std::filesystem::create_directories(base, ignored);
    std::vector<OwnedHandle> held;
    // The trusted base is only opened, shared for everything.
    held.push_back(hold_entry(base, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    if (held.back().get() == INVALID_HANDLE_VALUE) {
        throw system_failure("cannot open", base);
    }
    std::filesystem::path reached = base;
    for (const auto& name : checked) {
        reached /= name;
        // Fails on an existing entry, link or not; what is there is then examined without following a link.
        if (!CreateDirectoryW(reached.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            throw system_failure("cannot create", reached);
        }
        OwnedHandle next = hold_entry(reached, FILE_FLAG_OPEN_REPARSE_POINT, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (next.get() == INVALID_HANDLE_VALUE) {
            throw system_failure("cannot open", reached);
        }
        if (!is_real_folder(reader(next.get(), reached))) {
            throw RefusedEntry(core::utf8_of_path(reached) + ": a link, a junction or no folder, never followed");
        }
        held.push_back(std::move(next));
    }
    return std::make_unique<Win32HeldFolder>(std::move(held), folder, std::move(reader));
}

} // namespace win32

std::unique_ptr<HeldFolder> hold_folder(const std::filesystem::path& folder, std::size_t checked_levels)
{
    return win32::hold_folder_with(folder, checked_levels, &win32::entry_facts_of);
}

} // namespace velmora::platform
