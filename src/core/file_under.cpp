// A file's folder held from its root for a write (file_under.h), the same on both systems: the hold itself is
// core/held_folder.h's.

#include "core/file_under.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <vector>

#include "core/log.h"
#include "core/utf8_path.h"

namespace velmora::core {

namespace {

namespace fs = std::filesystem;

// Whether the one part `part` of a path is one name said as it is (file_name_refusal).
std::optional<WriteRefusal> name_part_refusal(const fs::path& part)
{
    using Unit = fs::path::value_type;
    const fs::path::string_type& native = part.native();
    const bool separated = std::any_of(native.begin(), native.end(), [](Unit unit) {
        return unit == Unit('/') || unit == Unit('\\') || unit == Unit(':') || unit == Unit('\0');
    });
    if (native.empty() || part == "." || part == ".." || separated) {
        return WriteRefusal::not_one_name;
    }
    if (path_from_utf8(utf8_of_path(part)).native() != native) {
        return WriteRefusal::unsayable_name;
    }
    return std::nullopt;
}

std::optional<WriteRefusal> refusal_of_path(const FileUnder& target)
{
    if (target.refusal) {
        return target.refusal;
    }
    // The root's parts, less the empty one a separator at its end gives; the file must begin with them.
    auto file_part = target.file.begin();
    std::size_t root_parts = 0;
    for (const fs::path& root_part : target.root) {
        if (root_part.empty()) {
            continue;
        }
        if (file_part == target.file.end() || *file_part != root_part) {
            return WriteRefusal::outside_root;
        }
        ++file_part;
        ++root_parts;
    }
    if (root_parts == 0 || file_part == target.file.end()) {
        return WriteRefusal::outside_root;
    }
    for (; file_part != target.file.end(); ++file_part) {
        const bool last = std::next(file_part) == target.file.end();
        if (last && *file_part == ".") {
            break; // the folder itself
        }
        if (*file_part == "." || *file_part == "..") {
            return WriteRefusal::dot_part;
        }
        if (const std::optional<WriteRefusal> refused = name_part_refusal(*file_part)) {
            return refused;
        }
    }
    return std::nullopt;
}

// How many folders lie between the root and the file of a target path_refusal accepts.
std::size_t levels_below(const FileUnder& target)
{
    const auto parts_of = [](const fs::path& path) {
        return static_cast<std::size_t>(
            std::count_if(path.begin(), path.end(), [](const fs::path& part) { return !part.empty(); }));
    };
    return parts_of(target.file) - parts_of(target.root) - 1;
}

} // namespace

std::string FileUnder::name() const
{
    return utf8_of_path(file.filename());
}

FileUnder FileUnder::sibling(std::string_view name) const
{
    FileUnder named {.root = root,
                     .file = file.parent_path() / path_from_utf8(name),
                     .stray = stray,
                     .refusal = refusal,
                     .owner_only_levels = owner_only_levels};
    if (const std::error_code refused = file_name_refusal(name); refused && !named.refusal) {
        named.refusal = static_cast<WriteRefusal>(refused.value());
    }
    return named;
}

FileUnder file_below(const std::filesystem::path& file, std::size_t levels, StrayFolder stray)
{
    std::filesystem::path root = file.parent_path();
    for (std::size_t level = 0; level < levels; ++level) {
        if (!root.has_relative_path() || !root.has_filename()) {
            return {.root = file.parent_path(), .file = file, .stray = stray, .refusal = WriteRefusal::too_many_levels};
        }
        root = root.parent_path();
    }
    return {.root = root.empty() ? std::filesystem::path(".") : root,
            .file = root.empty() ? std::filesystem::path(".") / file : file,
            .stray = stray};
}

std::error_code file_name_refusal(std::string_view name)
{
    const fs::path part = path_from_utf8(name);
    if (utf8_of_path(part) != name) {
        return WriteRefusal::unsayable_name;
    }
    const std::optional<WriteRefusal> refused = name_part_refusal(part);
    return refused ? make_error_code(*refused) : std::error_code();
}

std::error_code path_refusal(const FileUnder& target)
{
    const std::optional<WriteRefusal> refused = refusal_of_path(target);
    return refused ? make_error_code(*refused) : std::error_code();
}

WriteFolder hold_write_folder(const FileUnder& target)
{
    if (const std::optional<WriteRefusal> refused = refusal_of_path(target)) {
        // The folder the program owns, never the file: its name may be a patient's.
        logger("velmora")->warn("[FILES] écriture refusée : {} (sous {})", write_refusal_text(*refused),
                                utf8_of_path(target.root));
        return {.folder = {}, .error = *refused};
    }
    const FolderMaking making
        = target.stray == StrayFolder::replace ? FolderMaking::replace_strays : FolderMaking::make_missing;
    WriteFolder held;
    try {
        held.folder = hold_folder(target.file.parent_path(), levels_below(target), making, target.owner_only_levels);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const RefusedEntry& refused) {
        // Its text names the folder and what stood there, never a file of it.
        logger("velmora")->warn("[FILES] écriture refusée : {}", refused.what());
        return {.folder = {}, .error = WriteRefusal::stray_folder};
    } catch (const std::system_error& failure) {
        return {.folder = {}, .error = failure.code()};
    } catch (const std::exception&) {
        return {.folder = {}, .error = WriteRefusal::stray_folder};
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
    if (file_name_refusal(target.name())) {
        return false;
    }
    const WriteFolder held = hold_write_folder(target);
    return held.folder && held.folder->remove(target.name());
}

bool rename_file(const FileUnder& from, std::string_view to_name)
{
    if (file_name_refusal(from.name()) || file_name_refusal(to_name)) {
        return false;
    }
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
    const WriteFolder held = hold_write_folder({.root = root, .file = folder / ".", .owner_only_levels = 1});
    return held.folder && held.folder->restrict_to_owner();
}

} // namespace velmora::core
