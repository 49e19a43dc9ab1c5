#include "settings/config_file.h"

#include <cstring>
#include <iostream>
#include <system_error>

#include "core/ascii.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/values.h"
#include "platform/folders.h"
#include "platform/shared_file.h"

namespace velmora::settings {

namespace {

Settings make_default_config()
{
    Settings d = Settings::object();
    d["pharmacy_id"] = "";
    d["num_pharma"] = "";
    d["num_comptoir"] = 9;
    d["printer_name"] = std::string(DEFAULT_PRINTER_NAME);
    d["ticket_printer_scale"] = 1.0;
    d["ticket_printer_calibrated"] = false;
    d["ticket_printing_enabled"] = true;
    d["ticket_left_offset_mm"] = 0.0;
    d["print_backend"] = "escpos";
    d["ticket_window_x"] = nullptr;
    d["ticket_window_y"] = nullptr;
    d["ticket_pharmacy_name"] = "";
    d["ticket_pharmacy_address"] = "";
    d["ticket_pharmacy_phone"] = "";
    d["ticket_footer_message"] = "";
    d["ovela_handle_y"] = nullptr;
    d["entretien_handle_y"] = nullptr;
    d["conseil_handle_y"] = nullptr;
    d["posologie_handle_y"] = nullptr;
    d["label_printer_name"] = "";
    d["label_printing_enabled"] = true;
    d["label_media_width_mm"] = 56.0;
    d["label_media_height_mm"] = nullptr;
    d["wpharma_dir"] = "";
    return d;
}

// Python's OSError text: "[Errno 13] Permission denied: '/path'" (the file name only when there is one).
std::string os_error_text(int error_number, const std::filesystem::path* path)
{
    std::string text = "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
    if (path != nullptr) {
        text += ": " + core::py_repr_text(path->string());
    }
    return text;
}

// The bytes of a file that holds at most CONFIG_MAX_BYTES; nothing for a larger one or one that cannot be read.
std::optional<std::string> bounded_read(const std::filesystem::path& path)
{
    auto bytes = platform::read_shared_file(path, CONFIG_MAX_BYTES + 1);
    if (!bytes || bytes->size() > CONFIG_MAX_BYTES) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

const Settings& default_config()
{
    static const Settings defaults = make_default_config();
    return defaults;
}

std::filesystem::path default_config_path()
{
    return platform::data_dir() / std::string(CONFIG_FILE_NAME);
}

Settings overlay_on_defaults(const Settings& parsed)
{
    Settings result = default_config();
    if (!parsed.is_object()) {
        return result;
    }
    for (const auto& [key, value] : parsed.items()) {
        result[key] = value;
    }
    return result;
}

std::optional<Settings> usable_settings(std::string_view bytes)
{
    // The file is decoded as strict UTF-8: a byte-order mark is not skipped, so such a file does not parse.
    // (The JSON parser would skip it on its own, hence the explicit test.) Invalid UTF-8 in a text is refused
    // by the parser; outside texts any non-ASCII byte is a syntax error.
    if (bytes.substr(0, core::UTF8_BOM.size()) == core::UTF8_BOM) {
        return std::nullopt;
    }
    const Settings parsed = core::parse_ordered_json(bytes);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    return overlay_on_defaults(parsed);
}

Settings settings_from_bytes(std::string_view bytes)
{
    return usable_settings(bytes).value_or(default_config());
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

std::filesystem::path last_good_copy_path(const std::filesystem::path& path)
{
    std::filesystem::path copy = path;
    copy += ".bak";
    return copy;
}

bool has_workstation_identity(const Settings& settings)
{
    const auto set = [&settings](const char* key) {
        const auto found = settings.find(key);
        return found != settings.end() && core::truthy(*found);
    };
    return set("pharmacy_id") && set("num_pharma");
}

std::optional<Settings> good_copy_settings(std::string_view bytes)
{
    auto settings = usable_settings(bytes);
    if (!settings || !has_workstation_identity(*settings)) {
        return std::nullopt;
    }
    return settings;
}

ConfigRead read_config(const std::filesystem::path& path)
{
    ConfigRead from_file{.settings = default_config(), .source = ConfigSource::defaults};
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        from_file.fault = ConfigFault::missing;
    } else if (auto bytes = std::filesystem::is_regular_file(path, ec) ? bounded_read(path) : std::nullopt; !bytes) {
        from_file.fault = ConfigFault::unusable;
    } else if (auto settings = usable_settings(*bytes); !settings) {
        from_file.fault = ConfigFault::unusable;
    } else {
        const bool configured = has_workstation_identity(*settings);
        from_file = {.settings = std::move(*settings),
                     .source = ConfigSource::file,
                     .fault = configured ? ConfigFault::none : ConfigFault::no_identity,
                     .bytes = std::move(*bytes)};
        if (configured) {
            return from_file;
        }
    }
    if (auto copy = bounded_read(last_good_copy_path(path)); copy) {
        if (auto settings = good_copy_settings(*copy)) {
            return {.settings = std::move(*settings),
                    .source = ConfigSource::last_good_copy,
                    .fault = from_file.fault,
                    .bytes = std::move(*copy)};
        }
    }
    // No good copy: a file without the identity is a workstation not set up yet, read as it is.
    from_file.fault = ConfigFault::none;
    return from_file;
}

Settings read_config_file(const std::filesystem::path& path)
{
    return read_config(path).settings;
}

void keep_last_good_copy(const std::filesystem::path& path, std::string_view bytes, const core::FileReplacer& writer)
{
    const std::filesystem::path copy = last_good_copy_path(path);
    if (!good_copy_settings(bytes)) {
        return; // a file without the workstation's identity never replaces a good copy
    }
    if (bounded_read(copy) != bytes) {
        // A copy that cannot be written stays as it was: the file itself is what counts.
        (void)writer.write(copy, bytes);
    }
}

void write_config_file(const std::filesystem::path& path, const Settings& settings, const ErrorLineSink& report,
                       const core::FileReplacer& writer)
{
    const ErrorLineSink& sink = report ? report : ErrorLineSink(&report_to_stderr);
    if (const std::filesystem::path dir = path.parent_path(); !dir.empty()) {
        std::filesystem::create_directories(dir); // throws: the caller is told, nothing is written
    }
    const std::string bytes = config_file_text(settings);
    if (bounded_read(path) == bytes) {
        return;
    }
    const core::AtomicWriteResult result = writer.write(path, bytes);
    if (!result.saved()) {
        sink(std::string(WRITE_ERROR_PREFIX) + os_error_text(result.error.default_error_condition().value(), &path));
        return;
    }
    keep_last_good_copy(path, bytes, writer);
}

void report_to_stderr(const std::string& line)
{
    std::cerr << line << '\n' << std::flush;
}

} // namespace velmora::settings
