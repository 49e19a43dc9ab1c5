#pragma once

// The workstation settings file `config.json` and its accessors. The program owns one `ConfigStore` (the file's
// path and one lock) and hands it by reference; every accessor reads the whole file (defaults overlaid by the
// file), changes its own keys and writes the whole file back while holding the store's lock, so writers on
// different threads never undo each other's change. Nothing is cached: each call sees the file as it is.
//
// A write that leaves the file's bytes as they are does not touch the file. Failures: an argument that cannot be
// converted throws std::invalid_argument before anything is written; a data folder that cannot be created throws
// std::filesystem::filesystem_error; a file that cannot be written gives the line
// "[config_util] Error writing config: ..." to the store's report sink, an error line naming its cause on the
// "velmora" logger (the program's log), and the call returns normally, telling its caller that nothing was saved
// where it returns anything.
// No operation needs the GUI; all may be called from any thread.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "settings/config_file.h"
#include "ticket_printer/model.h"

namespace velmora::settings {

// The receipt-print back-ends a writer accepts.
inline constexpr std::string_view PRINT_BACKEND_ESCPOS = "escpos";
inline constexpr std::string_view PRINT_BACKEND_GDI = "gdi";
inline constexpr std::string_view PRINT_BACKEND_ESCPOS_LEGACY = "escpos_legacy";
bool is_known_print_backend(std::string_view backend);

// `height_mm` of update_label_printer_settings: leave the stored label height as it is.
inline constexpr std::string_view LABEL_HEIGHT_KEEP = "__keep__";

// Arguments of update_printer_settings; nothing leaves the key unchanged.
struct PrinterSettingsUpdate {
    // Stored as given (an empty text included).
    std::optional<std::string> printer_name{};
    // Stored as given, no bounds.
    std::optional<double> ticket_printer_scale{};
    std::optional<bool> ticket_printer_calibrated{};
    // Converted to a real, bounded to [-30.0, 30.0].
    std::optional<nlohmann::ordered_json> ticket_left_offset_mm{};
    // Stored as its truth.
    std::optional<nlohmann::ordered_json> ticket_printing_enabled{};
    // Stored only when it is "escpos", "gdi" or "escpos_legacy"; any other text is ignored.
    std::optional<std::string> print_backend{};
};

// Arguments of update_ticket_branding; each stored without surrounding white space.
struct TicketBrandingUpdate {
    std::string name{};
    std::string address{};
    std::string phone{};
    std::string footer{};
};

// Arguments of update_label_printer_settings; nothing leaves the key unchanged.
struct LabelPrinterUpdate {
    // As a text, in label_printer_name.
    std::optional<nlohmann::ordered_json> printer_name{};
    // Its truth, in label_printing_enabled.
    std::optional<nlohmann::ordered_json> enabled{};
    // Real bounded to [19.0, 63.0], in label_media_width_mm.
    std::optional<nlohmann::ordered_json> width_mm{};
    // LABEL_HEIGHT_KEEP: unchanged; a false value (null, 0, 0.0, ""): null (continuous roll); otherwise a real
    // bounded to [10.0, 200.0], in label_media_height_mm.
    nlohmann::ordered_json height_mm = nlohmann::ordered_json(LABEL_HEIGHT_KEEP);
    // Real bounded to [0.0, 6.0], in label_pad_x_mm.
    std::optional<nlohmann::ordered_json> pad_x_mm{};
    // Real bounded to [0.0, 4.0], in label_margin_mm.
    std::optional<nlohmann::ordered_json> margin_mm{};
    // Integer bounded to [6, 14], in label_font_pt.
    std::optional<nlohmann::ordered_json> font_pt{};
};

struct WindowPosition {
    long long x = 0;
    long long y = 0;

    bool operator==(const WindowPosition&) const = default;
};

// The four edge handles whose vertical position the file keeps.
enum class EdgeHandle { Ovela, Entretien, Conseil, Posologie };
// "ovela_handle_y", "entretien_handle_y", "conseil_handle_y", "posologie_handle_y".
std::string_view handle_key(EdgeHandle handle);

class ConfigStore {
public:
    // `path`: the settings file (default: <data folder>/config.json). `report`: receives the error line of a
    // failed write (default: the standard error stream). `write_steps`: the file-system steps of each write
    // (tests cut a write short or refuse its rename there). The first write that falls back to rewriting the
    // file in place, because another program holds it, is logged once on the "velmora" logger.
    explicit ConfigStore(std::filesystem::path path = default_config_path(), ErrorLineSink report = {},
                         core::AtomicWriteSteps write_steps = core::system_write_steps());

    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The data folder: the file's parent.
    std::filesystem::path dir() const { return path_.parent_path(); }

    // ---- the file as a whole --------------------------------------------------------------------------------

    // The defaults overlaid by the file; a map of the caller's own. Never fails. A file that is missing, cannot be
    // used or lacks the workstation's identity while the last good copy is good (config_file.h) is read from the
    // copy and restored from it, told on the "velmora" logger; a file that cannot be restored (a folder in its
    // place) is told of once until it reads again. A configured file refreshes the copy when it differs.
    Settings read() const;
    // Writes the whole map (see the failure rules above); whether the file holds it now.
    bool write(const Settings& settings);
    // One read-change-write cycle under the lock: `change` edits the map read; it is written afterwards unless
    // `change` throws (the exception reaches the caller and nothing is written). Whether the file holds the
    // changed map now: false when its write failed.
    bool update(const std::function<void(Settings&)>& change);
    // The same, answering why the file does not hold the changed map (none when it does).
    std::error_code update_for_error(const std::function<void(Settings&)>& change);
    // Runs `work` while holding the writers' lock, for a writer that commits the file its own way (through
    // read_config_file / write_config_file or a temporary file beside path()). `work` must not call this
    // store's other members.
    void run_exclusive(const std::function<void()>& work);

