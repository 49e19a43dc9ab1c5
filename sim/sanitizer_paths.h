#pragma once
// The files and folders the sanitizers' runtimes are told to read and write by their options: a program whose
// runtime cannot reach them stops before its main (a suppression file it cannot read) or writes its reports where
// no one looks (a log path hidden), as where the counter runs with temporary folders of its own.
#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/folders.h"

namespace velmora::sim {

// The variables the runtimes read their options from.
inline constexpr std::array<const char*, 4> SANITIZER_OPTION_VARIABLES
    = {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"};

// What `options` names, read as a runtime reads them (`name=value` apart by blanks, colons or commas, a value in
// single or double quotes taken whole): the file of each `suppressions`, `include`, `include_if_exists` and
// `external_symbolizer_path`, the folder of `coverage_dir`, and the folder `log_path` lies in (the runtime writes
// `<log_path>.<pid>` there). Absolute paths only: "stderr" and "stdout" are no file, and a relative path is the
// program's own folder's.
std::vector<std::filesystem::path> sanitizer_option_paths(std::string_view options);

// What the options of every variable above, as `environment` gives them, name.
std::vector<std::filesystem::path> sanitizer_paths(const platform::EnvironmentLookup& environment);

} // namespace velmora::sim
