// What both systems do the same to take the single-instance lock (single_instance.h): the lock file opened as the
// program's own, what stands at its name replaced when it is not, then its first byte locked.

#include <string>
#include <utility>

#include "core/append_write.h"
#include "core/atomic_write.h"
#include "core/entry_kind.h"
#include "core/error_text.h"
#include "core/system_failure.h"
#include "core/utf8_path.h"
#include "platform/link_entry.h"
#include "platform/single_instance.h"

namespace velmora::platform {

namespace {

std::string stop_text(const std::filesystem::path& file, const std::string& why)
{
    return "le programme ne démarre pas : le fichier de verrou " + core::utf8_of_path(file) + " " + why;
}

// Puts an empty file of the program's own in the place of what stands at `file`, renamed over the entry itself
// (a link is replaced, never followed; a second name goes, the file it shares stays as it was). A link that no file
// can be renamed over (a junction on Windows) is removed itself; the next opening makes the file. Throws when it
// cannot be done.
void replace_foreign_entry(const std::filesystem::path& file, std::error_code refusal)
{
    const core::AtomicWriteResult replaced
        = core::replace_file(core::file_below(file, 0), {}, core::system_write_steps(), core::InPlaceFallback::No);
    if (!replaced.saved() && core::entry_kind(file) == core::EntryKind::link
        && remove_link_entry(file)) {
        return;
    }
    if (!replaced.saved()) {
        throw core::SystemFailure(replaced.error,
                                  stop_text(file,
                                            "n'est pas un fichier ordinaire (" + core::error_text(refusal)
                                                + ") et ne peut pas être remplacé"));
    }
}

// Why the lock file could not be opened, as the start tells it.
std::string unopened_reason(const std::filesystem::path& file, bool foreign)
{
    if (core::entry_kind(file) == core::EntryKind::folder) {
        return "est un dossier";
    }
    return foreign ? "n'est pas un fichier ordinaire" : "ne peut pas être ouvert";
}

} // namespace

std::optional<InstanceFileLock> InstanceFileLock::try_acquire(const std::filesystem::path& file)
{
    // Read and written in place, never renamed from under its holder (core/append_write.h).
    core::OwnFileOpening opened = core::open_own_file(core::file_below(file, 0), core::OwnFileUse::read_write);
    // A folder at the name is never replaced: the start says so.
    if (core::is_refused_entry(opened.error) && core::entry_kind(file) != core::EntryKind::folder) {
        replace_foreign_entry(file, opened.error);
        // Planted again at once: the start says so rather than replacing it for ever.
        opened = core::open_own_file(core::file_below(file, 0), core::OwnFileUse::read_write);
    }
    if (opened.error) {
        throw core::SystemFailure(opened.error,
                                  stop_text(file, unopened_reason(file, core::is_refused_entry(opened.error))));
    }
    if (!single_instance_detail::lock_first_byte(opened.file)) {
        return std::nullopt;
    }
    return InstanceFileLock(std::move(opened.file), file);
}

InstanceFileLock::InstanceFileLock(core::NativeFile file, std::filesystem::path path)
    : file_(std::move(file)), path_(std::move(path))
{ }

} // namespace velmora::platform
