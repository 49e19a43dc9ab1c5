#include "settings/config_file.h"

#include <cstring>
#include <iostream>

#include "core/entry_kind.h"
#include "core/filesystem_steps.h"
#include "core/json_text.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "platform/folders.h"

namespace velmora::settings {

namespace {

// Python's OSError text: "[Errno 13] Permission denied: '/path'" (the file name only when there is one).
std::string os_error_text(int error_number, const std::filesystem::path* path)
{
    std::string text = "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
    if (path != nullptr) {
        text += ": " + core::py_repr_text(core::utf8_of_path(*path));
    }
    return text;
}

} // namespace

std::filesystem::path default_config_path()
{
    return platform::data_dir() / core::path_from_utf8(CONFIG_FILE_NAME);
}

std::string settings_json_text(const Settings& settings)
{
    return core::dump_json(settings, core::file_text(2, /*ensure_ascii=*/false));
}

std::string config_file_text(const Settings& settings)
{
    // Line feeds only occur between members: inside texts they are escaped.
    const std::string text = settings_json_text(settings);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

void keep_last_good_copy(const std::filesystem::path& path, std::string_view bytes, const core::FileReplacer& writer)
{
    const std::filesystem::path copy = last_good_copy_path(path);
    if (!good_copy_settings(bytes)) {
        return; // a file without the workstation's identity never replaces a good copy
    }
    if (core::entry_kind(copy) == core::EntryKind::link) {
        (void)replace_link_with_bytes(copy, bytes, writer);
    } else if (config_bytes(copy) != bytes) {
        // A copy that cannot be written stays as it was: the file itself is what counts.
        (void)writer.write(core::file_below(copy, 0), bytes);
    }
}

bool replace_link_with_bytes(const std::filesystem::path& path, std::string_view bytes,
                             const core::FileReplacer& writer)
{
    // The rename replaces the link itself, never what it leads to.
    return core::entry_kind(path) == core::EntryKind::link && writer.write(core::file_below(path, 0), bytes).saved();
}

std::error_code write_config_file(const std::filesystem::path& path, const Settings& settings,
                                  const ErrorLineSink& report, const core::FileReplacer& writer)
{
    const ErrorLineSink& sink = report ? report : ErrorLineSink(&report_to_stderr);
    if (const std::filesystem::path dir = path.parent_path(); !dir.empty()) {
        core::create_folders(dir); // throws: the caller is told, nothing is written
    }
    const std::string bytes = config_file_text(settings);
    if (config_bytes(path) == bytes) {
        return {};
    }
    const core::AtomicWriteResult result = writer.write(core::file_below(path, 0), bytes);
    if (!result.saved()) {
        sink(std::string(WRITE_ERROR_PREFIX) + os_error_text(result.error.default_error_condition().value(), &path));
        return result.error ? result.error : std::make_error_code(std::errc::io_error);
    }
    keep_last_good_copy(path, bytes, writer);
    return {};
}

void report_to_stderr(const std::string& line)
{
    std::cerr << line << '\n' << std::flush;
}

} // namespace velmora::settings