    // ---- receipt printer ------------------------------------------------------------------------------------

    // Stores the name as given; a changed name moves an "applied" migration marker to "manual". Whether it was
    // saved.
    [[nodiscard]] bool update_printer_name(const std::string& printer_name);
    // Whether the settings were saved.
    [[nodiscard]] bool update_printer_settings(const PrinterSettingsUpdate& update);
    // Converted to an integer, bounded to 0..99, stored; answers the stored number, nothing when it could not be
    // saved.
    std::optional<long long> update_num_comptoir(const nlohmann::ordered_json& num_comptoir);
    // The printing configuration of the stored settings (ticket_printer::PrinterConfig::from_config): throws
    // std::invalid_argument when a stored scale or offset is not a number or the back-end is not a text.
    ticket_printer::PrinterConfig load_printer_config() const;

    // ---- ticket branding and prevention check-up QR data ----------------------------------------------------

    // Nine entries, in order: ticket_pharmacy_name, ticket_pharmacy_address, ticket_pharmacy_phone,
    // ticket_footer_message, ticket_qr_code_url (each "" when missing), ticket_qr_code_enabled (read as a served
    // switch, core::switch_value: false when missing, "false" off), ticket_eligibility_header,
    // ticket_eligibility_footer ("" when missing), ticket_eligibility_texts (as stored, {} when missing or false).
    // Values otherwise as stored.
    Settings load_ticket_branding() const;
    // Whether the texts were saved.
    [[nodiscard]] bool update_ticket_branding(const TicketBrandingUpdate& branding);
    // url trimmed ("" when nothing), enabled read as a served switch (core::switch_value), last_ok as a real
    // (throws when it is not a number), calendrier (an object, or an array of [key, value] pairs) copied as an
    // object, written only when given.
    void save_bilan_qr_sync(const std::optional<std::string>& url, const nlohmann::ordered_json& enabled,
                            const nlohmann::ordered_json& last_ok,
                            const std::optional<nlohmann::ordered_json>& calendrier = std::nullopt);
    // A copy of the stored calendar; {} when missing or not an object.
    Settings load_bilan_qr_calendrier() const;
    // Seconds since 1970 of the last successful settings poll; 0.0 when missing, false, unusable.
    double load_client_settings_last_ok() const;

    // ---- window and edge-handle positions -------------------------------------------------------------------

    void save_ticket_window_position(long long x, long long y);
    // Nothing when either is null or missing; throws when a stored value is not convertible to an integer.
    std::optional<WindowPosition> load_ticket_window_position() const;

    // y converted to an integer (throws when it cannot be).
    void save_handle_y(EdgeHandle handle, const nlohmann::ordered_json& y);
    // Nothing when null or missing; throws when the stored value is not convertible to an integer.
    std::optional<long long> load_handle_y(EdgeHandle handle) const;

    void save_ovela_handle_y(const nlohmann::ordered_json& y) { save_handle_y(EdgeHandle::Ovela, y); }
    void save_entretien_handle_y(const nlohmann::ordered_json& y) { save_handle_y(EdgeHandle::Entretien, y); }
    void save_conseil_handle_y(const nlohmann::ordered_json& y) { save_handle_y(EdgeHandle::Conseil, y); }
    void save_posologie_handle_y(const nlohmann::ordered_json& y) { save_handle_y(EdgeHandle::Posologie, y); }
    std::optional<long long> load_ovela_handle_y() const { return load_handle_y(EdgeHandle::Ovela); }
    std::optional<long long> load_entretien_handle_y() const { return load_handle_y(EdgeHandle::Entretien); }
    std::optional<long long> load_conseil_handle_y() const { return load_handle_y(EdgeHandle::Conseil); }
    std::optional<long long> load_posologie_handle_y() const { return load_handle_y(EdgeHandle::Posologie); }

    // ---- label printer --------------------------------------------------------------------------------------

    // Seven entries, in order: label_printer_name (""), label_printing_enabled (its truth, true),
    // label_media_width_mm (56.0), label_media_height_mm (null), label_pad_x_mm (1.5), label_margin_mm (0.3),
    // label_font_pt (8); the bracketed values when the key is missing, else as stored.
    Settings load_label_printer_settings() const;
    // Whether the settings were saved; throws, before anything is written, when a value cannot be converted.
    [[nodiscard]] bool update_label_printer_settings(const LabelPrinterUpdate& update);
    // The same, answering why they were not saved (none when they were).
    [[nodiscard]] std::error_code write_label_printer_settings(const LabelPrinterUpdate& update);

private:
    // read() under the lock already held.
    Settings read_noted() const;
    // write_config_file under the lock already held, a failure also logged; why the file does not hold
    // `settings` (none when it does).
    std::error_code write_logged(const Settings& settings);
    // Puts the last good copy's bytes back in place of a missing, damaged or identity-less file (a folder or a
    // device in its place stays) and tells of it; a file that cannot be restored is told of once until it reads
    // well again.
    void restore_from_copy(const ConfigRead& found) const;

    std::filesystem::path path_;
    ErrorLineSink report_;
    const core::FileReplacer writer_;
    mutable std::mutex mutex_;
    // A read from the last good copy that could not restore the file was logged since the file last read well
    // (under mutex_).
    mutable bool damage_logged_ = false;
};

} // namespace velmora::settings
