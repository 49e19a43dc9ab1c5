// The one door of every write (core/file_under.h), asked for any path and any name below a root where links (to
// a folder or a file outside, to "..", to the root itself, dangling), second names of a file outside, files and
// folders were planted. Properties, whatever the path, the name, the writer and what stands at each name:
// - nothing outside the root changes;
// - inside the root nothing changes but the entry asked for (and, renamed or moved, its other name, with what it
//   holds when it is a folder) and the folders on its way below the root (made, or what stood at their names
//   replaced by a folder);
// - a write said saved is where it was asked: the file's path is its root's then plain names that are each a
//   folder now, never a link, and a file name said as it is (UTF-8 both ways), where the file holds what was
//   written (appended: ends with it); a removal said done took what stood at that very path; a rename said done
//   put what stood at the old name at the new one, one plain name in the same folder;
// - a folder held is the folder asked for: it lists what the path's folder holds;
// - a path that core::path_refusal refuses is never written, held or removed, and the writers that give an error
//   give that refusal; nor is a file_below given more levels than its path holds, or a sibling's name that is not
//   one name.
// The input: the planted entries, then the writer, the path's parts and a name, each taken from a vocabulary of
// the forms that open doors (".", "..", "", "a/b", "../y", "L/y", ":", "\", bytes that are no UTF-8, U+FFFD) or
// as raw bytes, then the bytes written.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/append_write.h"
#include "core/atomic_write.h"
#include "core/document_write.h"
#include "core/file_under.h"
#include "core/files.h"
#include "core/utf8_path.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;
namespace core = velmora::core;
using velmora::fuzz::check;

const velmora::fuzz::ScratchFolder scratch("file_under");

constexpr std::size_t MAX_PLANTED = 8;
constexpr std::size_t MAX_PARTS = 5;
constexpr std::size_t MAX_NAME_BYTES = 255;

// Names a path may be made of: plain ones that the planted entries share, and every form that could open another
// door than the one named.
const std::vector<std::string>& vocabulary()
{
    static const std::vector<std::string> words = {
        "a",        "b",
        "L",        "x",
        "y",        "f.txt",
        ".",        "..",
        "",         "a/b",
        "../y",     "L/y",
        "x\\y",     "x:y",
        "\xFF",     "\xEF\xBF\xBD",
        "\xC3\xA9", std::string("x\0y", 3),
        "./x",      "x/",
        "//x",      "...",
    };
    return words;
}

std::string word(velmora::fuzz::FuzzInput& input)
{
    const std::uint8_t choice = input.byte();
    if (choice < 0xE0) {
        return vocabulary()[choice % vocabulary().size()];
    }
    return std::string(input.field());
}

bool plain(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos && name.size() <= MAX_NAME_BYTES;
}

// Every entry below `top` as it stands, never followed: a link's target, a file's bytes, its identity for a second
// name; the keys relative to `top`.
std::map<fs::path, std::string> tree_of(const fs::path& top, const fs::path& left_out = {})
{
    std::map<fs::path, std::string> tree;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path& at = it->path();
        if (!left_out.empty() && at == left_out) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat info { };
        if (::lstat(at.c_str(), &info) != 0) {
            velmora::fuzz::property_broken("an entry listed cannot be read");
        }
        std::string seen;
        if (S_ISLNK(info.st_mode)) {
            seen = "link " + fs::read_symlink(at).native();
        } else if (S_ISREG(info.st_mode)) {
            seen = "file " + std::to_string(info.st_ino) + " " + core::read_file_bytes(at).value_or("(unread)");
        } else if (S_ISDIR(info.st_mode)) {
            seen = "folder";
        } else {
            seen = "other";
        }
        tree.emplace(at.lexically_relative(top), std::move(seen));
    }
    check(!error, "the planted tree is listed");
    return tree;
}

// The parts of `file` after those of `top` (compared as they are spelled, the empty one of a separator at the end
// of `top` left out); nothing when `file` does not begin with them.
std::optional<std::vector<std::string>> parts_below(const fs::path& top, const fs::path& file)
{
    auto part = file.begin();
    for (const fs::path& top_part : top) {
        if (top_part.empty()) {
            continue;
        }
        if (part == file.end() || *part != top_part) {
            return std::nullopt;
        }
        ++part;
    }
    std::vector<std::string> below;
    for (; part != file.end(); ++part) {
        below.push_back(part->native());
    }
    return below;
}

