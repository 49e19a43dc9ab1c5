#include "identity/tesseract_ocr.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <ostream>
#include <system_error>
#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include "core/ascii.h"
#include "core/build_kind.h"
#include "core/filesystem_steps.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"

namespace velmora::identity {

namespace fs = std::filesystem;

namespace {

std::string strip_quotes(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == '"') {
        ++begin;
    }
    while (end > begin && text[end - 1] == '"') {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> variable(const EngineSearchInputs& inputs, const std::string& name)
{
    return inputs.environment ? inputs.environment(name) : std::nullopt;
}

std::optional<fs::path> local_path(const EngineSearchInputs& inputs, std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    return inputs.map_path ? inputs.map_path(text) : std::optional(core::path_from_utf8(text));
}

// An existing file that is not a folder; a link to such a file passes.
bool passes_file_test(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool passes_folder_test(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool is_executable_file(const fs::path& path)
{
    std::error_code error;
    const auto permissions = fs::status(path, error).permissions();
    return !error && passes_file_test(path)
        && (permissions & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            parts.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

bool is_name_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// "C:\Program Files" and the like: a drive letter and a colon.
bool is_windows_text(std::string_view text)
{
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 && text[1] == ':';
}

// The install folder joined with Tesseract-OCR\tesseract.exe, with the separator the folder is written with.
std::string install_candidate(const std::string& program_files)
{
    if (is_windows_text(program_files)) {
        const bool ends_with_separator = program_files.ends_with('\\') || program_files.ends_with('/');
        return program_files + (ends_with_separator ? "" : "\\") + "Tesseract-OCR\\tesseract.exe";
    }
    return core::utf8_of_path(core::path_from_utf8(program_files) / "Tesseract-OCR" / "tesseract.exe");
}

std::optional<fs::path> from_tesseract_cmd(const EngineSearchInputs& inputs)
{
    const std::string value(core::ascii_trim(variable(inputs, "TESSERACT_CMD").value_or("")));
    if (value.empty()) {
        return std::nullopt;
    }
    const std::string expanded = expand_environment_references(strip_quotes(value), inputs.environment);
    const auto path = local_path(inputs, expanded);
    return path && passes_file_test(*path) ? path : std::nullopt;
}

std::optional<fs::path> from_search_path(const EngineSearchInputs& inputs)
{
    std::vector<fs::path> folders;
    if (inputs.current_dir_first) {
        folders.push_back(*inputs.current_dir_first);
    }
    // Only absolute entries: ".", a relative folder or a drive-relative one would reach the current folder.
    for (const std::string& entry : split(variable(inputs, "PATH").value_or(""), inputs.path_list_separator)) {
        if (const auto folder = local_path(inputs, strip_quotes(entry)); folder && folder->is_absolute()) {
            folders.push_back(*folder);
        }
    }
    const std::vector<std::string> extensions = split(variable(inputs, "PATHEXT").value_or(""), ';');
    for (const fs::path& folder : folders) {
        for (const std::string& extension : extensions) {
            for (const std::string& spelling : {extension, core::ascii_lower(extension)}) {
                const fs::path candidate = folder / core::path_from_utf8("tesseract" + spelling);
                if (passes_file_test(candidate)) {
                    return candidate;
                }
            }
        }
        // The rule of this machine: a program without extension that may be executed.
        if (const fs::path bare = folder / core::path_from_utf8(DEFAULT_TESSERACT_CMD); is_executable_file(bare)) {
            return bare;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> from_install_folders(const EngineSearchInputs& inputs)
{
    const std::pair<const char*, const char*> folders[] = {
        {"ProgramFiles", "C:\\Program Files"},
        {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
    };
    for (const auto& [name, fallback] : folders) {
        const auto path = local_path(inputs, install_candidate(variable(inputs, name).value_or(fallback)));
        if (path && passes_file_test(*path)) {
            return path;
        }
    }
    return std::nullopt;
}

std::string error_kind(const std::exception& error)
{
    if (dynamic_cast<const fs::filesystem_error*>(&error)) {
        return "filesystem_error";
    }
    if (dynamic_cast<const std::system_error*>(&error)) {
        return "system_error";
    }
    if (dynamic_cast<const std::invalid_argument*>(&error)) {
        return "invalid_argument";
    }
    if (dynamic_cast<const std::out_of_range*>(&error)) {
        return "out_of_range";
    }
    if (dynamic_cast<const std::logic_error*>(&error)) {
        return "logic_error";
    }
    if (dynamic_cast<const std::runtime_error*>(&error)) {
        return "runtime_error";
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        return "bad_alloc";
    }
    return "exception";
}

// Largest piece of the engine's output taken in one read; a page of text is far shorter.
constexpr std::size_t ENGINE_OUTPUT_CHUNK_BYTES = 64 * 1024;
// Without a time limit, each wait for the engine lasts this long and is then repeated.
constexpr double ENGINE_UNLIMITED_WAIT_SECONDS = 60.0;

QByteArray png_bytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw EngineRunError("the image cannot be encoded for the OCR engine");
    }
    return bytes;
}

// The time left to a run with a limit, measured on a monotonic clock.
class RunDeadline {
public:
    RunDeadline(std::optional<double> limit_seconds, std::shared_ptr<const core::Clock> clock)
        : clock_(clock ? std::move(clock) : std::make_shared<const core::SystemClock>())
        , limit_(limit_seconds)
        , started_(clock_->monotonic())
    {
    }

    // Seconds the next wait may last: the rest of the limit, or a long wait without limit.
    double next_wait() const
    {
        return limit_ ? std::max(0.0, *limit_ - (clock_->monotonic() - started_)) : ENGINE_UNLIMITED_WAIT_SECONDS;
    }
    bool passed() const { return limit_ && clock_->monotonic() - started_ >= *limit_; }

private:
    std::shared_ptr<const core::Clock> clock_;
    std::optional<double> limit_;
    double started_;
};

[[noreturn]] void engine_too_slow(platform::ChildProcess& engine)
{
    engine.kill();
    throw EngineRunError("the engine did not answer in time");
}

// The engine's end, waited for within the run's deadline (the engine killed past it).
platform::ExitStatus wait_for_engine(platform::ChildProcess& engine, const RunDeadline& deadline)
{
    std::optional<platform::ExitStatus> status;
    while (!status) {
        if (deadline.passed()) {
            engine_too_slow(engine);
        }
        status = engine.wait_for_exit(deadline.next_wait());
    }
    return *status;
}

std::vector<std::string> config_words(const std::string& config)
{
    std::vector<std::string> words;
    for (const QString& word : QString::fromStdString(config).split(QChar(' '), Qt::SkipEmptyParts)) {
        words.push_back(word.toStdString());
    }
    return words;
}

} // namespace

EngineSearchInputs current_engine_search_inputs()
{
    return engine_search_inputs_for(core::path_from_utf8(QCoreApplication::applicationDirPath().toStdString()));
}

EngineSearchInputs engine_search_inputs_for(const fs::path& exe_dir)
{
    const fs::path folder = exe_dir.empty() ? core::current_folder() : core::absolute_path(exe_dir);
    return EngineSearchInputs {
        .environment = platform::process_environment(),
        .set_environment = &platform::set_process_environment,
        .packaged = core::PACKAGED_BUILD,
        .bundle_dir = folder,
        .exe_dir = folder,
        .current_dir_first = std::nullopt,
        .map_path = [](std::string_view text) { return platform::map_windows_path(text); },
    };
}

std::string expand_environment_references(std::string_view text, const platform::EnvironmentLookup& environment)
{
    const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
        return environment && !name.empty() ? environment(name) : std::nullopt;
    };
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '%') {
            const std::size_t close = text.find('%', i + 1);
            if (close != std::string_view::npos) {
                const std::string name(text.substr(i + 1, close - i - 1));
                if (const auto value = lookup(name)) {
                    out += *value;
                    i = close + 1;
                    continue;
                }
            }
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            const std::size_t close = text.find('}', i + 2);
            if (close != std::string_view::npos) {
                if (const auto value = lookup(std::string(text.substr(i + 2, close - i - 2)))) {
                    out += *value;
                    i = close + 1;
                    continue;
                }
            }
        } else if (c == '$') {
            std::size_t end = i + 1;
            while (end < text.size() && is_name_char(text[end])) {
                ++end;
            }
            if (const auto value = lookup(std::string(text.substr(i + 1, end - i - 1)))) {
                out += *value;
                i = end;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

std::vector<fs::path> shipped_engine_candidates(const EngineSearchInputs& inputs)
{
    return {inputs.bundle_dir / "tesseract" / "tesseract.exe", inputs.exe_dir / "tesseract" / "tesseract.exe"};
}

std::optional<fs::path> portable_tesseract_exe(const EngineSearchInputs& inputs)
{
    for (const fs::path& candidate : shipped_engine_candidates(inputs)) {
        if (passes_file_test(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::vector<fs::path> candidate_tessdata_dirs(const EngineSearchInputs& inputs)
{
    return {inputs.bundle_dir / "tesseract" / "tessdata", inputs.exe_dir / "tesseract" / "tessdata"};
}

std::optional<fs::path> find_tesseract_executable(const EngineSearchInputs& inputs)
{
    if (auto path = from_tesseract_cmd(inputs)) {
        return path;
    }
    if (auto path = portable_tesseract_exe(inputs)) {
        return path;
    }
    if (auto path = from_search_path(inputs)) {
        return path;
    }
    return from_install_folders(inputs);
}

// ---- one image through the engine ----------------------------------------------------------------------------

std::string run_engine_on_image(const QImage& image, const EngineImageRun& run)
{
    if (run.program.empty()) {
        throw EngineStartError("no OCR engine command");
    }
    const QByteArray png = png_bytes(image);
    platform::ChildProcessOptions child{
        .program = run.program,
        .arguments = {"stdin", "stdout"},
        .environment = {{ENGINE_THREAD_LIMIT_VARIABLE, ENGINE_THREAD_LIMIT}},
        .working_directory = {},
        // The caller waits for the text: a lowered priority would only make every read slower on a busy machine.
        .lowered_priority = false,
    };
    child.arguments.insert(child.arguments.end(), run.options.begin(), run.options.end());
    const RunDeadline deadline(run.time_limit_seconds, run.clock);
    const platform::ChildStart started = run.start_child ? run.start_child(child) : platform::start_child_process(child);
    if (!started.process) {
        throw EngineStartError(run.program + " is not installed or it's not in your PATH (" + started.error + ")");
    }
    platform::ChildProcess& engine = *started.process;
    // The engine reads its whole input before it writes anything, so the write cannot block on its output.
    const bool sent = engine.write_bytes(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    engine.close_stdin();

    std::string text;
    for (bool reading = true; reading;) {
        if (deadline.passed()) {
            engine_too_slow(engine);
        }
        platform::LineRead read = engine.read_line(ENGINE_OUTPUT_CHUNK_BYTES, deadline.next_wait());
        switch (read.outcome) {
        case platform::ReadOutcome::line:
        case platform::ReadOutcome::limit:
            text += read.bytes;
            break;
        case platform::ReadOutcome::end:
            text += read.bytes;
            reading = false;
            break;
        case platform::ReadOutcome::timeout:
            break;
        case platform::ReadOutcome::error:
            engine.kill();
            throw EngineRunError("the engine's output cannot be read");
        }
    }
    const platform::ExitStatus status = wait_for_engine(engine, deadline);
    if (status.signalled || status.code != 0) {
        throw EngineRunError("the engine failed (" + std::string(status.signalled ? "signal " : "exit status ")
                             + std::to_string(status.code) + ")");
    }
    if (!sent) {
        throw EngineRunError("the image could not be handed to the engine");
    }
    return text;
}

// ---- the OCR bridge ----------------------------------------------------------------------------------------

OcrBridge::OcrBridge(int timeout_ms)
    : timeout_ms_(timeout_ms)
{
}

std::string OcrBridge::command() const
{
    const std::lock_guard lock(mutex_);
    return command_;
}

void OcrBridge::set_command(std::string command)
{
    const std::lock_guard lock(mutex_);
    command_ = std::move(command);
}

std::string OcrBridge::run(const std::vector<std::string>& arguments) const
{
    // The platform's child process (fork and exec), as for the images: QProcess's vfork-like start corrupts the
    // thread sanitizer's runtime for the rest of the process.
    const std::string program = command();
    const platform::ChildStart started = platform::start_child_process({
        .program = program,
        .arguments = arguments,
        .environment = {},
        .removed_environment = {},
        // Older engines write their version on the standard error, newer ones on the standard output.
        .merge_standard_error = true,
        .working_directory = {},
        .lowered_priority = false,
    });
    if (!started.process) {
        throw EngineStartError(program + " is not installed or it's not in your PATH");
    }
    platform::ChildProcess& engine = *started.process;
    engine.close_stdin();
    const RunDeadline deadline(timeout_ms_ / 1000.0, nullptr);
    std::string output;
    for (bool reading = true; reading;) {
        if (deadline.passed()) {
            engine_too_slow(engine);
        }
        platform::LineRead read = engine.read_line(ENGINE_OUTPUT_CHUNK_BYTES, deadline.next_wait());
        switch (read.outcome) {
        case platform::ReadOutcome::line:
        case platform::ReadOutcome::limit:
            output += read.bytes;
            // The answers read here are a line or two: what goes past the limit is dropped, the output closed.
            if (output.size() >= ENGINE_OUTPUT_CHUNK_BYTES) {
                engine.close_stdout();
            }
            break;
        case platform::ReadOutcome::end:
            output += read.bytes;
            reading = false;
            break;
        case platform::ReadOutcome::timeout:
            break;
        case platform::ReadOutcome::error:
            engine.kill();
            throw EngineRunError("the engine's output cannot be read");
        }
    }
    const platform::ExitStatus status = wait_for_engine(engine, deadline);
    if (status.signalled || status.code != 0) {
        throw EngineRunError("the engine failed (status " + std::to_string(status.code)
                             + "): " + core::capped_for_log(QString::fromStdString(output).trimmed().toStdString()));
    }
    return output;
}

std::string OcrBridge::version() const
{
    const QString output = QString::fromStdString(run({"--version"}));
    const QString first_line = output.trimmed().section(QChar('\n'), 0, 0).trimmed();
    const QStringList words = first_line.split(QChar(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? std::string() : words.last().toStdString();
}

std::string OcrBridge::image_to_string(const QImage& image, const std::string& lang, const std::string& config) const
{
    std::vector<std::string> options = {"-l", lang};
    for (std::string& word : config_words(config)) {
        options.push_back(std::move(word));
    }
    return run_engine_on_image(image, {.program = command(),
                                       .options = std::move(options),
                                       .time_limit_seconds = timeout_ms_ / 1000.0,
                                       .start_child = {},
                                       .clock = {}});
}

// ---- set-up ------------------------------------------------------------------------------------------------

void ensure_tesseract_cmd(OcrBridge& bridge, const EngineSearchInputs& inputs)
{
    const std::string current = bridge.command();
    if (current != DEFAULT_TESSERACT_CMD) {
        const std::string plain = expand_environment_references(strip_quotes(current), inputs.environment);
        if (const auto path = local_path(inputs, plain); path && passes_file_test(*path)) {
            bridge.set_command(core::utf8_of_path(*path));
            return;
        }
    }
    if (const auto found = find_tesseract_executable(inputs)) {
        bridge.set_command(core::utf8_of_path(*found));
    }
}

void ensure_tesseract_data_dir(const EngineSearchInputs& inputs)
{
    const std::string current = strip_quotes(core::ascii_trim(variable(inputs, "TESSDATA_PREFIX").value_or("")));
    if (!current.empty()) {
        if (const auto path = local_path(inputs, current); path && passes_folder_test(*path)) {
            return;
        }
    }
    for (const fs::path& candidate : candidate_tessdata_dirs(inputs)) {
        if (passes_folder_test(candidate)) {
            if (inputs.set_environment) {
                inputs.set_environment("TESSDATA_PREFIX", core::utf8_of_path(candidate));
            }
            return;
        }
    }
}

std::string engine_not_found_message()
{
    return std::string("Tesseract OCR engine not found. Install from ") + TESSERACT_DOWNLOAD_URL
        + " or place a portable copy in a 'tesseract' folder next to this app (tesseract.exe + tessdata/)."
          " Or set TESSERACT_CMD to tesseract.exe.";
}

std::string init_tesseract(OcrBridge& bridge, const EngineSearchInputs& inputs, std::ostream& out)
{
    ensure_tesseract_data_dir(inputs);
    ensure_tesseract_cmd(bridge, inputs);
    std::string version;
    try {
        version = bridge.version();
    } catch (const EngineStartError&) {
        std::throw_with_nested(std::runtime_error(engine_not_found_message()));
    }
    out << "  [INFO] Tesseract " << version << " \xE2\x80\x94 " << bridge.command() << '\n';
    return version;
}

std::string psm_config(int psm)
{
    return "--psm " + std::to_string(psm);
}

std::string ocr_single_line(const OcrBridge& bridge, const QImage& img, const SingleLineOptions& options)
{
    const QString text = QString::fromUtf8(bridge.image_to_string(img, options.lang, psm_config(options.psm)));
    return text.trimmed().toStdString();
}

// ---- diagnostics -------------------------------------------------------------------------------------------

std::string error_text(const std::exception& error)
{
    return "<erreur: " + error_kind(error) + ": " + error.what() + ">";
}

TesseractDiagnostics diagnostics(const EngineSearchInputs& inputs)
{
    std::optional<std::string> exe;
    try {
        if (const auto found = find_tesseract_executable(inputs)) {
            exe = core::utf8_of_path(*found);
        }
    } catch (const std::exception& error) {
        exe = error_text(error);
    } catch (...) {
        exe = "<erreur: unknown: unknown error>";
    }
    TesseractDiagnostics record {
        .packaged = inputs.packaged,
        .bundle_dir = core::utf8_of_path(inputs.bundle_dir),
        .exe_dir = core::utf8_of_path(inputs.exe_dir),
        .tesseract_exe = std::move(exe),
        .tessdata_candidates = {},
    };
    for (const fs::path& folder : candidate_tessdata_dirs(inputs)) {
        record.tessdata_candidates.push_back(core::utf8_of_path(folder));
    }
    return record;
}

std::string TesseractDiagnostics::text() const
{
    return "{'packaged': " + core::py_bool(packaged) + ", 'bundle_dir': " + core::py_repr_text(bundle_dir)
        + ", 'exe_dir': " + core::py_repr_text(exe_dir)
        + ", 'tesseract_exe': " + (tesseract_exe ? core::py_repr_text(*tesseract_exe) : core::py_none())
        + ", 'tessdata_candidates': " + core::py_list_text(tessdata_candidates) + "}";
}

nlohmann::ordered_json TesseractDiagnostics::to_json() const
{
    nlohmann::ordered_json record;
    record["packaged"] = packaged;
    record["bundle_dir"] = bundle_dir;
    record["exe_dir"] = exe_dir;
    record["tesseract_exe"] = tesseract_exe ? nlohmann::ordered_json(*tesseract_exe) : nlohmann::ordered_json();
    record["tessdata_candidates"] = tessdata_candidates;
    return record;
}

} // namespace velmora::identity
