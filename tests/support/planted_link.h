#pragma once

// A link planted at a folder's name by another account, leading to a folder outside the program's own that holds
// one file of its own: what a write through the link would add, move or remove there shows in outside_entries().

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "core/entry_kind.h"

namespace velmora::testing {

class PlantedLink {
public:
    // `at`: the folder's name the link takes (what stood there goes); `outside`: the folder it leads to, made with
    // the file "theirs.txt" in it.
    PlantedLink(std::filesystem::path at, std::filesystem::path outside) : at_(std::move(at)), outside_(std::move(outside))
    {
        std::filesystem::create_directories(outside_);
        std::ofstream(outside_ / "theirs.txt") << "not the program's";
        std::error_code ignored;
        std::filesystem::remove_all(at_, ignored);
        std::filesystem::create_directories(at_.parent_path());
        std::filesystem::create_directory_symlink(outside_, at_);
    }

    // The names in the outside folder: "theirs.txt" alone while nothing went through the link.
    std::set<std::string> outside_entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(outside_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    static std::set<std::string> untouched() { return {"theirs.txt"}; }

    // Whether a real folder of the program's own now stands at the link's name.
    bool replaced_by_folder() const { return core::entry_kind(at_) == core::EntryKind::folder; }
    bool still_a_link() const { return core::entry_kind(at_) == core::EntryKind::link; }

    const std::filesystem::path& at() const { return at_; }
    const std::filesystem::path& outside() const { return outside_; }

private:
    std::filesystem::path at_;
    std::filesystem::path outside_;
};

} // namespace velmora::testing