// The path below the root that `file` names, when it names one by plain names alone.
std::optional<fs::path> plain_path_below(const fs::path& root, const fs::path& file)
{
    const std::optional<std::vector<std::string>> parts = parts_below(root, file);
    if (!parts || parts->empty()) {
        return std::nullopt;
    }
    fs::path below;
    for (const std::string& part : *parts) {
        if (!plain(part)) {
            return std::nullopt;
        }
        below /= part;
    }
    return below;
}

bool said_as_it_is(const std::string& name)
{
    return core::path_from_utf8(core::utf8_of_path(fs::path(name))).native() == name;
}

// A write said saved: below its root by plain names, each folder a folder now, the name said as it is, the file
// holding `bytes` (ending with them when appended).
void check_saved_where_asked(const core::FileUnder& target, std::string_view bytes, bool appended)
{
    const std::optional<std::vector<std::string>> parts = parts_below(target.root, target.file);
    check(parts && !parts->empty(), "a saved file lies below its root");
    fs::path reached = target.root;
    for (std::size_t i = 0; i < parts->size(); ++i) {
        const std::string& part = (*parts)[i];
        check(plain(part), "a saved file's path holds plain names alone, no . or .. part");
        check(said_as_it_is(part), "a saved file's path holds names said as they are");
        reached /= part;
        struct stat info { };
        check(::lstat(reached.c_str(), &info) == 0, "a saved file's path leads to it");
        if (i + 1 < parts->size()) {
            check(S_ISDIR(info.st_mode), "a saved file's folders are folders, never links");
        } else {
            check(S_ISREG(info.st_mode), "a saved file is a file of its own");
        }
    }
    const std::optional<std::string> held = core::read_file_bytes(reached);
    check(held.has_value(), "a saved file is read back");
    check(appended ? held->ends_with(bytes) : *held == bytes, "a saved file holds what was written");
}

// What was planted: the outside folder (a folder `t` with a file, a file beside), the root's entries and a file
// `src.txt` of the root that a move may take.
struct Planted {
    fs::path root;
    fs::path outside;
};

Planted plant(velmora::fuzz::FuzzInput& input)
{
    const Planted planted {.root = scratch.path() / "root", .outside = scratch.path() / "outside"};
    fs::remove_all(planted.root);
    fs::remove_all(planted.outside);
    fs::remove_all(scratch.path() / "f.txt");
    fs::remove_all(scratch.path() / "x");
    fs::remove_all(scratch.path() / "y");
    fs::create_directories(planted.outside / "t");
    velmora::fuzz::write_bytes(planted.outside / "t" / "f.txt", "outside, in t");
    velmora::fuzz::write_bytes(planted.outside / "f.txt", "outside");
    velmora::fuzz::write_bytes(scratch.path() / "f.txt", "beside the root");
    fs::create_directories(planted.root);
    velmora::fuzz::write_bytes(planted.root / "src.txt", "moved");

    std::vector<fs::path> folders = {planted.root};
    const std::size_t count = input.byte() % (MAX_PLANTED + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path parent = folders[input.byte() % folders.size()];
        const std::string name = word(input);
        const unsigned kind = input.byte() % 8U;
        if (!plain(name)) {
            continue;
        }
        const fs::path at = parent / name;
        std::error_code error;
        if (fs::symlink_status(at, error).type() != fs::file_type::not_found) {
            continue;
        }
        switch (kind) {
        case 0:
            fs::create_directory(at, error);
            if (!error) {
                folders.push_back(at);
            }
            break;
        case 1:
            velmora::fuzz::write_bytes(at, "inside " + std::to_string(i));
            break;
        case 2:
            fs::create_directory_symlink(planted.outside / "t", at, error);
            break;
        case 3:
            fs::create_symlink(planted.outside / "f.txt", at, error);
            break;
        case 4:
            fs::create_directory_symlink("..", at, error);
            break;
        case 5:
            fs::create_directory_symlink(planted.root, at, error);
            break;
        case 6:
            fs::create_symlink(planted.outside / "nowhere", at, error);
            break;
        default:
            fs::create_hard_link(planted.outside / "f.txt", at, error);
            break;
        }
    }
    return planted;
}

