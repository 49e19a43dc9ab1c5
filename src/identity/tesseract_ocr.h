#pragma once

// Where the Tesseract OCR engine and its language data are on a counter workstation: the engine search
// (TESSERACT_CMD, the shipped copy, the executable search path, the usual install folders), the set-up of the
// engine command and of TESSDATA_PREFIX, a version check, the one way an image is handed to the engine (over its
// standard input, never through a file), one-line reading, and the start-up diagnostics that tell which places
// were tried and which engine, if any, was found.
//
// Every decision reads its inputs from an `EngineSearchInputs` (environment, folders, path mapping), so the
// search order is tested with fake files in temporary folders. Nothing here writes to the application log.

#include <exception>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "platform/child_process.h"
#include "platform/folders.h"

class QImage;

namespace velmora::identity {

// The bare engine name, run through the executable search path when nothing better is known.
inline constexpr const char* DEFAULT_TESSERACT_CMD = "tesseract";
// The page of an outside organisation offering Windows builds of the engine.
inline constexpr const char* TESSERACT_DOWNLOAD_URL = "https://github.com/UB-Mannheim/tesseract/wiki";

// Sets an environment variable of the process (or of a test's fake environment).
using EnvironmentWriter = std::function<void(const std::string& name, const std::string& value)>;
// A path as written by the user or Windows ("C:\Program Files\..." or a local path) as a path on this machine;
// nothing when it cannot be mapped.
using PathMapper = std::function<std::optional<std::filesystem::path>(std::string_view text)>;

struct EngineSearchInputs {
    // Empty: no variable is set.
    platform::EnvironmentLookup environment{};
    // Empty: writes go nowhere.
    EnvironmentWriter set_environment{};
    // The packaged-build test (core::PACKAGED_BUILD for this program).
    bool packaged{true};
    // The folder holding the program's shipped files, and the folder of the running executable.
    std::filesystem::path bundle_dir{};
    std::filesystem::path exe_dir{};
    // The folder searched before PATH when the system asks for it (NeedCurrentDirectoryForExePath);
    // nothing: PATH alone.
    std::optional<std::filesystem::path> current_dir_first{};
    // Separator of the folders in PATH.
    char path_list_separator{std::filesystem::path::preferred_separator == '\\' ? ';' : ':'};
    // Empty: every text is taken as a local path.
    PathMapper map_path{};
};

// The running program: the process environment (written with platform::set_process_environment), the executable's
// folder for both folders, the current simulated desk's drives for Windows paths; no current-folder search on this
// machine.
EngineSearchInputs current_engine_search_inputs();

// The same with `exe_dir` as the executable's folder (the current folder when empty): what the start-up uses
// before the Qt application, which knows the executable's folder, exists.
EngineSearchInputs engine_search_inputs_for(const std::filesystem::path& exe_dir);

// %NAME%, $NAME and ${NAME} replaced by the variable's value; a reference to an unset variable stays as
// written. No escapes: "%%" and "$$" are kept.
std::string expand_environment_references(std::string_view text, const platform::EnvironmentLookup& environment);

// The two shipped engine candidates: bundle/tesseract/tesseract.exe, then exe/tesseract/tesseract.exe.
std::vector<std::filesystem::path> shipped_engine_candidates(const EngineSearchInputs& inputs);
// The first shipped candidate that is an existing file, or nothing.
std::optional<std::filesystem::path> portable_tesseract_exe(const EngineSearchInputs& inputs);
// Always exactly two: bundle/tesseract/tessdata, then exe/tesseract/tessdata, existing or not.
std::vector<std::filesystem::path> candidate_tessdata_dirs(const EngineSearchInputs& inputs);

// The engine executable, searched in order: TESSERACT_CMD, the shipped copy, the executable search path
// (PATHEXT's extensions, then the bare name when it is executable), "%ProgramFiles%\Tesseract-OCR" and
// "%ProgramFiles(x86)%\Tesseract-OCR". Reads only; errors of the injected inputs reach the caller.
std::optional<std::filesystem::path> find_tesseract_executable(const EngineSearchInputs& inputs);

// Raised by the bridge when no program can be started at the engine command.
class EngineStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by the bridge when the engine started but failed (exit status, time-out).
class EngineRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The variable set in the engine's environment for every image it reads: left alone, the engine starts one
// OpenMP thread per core, and engines running at the same time starve each other.
inline constexpr const char* ENGINE_THREAD_LIMIT_VARIABLE = "OMP_THREAD_LIMIT";
inline constexpr const char* ENGINE_THREAD_LIMIT = "1";

struct EngineImageRun {
    // The engine command: a path, or a bare name looked up in PATH.
    std::string program{};
    // The engine's options after its input and output, one word each ("--psm", "6", "-l", "eng").
    std::vector<std::string> options{};
    // Seconds the whole run may take; nothing: as long as the engine needs.
    std::optional<double> time_limit_seconds{};
    // Starts the engine; platform::start_child_process when empty.
    platform::ChildProcessStarter start_child{};
    // Measures the time limit on its monotonic time; the system's clock when null.
    std::shared_ptr<const core::Clock> clock{};
};

// Runs the engine on one image: "<program> stdin stdout <options>", the image handed over as PNG bytes on the
// engine's standard input and the text read back from its standard output, so neither is ever written to a
// file; the engine runs at normal priority, its environment the process's with OMP_THREAD_LIMIT=1. Answers the
// engine's text (UTF-8, untrimmed). Throws EngineStartError when no program can be started, EngineRunError when
// the engine fails, exceeds the time limit or does not take the image.
std::string run_engine_on_image(const QImage& image, const EngineImageRun& run);

// The facility through which the program runs the engine: one engine command shared by every OCR call
// (guarded, so each call reads the old or the new value whole). The engine inherits the process environment,
// TESSDATA_PREFIX included.
class OcrBridge {
public:
    explicit OcrBridge(int timeout_ms = 30'000);

    std::string command() const;
    void set_command(std::string command);

    // The engine's version (the last word of the first line of "--version", read on its standard output and its
    // standard error together: older engines write it on the latter).
    std::string version() const;
    // The engine's plain text for one image (handed over by run_engine_on_image, within the bridge's time-out),
    // UTF-8, untrimmed.
    std::string image_to_string(const QImage& image, const std::string& lang, const std::string& config) const;

private:
    std::string run(const std::vector<std::string>& arguments) const;

    mutable std::mutex mutex_;
    std::string command_{DEFAULT_TESSERACT_CMD};
    int timeout_ms_{};
};

// Keeps an engine command that names an existing file (unquoted, expanded); otherwise stores the search
// result when the search finds one.
void ensure_tesseract_cmd(OcrBridge& bridge, const EngineSearchInputs& inputs);

// Keeps a TESSDATA_PREFIX naming an existing folder; otherwise sets it to the first existing language data
// candidate; otherwise leaves it alone.
void ensure_tesseract_data_dir(const EngineSearchInputs& inputs);

// The message of the engine-not-found error.
std::string engine_not_found_message();

// Sets up the data folder and the engine command, then asks the engine for its version and writes
// "  [INFO] Tesseract <version> — <command>" to `out`. When no engine can be started, raises a
// std::runtime_error with engine_not_found_message(), nesting the bridge's error as its cause.
std::string init_tesseract(OcrBridge& bridge, const EngineSearchInputs& inputs, std::ostream& out);

struct SingleLineOptions {
    std::string lang{"eng"};
    int psm{7};
};

// The configuration text handed to the engine: "--psm <psm>".
std::string psm_config(int psm);

// One reading of a prepared image; the engine's text without blanks, line breaks or page breaks at either end.
std::string ocr_single_line(const OcrBridge& bridge, const QImage& img, const SingleLineOptions& options = {});

struct TesseractDiagnostics {
    bool packaged{};
    std::string bundle_dir{};
    std::string exe_dir{};
    // The engine found; nothing when none; "<erreur: kind: message>" when the search failed.
    std::optional<std::string> tesseract_exe{};
    std::vector<std::string> tessdata_candidates{};

    // {'packaged': True, 'bundle_dir': '...', 'exe_dir': '...', 'tesseract_exe': None,
    //  'tessdata_candidates': ['...', '...']}
    std::string text() const;
    nlohmann::ordered_json to_json() const;
};

// The five entries, in order; a failing search becomes the "<erreur: " text. Changes nothing.
TesseractDiagnostics diagnostics(const EngineSearchInputs& inputs);

// "<erreur: kind: message>" for an exception (kind: its standard class, such as runtime_error).
std::string error_text(const std::exception& error);

} // namespace velmora::identity
