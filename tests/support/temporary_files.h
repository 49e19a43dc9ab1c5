#pragma once

// The temporary files a replacing write left beside its target: each write makes its own under a fresh name
// ("<stem>.<random><extension>.tmp", core/atomic_write.h), so a test looks for any of them, not for one name.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace velmora::testing {

inline std::vector<std::string> temporary_files_beside(const std::filesystem::path& target)
{
    std::vector<std::string> names;
    const std::string stem = target.stem().string() + ".";
    std::error_code error;
    for (std::filesystem::directory_iterator entry(target.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with(stem) && name.ends_with(".tmp")) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace velmora::testing