enum class Writer { replaced, replacer, appended, document, removed, renamed, sibling, moved_in, moved_out, held };
constexpr int WRITERS = 10;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmora::fuzz::FuzzInput input(data, size);
    const Planted planted = plant(input);
    const auto writer = static_cast<Writer>(input.byte() % WRITERS);
    const core::StrayFolder stray = input.flag() ? core::StrayFolder::refuse : core::StrayFolder::replace;
    const std::uint8_t form = input.byte();
    // The path: the root (or another spelling of it, or the outside folder) then the parts.
    const fs::path starts[]
        = {planted.root, planted.root / ".", planted.root / "..", planted.outside, planted.root / ""};
    const bool below_file = (form & 0x80U) != 0;
    bool too_many_levels = false;
    fs::path file = below_file ? planted.root : starts[form % std::size(starts)];
    const std::size_t part_count = 1 + input.byte() % MAX_PARTS;
    for (std::size_t i = 0; i < part_count; ++i) {
        // Joined as text: a part that begins with "/" stays below what is before it, never names a path of its own.
        file = fs::path(file.native() + "/" + word(input));
    }
    const std::string name = word(input);
    const std::string bytes(input.rest());

    core::FileUnder target {
        .root = (form & 0x40U) != 0 ? planted.root / "" : planted.root, .file = file, .stray = stray};
    if (below_file) {
        // The root or above it, never a folder below it (a root is trusted, opened as it is), or more levels than
        // the path holds.
        const std::size_t folders_below = parts_below(planted.root, file).value_or(std::vector<std::string> {}).size();
        const std::size_t extra = (form >> 4U) & 0x3U;
        too_many_levels = extra == 3;
        const std::size_t levels = too_many_levels ? 64 : (folders_below == 0 ? 0 : folders_below - 1) + extra;
        target = core::file_below(file, levels, stray);
    }
    const core::FileUnder asked = writer == Writer::sibling ? target.sibling(name) : target;
    const std::error_code refused = core::path_refusal(asked);

    const std::map<fs::path, std::string> outside_before = tree_of(scratch.path(), planted.root);
    const std::map<fs::path, std::string> inside_before = tree_of(planted.root);
    const core::FileUnder source {.root = planted.root, .file = planted.root / "src.txt"};
    const core::FileUnder moved_to {.root = planted.root, .file = planted.root / "moved_out.txt"};

    bool done = false;
    std::error_code told;
    switch (writer) {
    case Writer::replaced:
    case Writer::sibling:
        done = core::write_file_atomic(asked, bytes);
        break;
    case Writer::replacer:
        done = core::FileReplacer().write(asked, bytes).saved();
        break;
    case Writer::appended:
        told = core::append_to_file(asked, bytes);
        done = !told;
        break;
    case Writer::document:
        try {
            core::write_document(asked, bytes);
            done = true;
        } catch (const core::DocumentError&) { }
        break;
    case Writer::removed:
        done = core::remove_file(asked);
        break;
    case Writer::renamed:
        done = core::rename_file(asked, name);
        break;
    case Writer::moved_in:
        done = core::move_file(source, asked);
        break;
    case Writer::moved_out:
        done = core::move_file(asked, moved_to);
        break;
    case Writer::held: {
        const core::WriteFolder held = core::hold_write_folder(asked);
        told = held.error;
        done = held.folder != nullptr;
        check(done == !held.error, "a folder is held or an error says why");
        if (done) {
            std::set<std::string> listed;
            for (const core::HeldEntry& entry : held.folder->list()) {
                listed.insert(entry.name);
            }
            const std::optional<fs::path> folder = plain_path_below(planted.root, asked.file.parent_path());
            std::set<std::string> there;
            for (const auto& [path, seen] : tree_of(planted.root)) {
                if (folder ? path.parent_path() == *folder : path.parent_path().empty()) {
                    there.insert(core::utf8_of_path(path.filename()));
                }
            }
            check(folder.has_value()
                      || parts_below(planted.root, asked.file.parent_path()) == std::vector<std::string> {},
                  "a folder held lies below the root by plain names");
            check(listed == there, "a folder held is the folder asked for");
        }
        break;
    }
    }

    check(tree_of(scratch.path(), planted.root) == outside_before, "nothing outside the root changes");
    check(!too_many_levels || !done, "more levels than the path holds are never taken");
    check(writer != Writer::sibling || plain(name) || !done, "a sibling's name that is not one name is never taken");
    if (refused) {
        check(!done, "a refused path is never written, held or removed");
        check(!told || told == refused, "the writer's error is the path's refusal");
    }

    // What may change inside the root: the folders on the way (each path below the root made of the plain names its
    // file begins with: a write that fails, a last "." naming the folder itself, may have made them), and the entry
    // asked for with what it holds (a folder renamed or moved takes its entries along), at each of its names.
    std::set<fs::path> on_the_way;
    std::set<fs::path> asked_entries;
    const auto allow = [&](const core::FileUnder& changed) {
        fs::path below;
        const std::vector<std::string> parts
            = parts_below(planted.root, changed.file).value_or(std::vector<std::string> {});
        for (std::size_t i = 0; i < parts.size() && plain(parts[i]); ++i) {
            below /= parts[i];
            on_the_way.insert(below);
            if (i + 1 == parts.size()) {
                asked_entries.insert(below);
            }
        }
    };
    allow(asked);
    if (writer == Writer::renamed && plain(name)) {
        allow({.root = asked.root, .file = asked.file.parent_path() / name});
    }
    if (writer == Writer::moved_in) {
        allow(source);
    }
    if (writer == Writer::moved_out) {
        allow(moved_to);
    }
    const auto may_change = [&](const fs::path& entry) {
        if (on_the_way.contains(entry)) {
            return true;
        }
        for (fs::path above = entry.parent_path(); !above.empty(); above = above.parent_path()) {
            if (asked_entries.contains(above)) {
                return true;
            }
        }
        return false;
    };
    const std::map<fs::path, std::string> inside_after = tree_of(planted.root);
    std::set<fs::path> entries;
    for (const auto& [path, seen] : inside_before) {
        entries.insert(path);
    }
    for (const auto& [path, seen] : inside_after) {
        entries.insert(path);
    }
    for (const fs::path& entry : entries) {
        const auto before = inside_before.find(entry);
        const auto after = inside_after.find(entry);
        const bool same
            = before != inside_before.end() && after != inside_after.end() && before->second == after->second;
        check(same || may_change(entry), "inside the root only the file asked for and the folders on its way change");
    }

    if (!done) {
        return 0;
    }
    const std::optional<fs::path> below = plain_path_below(planted.root, asked.file);
    switch (writer) {
    case Writer::replaced:
    case Writer::replacer:
    case Writer::document:
    case Writer::sibling:
        check_saved_where_asked(asked, bytes, false);
        break;
    case Writer::appended:
        check_saved_where_asked(asked, bytes, true);
        break;
    case Writer::moved_in:
        check_saved_where_asked(asked, "moved", false);
        break;
    case Writer::removed:
        check(below && inside_before.contains(*below) && !inside_after.contains(*below),
              "a removal took what stood at the path asked for");
        break;
    case Writer::moved_out:
    case Writer::renamed: {
        if (writer == Writer::renamed) {
            check(plain(name) && said_as_it_is(name), "a new name is one plain name said as it is");
        }
        const fs::path new_name = writer == Writer::renamed && below ? below->parent_path() / name : "moved_out.txt";
        check(below && inside_before.contains(*below), "a rename or a move took what stood at the path asked for");
        check(*below == new_name || !inside_after.contains(*below), "a rename or a move left nothing at the old name");
        check(inside_after.contains(new_name) && inside_after.at(new_name) == inside_before.at(*below),
              "a rename or a move put it at its new name");
        break;
    }
    case Writer::held:
        break;
    }
    return 0;
}
