/*
 * Works out how the program runs and where its folders are, then logs this at start-up with the
 * presence of the configuration and data paths. RuntimeFacts is the input to detect_runtime,
 * bundle_dir and exe_dir, so they can be run on facts other than those of the current process.
 * log_startup_diagnostics combines them, writes each finding through _emit and returns the same
 * findings, which to_json turns into an object. A failure on the way becomes an error text in the
 * result, next to the sections already gathered.
 */
#include "infra/runtime_diag.h"

#include "core/exception_barrier.h"

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <system_error>
#include <typeinfo>

#include <QCoreApplication>

#include "core/build_kind.h"
#include "core/filesystem_steps.h"
#include "core/utf8_path.h"
#include "core/values.h"

namespace velmora::infra {

namespace {

// "kind('message')" of the exception being handled.
std::string current_error_repr()
{
    // The bare throw raises the current exception again to learn its type, so this must be called
    // from within a catch block; with no exception in flight it ends the program. Types outside
    // std::exception have no message and give the type name with "()".
    try {
        throw;
    } catch (const std::exception& error) {
        return core::demangled_type_name(&typeid(error)) + "(" + core::py_repr_text(error.what()) + ")";
    } catch (...) {
        return core::demangled_type_name(abi::__cxa_current_exception_type()) + "()";
    }
}

// The folder of a path made absolute and normalised ("a/./b/" reads as "a/b").
std::filesystem::path folder_of(const std::filesystem::path& path)
{
    auto normal = core::absolute_path(path).lexically_normal();
    // Normalising keeps a trailing slash, which leaves an empty file name: "/opt/app/bin/" must
    // first become "/opt/app/bin" for its parent to be "/opt/app". A bare root has no relative
    // part and is left alone.
    if (normal.has_relative_path() && normal.filename().empty()) {
        normal = normal.parent_path();
    }
    return normal.parent_path();
}

// Writes to whichever alternative is held; a null logger or an empty function drops the message.
// The text goes to spdlog as an argument of "{}", so braces in a path are not read as format
// fields.
void _emit(const DiagLogger& logger, const std::string& message)
{
    if (const auto* log = std::get_if<std::shared_ptr<spdlog::logger>>(&logger); log != nullptr && *log) {
        (*log)->info("{}", message);
    } else if (const auto* write = std::get_if<std::function<void(const std::string&)>>(&logger);
               write != nullptr && *write) {
        (*write)(message);
    }
}

std::string flag_text(bool value)
{
    return value ? "True" : "False";
}

} // namespace

RuntimeFacts current_runtime_facts()
{
    RuntimeFacts facts;
    facts.frozen = core::PACKAGED_BUILD;
    facts.compiled = true;
    // Qt knows the executable's path once the application object exists; before that, the field
    // keeps its default, an empty path.
    if (QCoreApplication::instance() != nullptr) {
        facts.executable = core::path_from_utf8(QCoreApplication::applicationFilePath().toStdString());
    }
    return facts;
}

// Packaging wins over compilation: facts with both flags set give "frozen". As
// current_runtime_facts sets `compiled`, "source" can come only from facts filled in elsewhere.
std::string detect_runtime(const RuntimeFacts& facts)
{
    if (facts.frozen) {
        return "frozen";
    }
    return facts.compiled ? "compiled" : "source";
}

// A packaged program looks in its extraction folder, or beside the executable when none is given;
// otherwise module_file decides and the executable plays no part.
std::filesystem::path bundle_dir(const std::filesystem::path& module_file, const RuntimeFacts& facts)
{
    if (facts.frozen) {
        return facts.extraction_dir ? *facts.extraction_dir : exe_dir(facts);
    }
    return folder_of(module_file);
}

std::filesystem::path exe_dir(const RuntimeFacts& facts)
{
    return folder_of(facts.executable);
}

// Sections that were not gathered leave their key out rather than null, and ordered_json keeps the
// keys in insertion order. If a data label occurs twice, the later entry replaces the earlier one.
nlohmann::ordered_json to_json(const StartupDiagnostics& diagnostics)
{
    const auto presence = [](const PathPresence& entry) {
        return nlohmann::ordered_json{{"path", entry.path}, {"exists", entry.exists}};
    };
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (diagnostics.runtime) {
        json["mode"] = diagnostics.runtime->mode;
        json["bundle_dir"] = diagnostics.runtime->bundle_dir;
        json["exe_dir"] = diagnostics.runtime->exe_dir;
        json["executable"] = diagnostics.runtime->executable;
    }
    if (diagnostics.config) {
        json["config"] = presence(*diagnostics.config);
    }
    if (diagnostics.data) {
        nlohmann::ordered_json data = nlohmann::ordered_json::object();
        for (const auto& [label, entry] : *diagnostics.data) {
            data[label] = presence(entry);
        }
        json["data"] = std::move(data);
    }
    if (diagnostics.error) {
        json["error"] = *diagnostics.error;
    }
    return json;
}

StartupDiagnostics log_startup_diagnostics(const DiagLogger& logger, const StartupDiagnosticsInputs& inputs)
{
    const std::string tag = "[DIAG " + inputs.app_name + "] ";
    StartupDiagnostics diagnostics;
    try {
        StartupDiagnostics::Runtime runtime;
        runtime.mode = detect_runtime(inputs.facts);
        runtime.bundle_dir = core::utf8_of_path(bundle_dir(inputs.module_file, inputs.facts));
        runtime.exe_dir = core::utf8_of_path(exe_dir(inputs.facts));
        runtime.executable = core::utf8_of_path(inputs.facts.executable);
        // Stored before the line is written, so a logger that throws does not cost the caller this
        // section; the config section does the same.
        diagnostics.runtime = runtime;
        _emit(logger, tag + "runtime=" + runtime.mode + " bundle_dir=" + runtime.bundle_dir
                         + " exe_dir=" + runtime.exe_dir + " executable=" + runtime.executable);

        if (inputs.config_path && !inputs.config_path->empty()) {
            std::error_code error;
            // The error_code overload turns a path that cannot be examined into "False" instead of
            // an exception. A folder at this path also reads as False, whereas the data paths
            // below accept any kind of entry.
            const bool exists = std::filesystem::is_regular_file(*inputs.config_path, error);
            diagnostics.config = PathPresence {core::utf8_of_path(*inputs.config_path), exists};
            _emit(logger, tag + "config=" + core::utf8_of_path(*inputs.config_path) + " existe=" + flag_text(exists));
        }

        std::vector<std::pair<std::string, PathPresence>> data;
        for (const auto& [label, path] : inputs.data_paths) {
            std::error_code error;
            const bool exists = std::filesystem::exists(path, error);
            data.emplace_back(label, PathPresence {core::utf8_of_path(path), exists});
            _emit(logger,
                  tag + "data[" + label + "]=" + core::utf8_of_path(path) + " existe=" + flag_text(exists)
                      + (exists ? "" : "  <<< INTROUVABLE"));
        }
        // Data is published after the whole loop: an exception midway leaves the section unset,
        // with config and runtime kept. An empty list leaves it unset too, so to_json writes no
        // "data" key.
        if (!data.empty()) {
            diagnostics.data = std::move(data);
        }
    } catch (...) {
        // The logger itself may be what failed, so writing the failure line can throw again. The
        // error is stored first, and the inner catch keeps that second exception from reaching the
        // caller.
        try {
            const std::string error = current_error_repr();
            if (!diagnostics.error) {
                diagnostics.error = error;
            }
            _emit(logger, tag + "echec diagnostics: " + error);
        } catch (...) {
            // The failure line could not be written either: the returned error still tells it.
        }
    }
    return diagnostics;
}

} // namespace velmora::infra
