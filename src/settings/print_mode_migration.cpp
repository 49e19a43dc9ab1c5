#include "settings/print_mode_migration.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include <QString>

#include "core/atomic_write.h"
#include "core/error_text.h"
#include "core/files.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"

namespace velmora::settings {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

const Settings* member(const Settings& object, std::string_view key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool is_text(const Settings* value, std::string_view text)
{
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool is_integer(const Settings& value)
{
    return value.is_number_integer(); // signed or unsigned, never a boolean or a real
}

bool is_counter(std::optional<long long> number)
{
    return number == 1 || number == 2;
}

// A marker in state "applied" with the members the undo needs, each of its exact type.
bool well_formed(const Settings& marker)
{
    const Settings* pharma = member(marker, "num_pharma");
    const Settings* counter = member(marker, "num_comptoir");
    const Settings* printer = member(marker, "printer_name");
    const Settings* previous = member(marker, "previous_backend");
    return pharma != nullptr && is_integer(*pharma) && pharma->get<long long>() == QR_PATCH_PHARMACY
        && counter != nullptr && is_integer(*counter) && is_counter(counter->get<long long>())
        && printer != nullptr && printer->is_string()
        && (is_text(previous, "escpos") || is_text(previous, "gdi"));
}

// The strict identity number stored under `key`, or nothing.
std::optional<long long> identity_number(const Settings& cfg, std::string_view key)
{
    const Settings* value = member(cfg, key);
    return value == nullptr ? std::nullopt : qr_patch_number(*value);
}

// The marker is final unless it is a well-formed "applied" one: the undo when the identity has changed.
std::optional<Settings> undo_candidate(const Settings& cfg, const Settings& marker)
{
    if (!is_text(member(marker, "state"), QR_PATCH_APPLIED) || !well_formed(marker)) {
        return std::nullopt;
    }
    const Settings* printer = member(cfg, "printer_name");
    const bool same_identity = identity_number(cfg, "num_pharma") == marker["num_pharma"].get<long long>()
        && identity_number(cfg, "num_comptoir") == marker["num_comptoir"].get<long long>()
        && printer != nullptr && *printer == marker["printer_name"];
    if (same_identity) {
        return std::nullopt;
    }
    Settings candidate = cfg;
    if (is_text(member(cfg, "print_backend"), QR_PATCH_BACKEND)) {
        candidate["print_backend"] = marker["previous_backend"];
    }
    Settings retired = marker;
    retired["state"] = QR_PATCH_RETIRED;
    candidate[std::string(QR_COMPAT_PATCH_KEY)] = std::move(retired);
    return candidate;
}

// The back-end a switch would leave: null and "" count as "escpos"; nothing when it is neither "escpos" nor
// "gdi".
std::optional<std::string> switchable_backend(const Settings& cfg)
{
    const Settings* backend = member(cfg, "print_backend");
    if (backend == nullptr || backend->is_null() || is_text(backend, "") || is_text(backend, "escpos")) {
        return "escpos";
    }
    if (is_text(backend, "gdi")) {
        return "gdi";
    }
    return std::nullopt;
}

bool has_local_printer(const Settings* printer)
{
    return printer != nullptr && printer->is_string()
        && !QString::fromStdString(printer->get<std::string>()).trimmed().isEmpty();
}

std::optional<Settings> apply_candidate(const Settings& cfg)
{
    if (identity_number(cfg, "num_pharma") != QR_PATCH_PHARMACY) {
        return std::nullopt;
    }
    const std::optional<long long> counter = identity_number(cfg, "num_comptoir");
    if (!is_counter(counter)) {
        return std::nullopt;
    }
    const Settings* enabled = member(cfg, "ticket_printing_enabled");
    if (enabled != nullptr && !(enabled->is_boolean() && enabled->get<bool>())) {
        return std::nullopt;
    }
    const Settings* printer = member(cfg, "printer_name");
    if (!has_local_printer(printer)) {
        return std::nullopt;
    }
    const Settings* mode = member(cfg, "printer_mode");
    if (mode != nullptr && !is_text(mode, "local")) {
        return std::nullopt;
    }
    const std::optional<std::string> previous = switchable_backend(cfg);
    if (!previous) {
        return std::nullopt;
    }
    Settings candidate = cfg;
    candidate["print_backend"] = QR_PATCH_BACKEND;
    Settings marker = Settings::object();
    marker["state"] = QR_PATCH_APPLIED;
    marker["num_pharma"] = QR_PATCH_PHARMACY;
    marker["num_comptoir"] = *counter;
    marker["printer_name"] = *printer;
    marker["previous_backend"] = *previous;
    candidate[std::string(QR_COMPAT_PATCH_KEY)] = std::move(marker);
    return candidate;
}

// A number or a boolean as the loader's dictionaries compare them (True == 1 == 1.0).
long double numeric_value(const Settings& v)
{
    if (v.is_boolean()) {
        return v.get<bool>() ? 1.0L : 0.0L;
    }
    if (v.is_number_unsigned()) {
        return static_cast<long double>(v.get<unsigned long long>());
    }
    if (v.is_number_integer()) {
        return static_cast<long double>(v.get<long long>());
    }
    return static_cast<long double>(v.get<double>());
}

// Equality as the loader's dictionaries compare: key order does not count, and numbers (booleans included)
// compare by value.
bool same_value(const Settings& a, const Settings& b)
{
    const bool a_number = a.is_number() || a.is_boolean();
    const bool b_number = b.is_number() || b.is_boolean();
    if (a_number || b_number) {
        return a_number && b_number && numeric_value(a) == numeric_value(b);
    }
    if (a.type() != b.type() || a.size() != b.size()) {
        return false;
    }
    if (a.is_object()) {
        for (const auto& [key, value] : a.items()) {
            const auto other = b.find(key);
            if (other == b.end() || !same_value(value, *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_value(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

// The settings of the file's bytes, strictly: UTF-8 JSON without a byte-order mark, one object. Throws.
Settings parse_settings_strictly(const std::string& bytes)
{
    if (bytes.starts_with(UTF8_BOM)) {
        throw std::invalid_argument("byte-order mark at the start of the settings file");
    }
    core::JsonReadError error;
    const Settings parsed = core::parse_ordered_json(bytes, &error);
    if (parsed.is_discarded()) {
        throw std::invalid_argument("the settings file is not JSON: " + core::json_error_text(error));
    }
    if (!parsed.is_object()) {
        throw std::invalid_argument("the settings file does not hold an object");
    }
    return overlay_on_defaults(parsed);
}

std::string read_bytes(const std::filesystem::path& path)
{
    std::optional<std::string> bytes = core::read_file_bytes(path, CONFIG_MAX_BYTES);
    if (!bytes) {
        throw std::runtime_error("cannot read " + core::utf8_of_path(path));
    }
    return std::move(*bytes);
}

// The steps of the commit's replacing write: the system's, the rename made over the settings file only once the
// file is seen to hold still what the commit first read. `changed_meanwhile` tells that it did not.
core::AtomicWriteSteps commit_steps(const std::filesystem::path& config_path, const std::string& first,
                                    const QrPatchCommitOptions& options, bool& changed_meanwhile)
{
    core::AtomicWriteSteps steps = options.write_steps ? *options.write_steps : core::system_write_steps();
    const std::function<void()>& on_temp_written = options.on_temp_written;
    steps.rename_over
        = [&config_path, &first, &on_temp_written, &changed_meanwhile, rename = steps.rename_over](
              const core::NativeFile& written, const core::FileInFolder& from, const core::FileInFolder& to) {
              if (on_temp_written) {
                  on_temp_written();
              }
              if (read_bytes(config_path) != first) {
                  changed_meanwhile = true;
                  return std::make_error_code(std::errc::operation_canceled);
              }
              return rename(written, from, to);
          };
    return steps;
}

// One commit under the writers' lock, through a replacing write whose temporary file is
// ".wp_qr_compat23_.<16 hexadecimal digits>.tmp" in the settings folder: what a commit killed before its rename
// leaves, the start removes as any write's (counter/process/earlier_temporaries). Throws on a file, encoding or
// value error.
bool commit_locked(const std::filesystem::path& config_path, Settings& cfg, const Settings& candidate,
                   const QrPatchCommitOptions& options)
{
    const std::string first = read_bytes(config_path);
    if (!same_value(parse_settings_strictly(first), cfg)) {
        return false; // not the file the program loaded, or changes of its own never written
    }
    bool changed_meanwhile = false;
    const core::AtomicWriteResult written = core::replace_file_named_after(
        core::file_below(config_path, 0), QR_PATCH_TMP_PREFIX,
        settings_json_text(candidate) + "\n", commit_steps(config_path, first, options, changed_meanwhile),
        core::InPlaceFallback::No);
    if (changed_meanwhile) {
        return false; // another writer came in meanwhile
    }
    if (!written.saved()) {
        throw std::runtime_error("cannot write " + core::utf8_of_path(config_path) + ": "
                                 + core::error_text(written.error));
    }
    cfg = candidate;
    return true;
}

} // namespace

std::optional<long long> qr_patch_number(const Settings& value)
{
    if (is_integer(value)) {
        return value.get<long long>();
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "23" || text == "1" || text == "2") {
            return std::stoll(text);
        }
    }
    return std::nullopt;
}

std::optional<Settings> targeted_qr_patch_candidate(const Settings& cfg)
{
    if (const Settings* marker = member(cfg, QR_COMPAT_PATCH_KEY)) {
        return undo_candidate(cfg, *marker);
    }
    return apply_candidate(cfg);
}

bool commit_targeted_qr_patch(
    ConfigStore& store, Settings& cfg, const Settings& candidate, const QrPatchCommitOptions& options)
{
    bool committed = false;
    try {
        store.run_exclusive([&] { committed = commit_locked(store.path(), cfg, candidate, options); });
    } catch (const std::exception& error) {
        (options.report ? options.report : ErrorLineSink(&report_to_stderr))(std::string(QR_PATCH_NOT_SAVED));
        core::logger("velmora")->error("[CONFIG] Correctif QR non enregistré, réglages conservés : {}",
                                       core::capped_for_log(error.what()));
        return false;
    } catch (...) {
        (options.report ? options.report : ErrorLineSink(&report_to_stderr))(std::string(QR_PATCH_NOT_SAVED));
        return false;
    }
    return committed;
}

bool apply_targeted_qr_patch(ConfigStore& store, Settings& cfg, const QrPatchCommitOptions& options)
{
    const std::optional<Settings> candidate = targeted_qr_patch_candidate(cfg);
    return candidate && commit_targeted_qr_patch(store, cfg, *candidate, options);
}

} // namespace velmora::settings
