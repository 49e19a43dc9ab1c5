/*
 * Turns the bytes of the settings file, or of its ".bak" copy, into a complete settings map. Bytes
 * are read with a size cap, parsed strictly and laid over the built-in defaults, then tested for
 * the pharmacy identity. That test decides between file and copy: choose_config works only on what
 * it is given, while read_config gathers its input from disk. The result carries the settings,
 * where they came from, what was wrong with the file and the raw bytes used.
 */
#include "settings/file/config_read.h"

#include <system_error>
#include <utility>

#include "core/ascii.h"
#include "core/json_read.h"
#include "core/unicode_text.h"
#include "platform/shared_file.h"

namespace velmora::settings {

namespace {

// Insertion order matters: the map is ordered, so this sequence is the key order every overlaid
// map starts with. Both identity keys are blank, so the defaults alone, or a file that omits
// either key, can't pass has_workstation_identity.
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

std::optional<int> in_counter_range(unsigned long long value)
{
    const auto low = static_cast<unsigned long long>(COUNTER_NUMBER_MIN);
    const auto high = static_cast<unsigned long long>(COUNTER_NUMBER_MAX);
    return value >= low && value <= high ? std::optional<int>(static_cast<int>(value)) : std::nullopt;
}

// A text of the digits 0-9 of any length; nothing once its value is past the range.
std::optional<int> digits_in_counter_range(std::string_view digits)
{
    unsigned long long value = 0;
    for (const char digit : digits) {
        value = value * 10 + static_cast<unsigned long long>(digit - '0');
        // Testing after each digit stops long before the accumulator could overflow. "100" is
        // given up at its third digit, whereas "0007" stays small and yields 7.
        if (value > static_cast<unsigned long long>(COUNTER_NUMBER_MAX)) {
            return std::nullopt;
        }
    }
    return in_counter_range(value);
}

std::optional<std::string> member_text(const Settings& settings, const char* key)
{
    const auto found = settings.find(key);
    return found == settings.end() ? std::nullopt : shown_text(*found);
}

} // namespace

const Settings& default_config()
{
    // Built once, on first use; C++ makes the initialisation of a local static thread-safe.
    static const Settings defaults = make_default_config();
    return defaults;
}

Settings overlay_on_defaults(const Settings& parsed)
{
    Settings result = default_config();
    if (!parsed.is_object()) {
        return result;
    }
    for (const auto& [key, value] : parsed.items()) {
        // Assigning to an existing key keeps its place and replaces its value, even with null; an
        // unknown key is appended. A nested object is replaced whole, not merged.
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

std::filesystem::path last_good_copy_path(const std::filesystem::path& path)
{
    std::filesystem::path copy = path;
    // Appending to the path keeps the extension, giving "config.json.bak"; replace_extension would
    // give "config.bak".
    copy += ".bak";
    return copy;
}

std::optional<std::string> config_bytes(const std::filesystem::path& path)
{
    // Asking for one byte beyond the limit lets the size test tell a file of exactly
    // CONFIG_MAX_BYTES, which is accepted, from a longer one, which is refused instead of being
    // parsed cut short.
    auto bytes = platform::read_shared_file(path, CONFIG_MAX_BYTES + 1);
    if (!bytes || bytes->size() > CONFIG_MAX_BYTES) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::string> shown_text(const Settings& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    std::string text = core::visibly_trimmed_utf8(value.get_ref<const std::string&>());
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> pharmacy_id_of(const Settings& settings)
{
    return member_text(settings, "pharmacy_id");
}

std::optional<std::string> pharmacy_number_of(const Settings& settings)
{
    const auto found = settings.find("num_pharma");
    if (found == settings.end()) {
        return std::nullopt;
    }
    // Unsigned comes first because is_number_integer is also true for unsigned values, and one
    // above the signed maximum would turn negative if read as long long. Zero passes neither
    // numeric test and is no text, so it ends as nothing.
    if (found->is_number_unsigned() && found->get<unsigned long long>() > 0) {
        return std::to_string(found->get<unsigned long long>());
    }
    if (found->is_number_integer() && found->get<long long>() > 0) {
        return std::to_string(found->get<long long>());
    }
    auto digits = shown_text(*found);
    // The digits are returned as text, so "007" keeps its zeros, while "000" has no digit other
    // than 0 and is refused.
    if (!digits || !core::is_ascii_digits(*digits) || digits->find_first_not_of('0') == std::string::npos) {
        return std::nullopt;
    }
    return digits;
}

int counter_number_of(const Settings& settings)
{
    const auto found = settings.find("num_comptoir");
    if (found == settings.end()) {
        return COUNTER_NUMBER_DEFAULT;
    }
    std::optional<int> number;
    // Parsed non-negative integers are stored as unsigned, but the built-in 9 is assigned from an
    // int and so is signed; both branches are needed. A real such as 5.0 matches neither and is no
    // text, so it gives the default.
    if (found->is_number_unsigned()) {
        number = in_counter_range(found->get<unsigned long long>());
    } else if (found->is_number_integer()) {
        const auto value = found->get<long long>();
        // Negatives are dropped before the cast, which would otherwise wrap them to huge unsigned
        // values.
        number = value < 0 ? std::nullopt : in_counter_range(static_cast<unsigned long long>(value));
    } else if (const auto digits = shown_text(*found); digits && core::is_ascii_digits(*digits)) {
        number = digits_in_counter_range(*digits);
    }
    return number.value_or(COUNTER_NUMBER_DEFAULT);
}

bool has_workstation_identity(const Settings& settings)
{
    return pharmacy_id_of(settings) && pharmacy_number_of(settings);
}

std::optional<Settings> good_copy_settings(std::string_view bytes)
{
    auto settings = usable_settings(bytes);
    if (!settings || !has_workstation_identity(*settings)) {
        return std::nullopt;
    }
    return settings;
}

ConfigRead choose_config(const ConfigFileState& file, const std::optional<std::string>& copy)
{
    // Starts as the fallback result; the branches below either record why the file can't serve or
    // replace it with the file's own settings.
    ConfigRead from_file {.settings = default_config(), .source = ConfigSource::defaults};
    if (!file.present) {
        // Bytes that couldn't be read and bytes that don't parse end in the same fault, since both
        // leave the optional empty.
        from_file.fault = ConfigFault::missing;
    } else if (auto settings = file.bytes ? usable_settings(*file.bytes) : std::nullopt; !settings) {
        from_file.fault = ConfigFault::unusable;
    } else {
        const bool configured = has_workstation_identity(*settings);
        from_file = {.settings = std::move(*settings),
                     .source = ConfigSource::file,
                     .fault = configured ? ConfigFault::none : ConfigFault::no_identity,
                     .bytes = *file.bytes};
        if (configured) {
            return from_file;
        }
    }
    if (copy) {
        if (auto settings = good_copy_settings(*copy)) {
            // The file's fault travels with the copy's settings, so the caller learns why the copy
            // was used, and the bytes are the copy's own.
            return {.settings = std::move(*settings),
                    .source = ConfigSource::last_good_copy,
                    .fault = from_file.fault,
                    .bytes = *copy};
        }
    }
    // No good copy: a file without the identity is a workstation not set up yet, read as it is.
    from_file.fault = ConfigFault::none;
    // With the fault cleared, a missing or unusable file without a good copy is recognisable only
    // by its source, which is still defaults.
    return from_file;
}

ConfigRead read_config(const std::filesystem::path& path)
{
    std::error_code ec;
    // The error_code overload doesn't throw; when the status can't be determined it returns false
    // and the file counts as missing. A folder at this path is present but gives no bytes, which
    // makes it unusable.
    ConfigFileState file {.present = std::filesystem::exists(path, ec)};
    if (file.present) {
        file.bytes = config_bytes(path);
    }
    // The copy is read on every call, even when the file turns out to be good and the copy is
    // ignored.
    return choose_config(file, config_bytes(last_good_copy_path(path)));
}

Settings read_config_file(const std::filesystem::path& path)
{
    return read_config(path).settings;
}

} // namespace velmora::settings
