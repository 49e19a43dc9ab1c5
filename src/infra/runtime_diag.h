#pragma once

// Start-up diagnostics: how the program was built and started (its run mode), which folders it looks in for
// its shipped data, and whether each critical file is there. The lines, tagged "[DIAG <app>]", tell support
// remotely why a workstation no longer finds its OCR engine or data files. Nothing here may break the start.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

namespace velmora::infra {

// What the build and the process say about themselves.
struct RuntimeFacts {
    // The marker a frozen build (program and data packed together) sets.
    bool frozen = false;
    // The folder a self-extracting frozen build unpacked itself into; nothing for a one-folder build.
    std::optional<std::filesystem::path> extraction_dir{};
    // The marker of a module compiled to native code.
    bool compiled = false;
    // Path of the running executable.
    std::filesystem::path executable{};
};

// The facts of this process: the frozen marker and extraction folder as the build defines them (the
// packaged-build marker core::PACKAGED_BUILD; not set by default), the compiled marker (this module is native code), and the
// executable's path as Qt reports it (empty before the Qt application exists).
RuntimeFacts current_runtime_facts();

// "frozen" when the frozen marker is set, else "compiled" when the compiled marker is, else "source".
std::string detect_runtime(const RuntimeFacts& facts);

// The folder holding a component's shipped data: in a frozen build, the extraction folder when there is one,
// else the executable's folder; otherwise the folder of `module_file` (made absolute), whether it exists or not.
std::filesystem::path bundle_dir(const std::filesystem::path& module_file, const RuntimeFacts& facts);

// The folder of the running executable.
std::filesystem::path exe_dir(const RuntimeFacts& facts);

// Where the lines go: nowhere, a logger (at info level), or a function receiving each line.
using DiagLogger = std::variant<std::monostate, std::shared_ptr<spdlog::logger>,
                                std::function<void(const std::string&)>>;

struct PathPresence {
    std::string path;
    bool exists = false;

    bool operator==(const PathPresence&) const = default;
};

// What the diagnostics collected; each part is present only once it was gathered.
struct StartupDiagnostics {
    struct Runtime {
        std::string mode;
        std::string bundle_dir;
        std::string exe_dir;
        std::string executable;
    };

    std::optional<Runtime> runtime;
    std::optional<PathPresence> config;
    // In the order of the data paths; nothing when no entry was examined or the examination failed.
    std::optional<std::vector<std::pair<std::string, PathPresence>>> data;
    // Kind and message of the error that stopped the diagnostics.
    std::optional<std::string> error;
};

// {"mode", "bundle_dir", "exe_dir", "executable", "config": {"path", "exists"}, "data": {label: {"path",
// "exists"}}, "error"}, each key only when present.
nlohmann::ordered_json to_json(const StartupDiagnostics& diagnostics);

using DataPaths = std::vector<std::pair<std::string, std::filesystem::path>>;

struct StartupDiagnosticsInputs {
    std::string app_name;
    // A file of the calling component (its shipped data lie beside it in a non-frozen build).
    std::filesystem::path module_file;
    // Label -> path, in the order the lines are written.
    DataPaths data_paths{};
    // No config line when empty.
    std::optional<std::filesystem::path> config_path{};
    RuntimeFacts facts{};
};

// Writes the start-up lines through `logger`:
//   "[DIAG <app>] runtime=<mode> bundle_dir=<dir> exe_dir=<dir> executable=<path>"
//   "[DIAG <app>] config=<path> existe=True|False"                  (a folder counts as absent)
//   "[DIAG <app>] data[<label>]=<path> existe=True|False[  <<< INTROUVABLE]"   (one per data path)
// and returns what it collected. When a step fails, the rest is skipped, the line
// "[DIAG <app>] echec diagnostics: <error>" is attempted, and the error is recorded. Never throws.
StartupDiagnostics log_startup_diagnostics(const DiagLogger& logger, const StartupDiagnosticsInputs& inputs);

} // namespace velmora::infra
