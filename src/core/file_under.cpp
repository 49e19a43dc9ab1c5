// A file's folder held from its root for a write (file_under.h), the same on both systems: the hold itself is
// core/held_folder.h's.

#include "core/file_under.h"

#include <new>
#include <optional>
#include <vector>

#include "core/log.h"
#include "core/utf8_path.h"

namespace velmora::core {

namespace {

// How many folders lie between `root` and the folder of `file`; nothing when `file` is not below `root` or goes
// up out of it.
std::optional<std::size_t> levels_below(const std::filesystem::path& root, const std::filesystem::path& file)
{
    if (root.empty() || !file.has_filename()) {
        return std::nullopt;
    }
    const std::filesystem::path below = file.parent_path().lexically_normal().lexically_relative(root.lexically_normal());
    if (below.empty()) {
        return std::nullopt;
    }
    std::size_t levels = 0;
    for (const auto& part : below) {
        if (part == "..") {
            return std::nullopt;
        }
        if (part != "." && !part.empty()) {
            ++levels;
        }
    }
    return levels;
}

} // namespace

std::string FileUnder::name() const
{
    return utf8_of_path(file.filename());
}

FileUnder FileUnder::sibling(std::string_view name) const
{
    return {.root = root, .file = file.parent_path() / path_from_utf8(std::string(name)), .stray = stray};
}

FileUnder file_below(const std::filesystem::path& file, std::size_t levels, StrayFolder stray)
{
    std::filesystem::path root = file.parent_path();
    for (std::size_t level = 0; level < levels && root.has_relative_path() && root.has_filename(); ++level) {
        root = root.parent_path();
    }
    return {.root = root.empty() ? std::filesystem::path(".") : root,
            .file = root.empty() ? std::filesystem::path(".") / file : file,
            .stray = stray};
}

WriteFolder hold_write_folder(const FileUnder& target)
{
    const std::optional<std::size_t> levels = levels_below(target.root, target.file);
    if (!levels) {
        return {.folder = {}, .error = std::make_error_code(std::errc::invalid_argument)};
    }
    const FolderMaking making
        = target.stray == StrayFolder::replace ? FolderMaking::replace_strays : FolderMaking::make_missing;
    WriteFolder held;
    try {
        held.folder = hold_folder(target.file.parent_path(), *levels, making);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const RefusedEntry& refused) {
        // Its text names the folder and what stood there, never a file of it.
        logger("velmora")->warn("[FILES] écriture refusée : {}", refused.what());
        return {.folder = {}, .error = std::make_error_code(std::errc::too_many_symbolic_link_levels)};
    } catch (const std::system_error& failure) {
        return {.folder = {}, .error = failure.code()};
    } catch (const std::exception&) {
        return {.folder = {}, .error = std::make_error_code(std::errc::too_many_symbolic_link_levels)};
    }
    for (const std::filesystem::path& folder : held.folder->replaced_strays()) {
        logger("velmora")->warn("[FILES] {} : ce n'était pas un dossier (lien, jonction ou fichier), retiré et remplacé "
                                "par un dossier vide",
                                utf8_of_path(folder));
    }
    return held;
}

bool remove_file(const FileUnder& target)
{
    const WriteFolder held = hold_write_folder(target);
    return held.folder && held.folder->remove(target.name());
}

bool rename_file(const FileUnder& from, std::string_view to_name)
{
    const WriteFolder held = hold_write_folder(from);
    return held.folder && held.folder->rename(from.name(), std::string(to_name));
}

bool move_file(const FileUnder& from, const FileUnder& to)
{
    const WriteFolder source = hold_write_folder(from);
    const WriteFolder target = hold_write_folder(to);
    if (!source.folder || !target.folder) {
        return false;
    }
    // The entry at the first name itself, never what a link there leads to, each name in its held folder.
    return source.folder->move_to(from.name(), *target.folder, to.name());
}

bool make_owner_only_folder(const std::filesystem::path& root, const std::filesystem::path& folder)
{
    // The folder held as the folder of a file in it: the name of that file is never used.
    const WriteFolder held = hold_write_folder({.root = root, .file = folder / "."});
    return held.folder && held.folder->restrict_to_owner();
}

} // namespace velmora::core
