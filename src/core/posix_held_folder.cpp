// hold_folder on this machine (held_folder.h): a descriptor per folder, each checked folder opened from the one
// above it with O_NOFOLLOW | O_DIRECTORY (made by mkdirat when missing, 0700 for the owner-only levels; what else
// stands at its name removed with unlinkat and a folder made so where the hold replaces strays), and every file
// opened, renamed and removed from the folder's descriptor; the listing read from a descriptor of the held folder
// itself (fdopendir); the folder restricted to its owner by fchmod on its descriptor.

#include "core/held_folder.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/system_failure.h"
#include "core/utf8_path.h"

namespace velmora::core {
namespace {

class Descriptor {
public:
    explicit Descriptor(int value) : value_(value) { }
    Descriptor(Descriptor&& other) noexcept : value_(std::exchange(other.value_, -1)) { }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(value_, other.value_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (value_ >= 0) {
            ::close(value_);
        }
    }
    int get() const { return value_; }
    int release() { return std::exchange(value_, -1); }

private:
    int value_;
};

struct DirectoryClose {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

EntryKind kind_of(mode_t mode)
{
    if (S_ISLNK(mode)) {
        return EntryKind::link;
    }
    if (S_ISDIR(mode)) {
        return EntryKind::folder;
    }
    return S_ISREG(mode) ? EntryKind::regular : EntryKind::other;
}

bool same_file(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether `from` in `from_folder` and `to` in `to_folder` are two names of one file, not one entry named twice.
bool two_names_of_one_file(int from_folder, const std::string& from, int to_folder, const std::string& to)
{
    struct stat from_info { };
    struct stat to_info { };
    if (::fstatat(from_folder, from.c_str(), &from_info, AT_SYMLINK_NOFOLLOW) != 0
        || ::fstatat(to_folder, to.c_str(), &to_info, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(from_info, to_info)
        || S_ISDIR(from_info.st_mode) || from_info.st_nlink < 2) {
        return false;
    }
    struct stat from_folder_info { };
    struct stat to_folder_info { };
    if (::fstat(from_folder, &from_folder_info) != 0 || ::fstat(to_folder, &to_folder_info) != 0) {
        return false;
    }
    return from != to || !same_file(from_folder_info, to_folder_info);
}

// The entry `from` moved to `to`, replacing what stands there. Where both are already names of one file (a hard
// link), rename(2) does nothing and says done: the name moved from is then removed, as a rename leaves it.
bool move_entry(int from_folder, const std::string& from, int to_folder, const std::string& to)
{
    if (::renameat(from_folder, from.c_str(), to_folder, to.c_str()) != 0) {
        return false;
    }
    return !two_names_of_one_file(from_folder, from, to_folder, to) || ::unlinkat(from_folder, from.c_str(), 0) == 0;
}

class PosixAppendedFile final : public AppendedFile {
public:
    PosixAppendedFile(Descriptor file, std::uintmax_t size, std::filesystem::path path)
        : file_(std::move(file)), size_(size), path_(std::move(path))
    { }
    std::uintmax_t size_at_opening() const override { return size_; }
    void write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw errno_failure(errno, "impossible d'écrire dans", path_);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

private:
    Descriptor file_;
    std::uintmax_t size_;
    std::filesystem::path path_;
};

class PosixHeldFolder final : public HeldFolder {
public:
    PosixHeldFolder(Descriptor folder, std::filesystem::path path, std::vector<std::filesystem::path> replaced = {})
        : folder_(std::move(folder)), path_(std::move(path)), replaced_(std::move(replaced))
    { }
    const std::filesystem::path& path() const override { return path_; }

    std::intptr_t native() const override { return folder_.get(); }

    const std::vector<std::filesystem::path>& replaced_strays() const override { return replaced_; }

    std::unique_ptr<AppendedFile> append(const std::string& name) const override
    {
        const auto at = path_ / path_from_utf8(name);
        // O_NONBLOCK: a pipe put in the file's place fails at once instead of waiting for a reader.
        Descriptor file(::openat(folder_.get(), name.c_str(),
                                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
        if (file.get() < 0) {
            if (errno == ELOOP || errno == ENXIO || errno == EISDIR) {
                throw RefusedEntry(utf8_of_path(at)
                                   + " : lien, dossier ou tube à la place du fichier, rien n'y est écrit");
            }
            throw errno_failure(errno, "impossible d'ouvrir", at);
        }
        struct stat info { };
        if (::fstat(file.get(), &info) != 0) {
            throw errno_failure(errno, "impossible de lire l'état de", at);
        }
        if (!S_ISREG(info.st_mode)) {
            throw RefusedEntry(utf8_of_path(at) + " : autre chose qu'un fichier ordinaire, rien n'y est écrit");
        }
        if (info.st_nlink > 1) {
            throw RefusedEntry(utf8_of_path(at)
                               + " : fichier portant un second nom ailleurs (lien physique), rien n'y est écrit");
        }
        return std::make_unique<PosixAppendedFile>(std::move(file), static_cast<std::uintmax_t>(info.st_size), at);
    }

    bool rename(const std::string& from, const std::string& to) const override
    {
        return move_entry(folder_.get(), from, folder_.get(), to);
    }

    bool move_to(const std::string& from, const HeldFolder& target, const std::string& to) const override
    {
        return move_entry(folder_.get(), from, static_cast<int>(target.native()), to);
    }

    bool restrict_to_owner() const override { return ::fchmod(folder_.get(), S_IRWXU) == 0; }

    bool remove(const std::string& name) const override { return ::unlinkat(folder_.get(), name.c_str(), 0) == 0; }

    bool holds(const std::string& name) const override
    {
        struct stat info { };
        return ::fstatat(folder_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }

    std::vector<HeldEntry> list() const override
    {
        // A descriptor of its own, so that the listing's position is not the held one's.
        Descriptor listed(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (listed.get() < 0) {
            throw errno_failure(errno, "impossible de lister", path_);
        }
        const std::unique_ptr<DIR, DirectoryClose> directory(::fdopendir(listed.get()));
        if (!directory) {
            throw errno_failure(errno, "impossible de lister", path_);
        }
        static_cast<void>(listed.release()); // the listing owns it now
        std::vector<HeldEntry> entries;
        while (const dirent* const entry = ::readdir(directory.get())) {
            const std::string native = entry->d_name;
            if (native == "." || native == "..") {
                continue;
            }
            struct stat info { };
            const EntryKind kind = ::fstatat(folder_.get(), native.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
                ? kind_of(info.st_mode)
                : EntryKind::unreadable;
            std::string name = utf8_of_path(std::filesystem::path(native));
            const bool faithful = name == native;
            entries.push_back({.name = std::move(name), .faithful = faithful, .kind = kind});
        }
        return entries;
    }

    std::optional<std::string> read_start(const std::string& name, std::size_t count) const override
    {
        const Descriptor file(::openat(folder_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info { };
        if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return std::nullopt;
        }
        std::string bytes(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            const ssize_t read = ::read(file.get(), bytes.data() + got, count - got);
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read < 0) {
                return std::nullopt;
            }
            if (read == 0) {
                break;
            }
            got += static_cast<std::size_t>(read);
        }
        bytes.resize(got);
        return bytes;
    }

    // The file opened itself and locked (flock) before its name goes, the name then seen to hold that same file:
    // a writer that holds its lock keeps its file.
    Removal remove_unheld_file(const std::string& name) const override
    {
        const Descriptor file(::openat(folder_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened { };
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
            return Removal::left;
        }
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            return errno == EWOULDBLOCK ? Removal::held : Removal::left;
        }
        struct stat named { };
        const bool removed = ::fstatat(folder_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && same_file(opened, named) && ::unlinkat(folder_.get(), name.c_str(), 0) == 0;
        return removed ? Removal::removed : Removal::left;
    }

    std::unique_ptr<HeldFolder> hold_subfolder(const std::string& name) const override
    {
        const auto at = path_ / path_from_utf8(name);
        Descriptor below(::openat(folder_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (below.get() < 0) {
            if (errno == ELOOP || errno == ENOTDIR) {
                throw RefusedEntry(utf8_of_path(at) + " : lien ou autre chose qu'un dossier, jamais suivi");
            }
            throw errno_failure(errno, "impossible d'ouvrir", at);
        }
        return std::make_unique<PosixHeldFolder>(std::move(below), at);
    }

private:
    Descriptor folder_;
    std::filesystem::path path_;
    std::vector<std::filesystem::path> replaced_;
};

// The folder `name` in `parent`, made when missing with `mode`; what else stands there (a link, a file, a pipe)
// removed itself and a folder made in its place when `replace` (`replaced` then names it). -1 with errno set when
// it cannot be had.
int open_checked_folder(int parent, const std::filesystem::path& name, const std::filesystem::path& reached,
                        FolderMaking making, mode_t mode, std::vector<std::filesystem::path>& replaced)
{
    if (making != FolderMaking::existing_only && ::mkdirat(parent, name.c_str(), mode) != 0 && errno != EEXIST) {
        throw errno_failure(errno, "impossible de créer", reached);
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int opened = ::openat(parent, name.c_str(), flags);
    if (opened >= 0 || making != FolderMaking::replace_strays || (errno != ELOOP && errno != ENOTDIR)) {
        return opened;
    }
    // Neither a folder nor a link to one can be removed so: unlinkat without AT_REMOVEDIR takes the entry alone.
    if (::unlinkat(parent, name.c_str(), 0) != 0 || ::mkdirat(parent, name.c_str(), mode) != 0) {
        throw errno_failure(errno, "impossible de remplacer par un dossier", reached);
    }
    replaced.push_back(reached);
    return ::openat(parent, name.c_str(), flags);
}

} // namespace

std::unique_ptr<HeldFolder> hold_folder(const std::filesystem::path& folder, std::size_t checked_levels,
                                        FolderMaking making, std::size_t owner_only_levels)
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
    Descriptor held(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (held.get() < 0) {
        throw errno_failure(errno, "impossible d'ouvrir", base);
    }
    std::filesystem::path reached = base;
    std::vector<std::filesystem::path> replaced;
    // The folders from this one down are made for their owner alone (the umask takes nothing from 0700).
    const std::size_t first_owner_only = checked.size() - std::min(owner_only_levels, checked.size());
    for (std::size_t level = 0; level < checked.size(); ++level) {
        const std::filesystem::path& name = checked[level];
        reached /= name;
        const mode_t mode = level >= first_owner_only ? S_IRWXU : 0755;
        Descriptor next(open_checked_folder(held.get(), name, reached, making, mode, replaced));
        if (next.get() < 0) {
            if (errno == ELOOP || errno == ENOTDIR) {
                throw RefusedEntry(utf8_of_path(reached) + " : lien ou autre chose qu'un dossier, jamais suivi");
            }
            throw errno_failure(errno, "impossible d'ouvrir", reached);
        }
        held = std::move(next);
    }
    return std::make_unique<PosixHeldFolder>(std::move(held), folder, std::move(replaced));
}

} // namespace velmora::core
