// The accessors of ConfigStore: each converts its arguments first (a failure throws before anything is written),
// then runs one read-change-write cycle.

#include <stdexcept>
#include <string>

#include "core/unicode_text.h"
#include "core/values.h"
#include "settings/config_util.h"
#include "settings/config_values.h"

namespace velmora::settings {

namespace {

using Json = nlohmann::ordered_json;

// The stored value of `key`, or `fallback` when the key is missing.
Json stored(const Settings& settings, std::string_view key, const Json& fallback)
{
    const auto it = settings.find(key);
    return it != settings.end() ? *it : fallback;
}

// The marker of the targeted print-mode migration moves from "applied" to "manual" when a person changes the
// receipt-printer set-up; its other members stay. Any other marker is left alone.
void mark_migration_manual(Settings& settings)
{
    const auto it = settings.find(QR_COMPAT_PATCH_KEY);
    if (it == settings.end() || !it->is_object()) {
        return;
    }
    const auto state = it->find("state");
    if (state == it->end() || *state != "applied") {
        return;
    }
    Json marker = *it;
    marker["state"] = "manual";
    *it = std::move(marker);
}

// The key of a calendar entry given as a pair, as the JSON writer would spell a non-text key.
std::string calendar_key(const Json& key)
{
    if (key.is_string()) {
        return key.get<std::string>();
    }
    if (key.is_boolean()) {
        return key.get<bool>() ? "true" : "false";
    }
    if (key.is_null()) {
        return "null";
    }
    if (key.is_number_float()) {
        return core::py_float_text(key.get<double>());
    }
    if (key.is_number()) {
        return key.dump();
    }
    throw std::invalid_argument("calendar key is not a text or a number: " + core::py_value_text(key));
}

// The calendar as an object: an object copied, or an array of [key, value] pairs.
Json calendar_object(const Json& calendrier)
{
    if (calendrier.is_object()) {
        return calendrier;
    }
    if (!calendrier.is_array()) {
        throw std::invalid_argument("calendar is not a mapping: " + core::py_value_text(calendrier));
    }
    Json out = Json::object();
    for (const Json& pair : calendrier) {
        if (!pair.is_array() || pair.size() != 2) {
            throw std::invalid_argument("calendar entry is not a pair: " + core::py_value_text(pair));
        }
        out[calendar_key(pair[0])] = pair[1];
    }
    return out;
}

std::optional<long long> optional_int(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    return settings_int(value);
}

} // namespace

// ---- receipt printer ------------------------------------------------------------------------------------------

bool ConfigStore::update_printer_name(const std::string& printer_name)
{
    return update([&](Settings& cfg) {
        if (Json(printer_name) != stored(cfg, "printer_name", nullptr)) {
            mark_migration_manual(cfg);
        }
        cfg["printer_name"] = printer_name;
    });
}

bool ConfigStore::update_printer_settings(const PrinterSettingsUpdate& u)
{
    std::optional<double> offset;
    if (u.ticket_left_offset_mm) {
        offset = bounded(settings_real(*u.ticket_left_offset_mm), -30.0, 30.0);
    }
    std::optional<bool> enabled;
    if (u.ticket_printing_enabled) {
        enabled = settings_truth(*u.ticket_printing_enabled);
    }
    const bool backend_known = u.print_backend && is_known_print_backend(*u.print_backend);

    return update([&](Settings& cfg) {
        const bool name_changed = u.printer_name && Json(*u.printer_name) != stored(cfg, "printer_name", nullptr);
        const bool backend_changed = backend_known && Json(*u.print_backend) != stored(cfg, "print_backend", nullptr);
        const bool enabled_changed =
            enabled && *enabled != settings_truth(stored(cfg, "ticket_printing_enabled", true));
        if (name_changed || backend_changed || enabled_changed) {
            mark_migration_manual(cfg);
        }
        if (u.printer_name) {
            cfg["printer_name"] = *u.printer_name;
        }
        if (u.ticket_printer_scale) {
            cfg["ticket_printer_scale"] = *u.ticket_printer_scale;
        }
        if (u.ticket_printer_calibrated) {
            cfg["ticket_printer_calibrated"] = *u.ticket_printer_calibrated;
        }
        if (offset) {
            cfg["ticket_left_offset_mm"] = *offset;
        }
        if (enabled) {
            cfg["ticket_printing_enabled"] = *enabled;
        }
        if (backend_known) {
            cfg["print_backend"] = *u.print_backend;
        }
    });
}

std::optional<long long> ConfigStore::update_num_comptoir(const Json& num_comptoir)
{
    const long long number = bounded(settings_int(num_comptoir), 0LL, 99LL);
    if (!update([&](Settings& cfg) { cfg["num_comptoir"] = number; })) {
        return std::nullopt;
    }
    return number;
}

ticket_printer::PrinterConfig ConfigStore::load_printer_config() const
{
    return ticket_printer::PrinterConfig::from_config(nlohmann::json(read()));
}

// ---- ticket branding and prevention check-up QR data ---------------------------------------------------------

Settings ConfigStore::load_ticket_branding() const
{
    const Settings cfg = read();
    Settings out = Settings::object();
    for (const char* key : {"ticket_pharmacy_name", "ticket_pharmacy_address", "ticket_pharmacy_phone",
                            "ticket_footer_message", "ticket_qr_code_url"}) {
        out[key] = stored(cfg, key, "");
    }
    out["ticket_qr_code_enabled"] = core::switch_value(stored(cfg, "ticket_qr_code_enabled", false));
    out["ticket_eligibility_header"] = stored(cfg, "ticket_eligibility_header", "");
    out["ticket_eligibility_footer"] = stored(cfg, "ticket_eligibility_footer", "");
    const Json texts = stored(cfg, "ticket_eligibility_texts", nullptr);
    out["ticket_eligibility_texts"] = settings_truth(texts) ? texts : Json::object();
    return out;
}

bool ConfigStore::update_ticket_branding(const TicketBrandingUpdate& branding)
{
    const std::string name = core::python_trimmed_utf8(branding.name);
    const std::string address = core::python_trimmed_utf8(branding.address);
    const std::string phone = core::python_trimmed_utf8(branding.phone);
    const std::string footer = core::python_trimmed_utf8(branding.footer);
    return update([&](Settings& cfg) {
        cfg["ticket_pharmacy_name"] = name;
        cfg["ticket_pharmacy_address"] = address;
        cfg["ticket_pharmacy_phone"] = phone;
        cfg["ticket_footer_message"] = footer;
    });
}

void ConfigStore::save_bilan_qr_sync(const std::optional<std::string>& url, const Json& enabled,
                                     const Json& last_ok, const std::optional<Json>& calendrier)
{
    const std::string link = core::python_trimmed_utf8(url.value_or(""));
    const bool on = core::switch_value(enabled);
    const double last = settings_real(last_ok);
    std::optional<Json> calendar;
    if (calendrier) {
        calendar = calendar_object(*calendrier);
    }
    update([&](Settings& cfg) {
        cfg["ticket_qr_code_url"] = link;
        cfg["ticket_qr_code_enabled"] = on;
        cfg["client_settings_last_ok"] = last;
        if (calendar) {
            cfg["ticket_qr_code_calendrier"] = *calendar;
        }
    });
}

Settings ConfigStore::load_bilan_qr_calendrier() const
{
    const Json calendar = stored(read(), "ticket_qr_code_calendrier", nullptr);
    return calendar.is_object() ? calendar : Json::object();
}

double ConfigStore::load_client_settings_last_ok() const
{
    const Json value = stored(read(), "client_settings_last_ok", 0.0);
    if (!settings_truth(value)) {
        return 0.0;
    }
    return core::to_float(value).value_or(0.0);
}

// ---- window and edge-handle positions ------------------------------------------------------------------------

void ConfigStore::save_ticket_window_position(long long x, long long y)
{
    update([&](Settings& cfg) {
        cfg["ticket_window_x"] = x;
        cfg["ticket_window_y"] = y;
    });
}

std::optional<WindowPosition> ConfigStore::load_ticket_window_position() const
{
    const Settings cfg = read();
    const Json x = stored(cfg, "ticket_window_x", nullptr);
    const Json y = stored(cfg, "ticket_window_y", nullptr);
    if (x.is_null() || y.is_null()) {
        return std::nullopt;
    }
    return WindowPosition{.x = settings_int(x), .y = settings_int(y)};
}

void ConfigStore::save_handle_y(EdgeHandle handle, const Json& y)
{
    const long long value = settings_int(y);
    update([&](Settings& cfg) { cfg[std::string(handle_key(handle))] = value; });
}

std::optional<long long> ConfigStore::load_handle_y(EdgeHandle handle) const
{
    return optional_int(stored(read(), handle_key(handle), nullptr));
}

// ---- label printer -------------------------------------------------------------------------------------------

Settings ConfigStore::load_label_printer_settings() const
{
    const Settings cfg = read();
    Settings out = Settings::object();
    out["label_printer_name"] = stored(cfg, "label_printer_name", "");
    out["label_printing_enabled"] = settings_truth(stored(cfg, "label_printing_enabled", true));
    out["label_media_width_mm"] = stored(cfg, "label_media_width_mm", 56.0);
    out["label_media_height_mm"] = stored(cfg, "label_media_height_mm", nullptr);
    out["label_pad_x_mm"] = stored(cfg, "label_pad_x_mm", 1.5);
    out["label_margin_mm"] = stored(cfg, "label_margin_mm", 0.3);
    out["label_font_pt"] = stored(cfg, "label_font_pt", 8);
    return out;
}

bool ConfigStore::update_label_printer_settings(const LabelPrinterUpdate& u)
{
    return !write_label_printer_settings(u);
}

std::error_code ConfigStore::write_label_printer_settings(const LabelPrinterUpdate& u)
{
    // Every conversion first, in the order of the keys written below.
    Settings changes = Settings::object();
    if (u.printer_name) {
        changes["label_printer_name"] = settings_text(*u.printer_name);
    }
    if (u.enabled) {
        changes["label_printing_enabled"] = settings_truth(*u.enabled);
    }
    if (u.width_mm) {
        changes["label_media_width_mm"] = bounded(settings_real(*u.width_mm), 19.0, 63.0);
    }
    if (u.height_mm != Json(LABEL_HEIGHT_KEEP)) {
        changes["label_media_height_mm"] =
            settings_truth(u.height_mm) ? Json(bounded(settings_real(u.height_mm), 10.0, 200.0)) : Json(nullptr);
    }
    if (u.pad_x_mm) {
        changes["label_pad_x_mm"] = bounded(settings_real(*u.pad_x_mm), 0.0, 6.0);
    }
    if (u.margin_mm) {
        changes["label_margin_mm"] = bounded(settings_real(*u.margin_mm), 0.0, 4.0);
    }
    if (u.font_pt) {
        changes["label_font_pt"] = bounded(settings_int(*u.font_pt), 6LL, 14LL);
    }
    return update_for_error([&](Settings& cfg) {
        for (const auto& [key, value] : changes.items()) {
            cfg[key] = value;
        }
    });
}

} // namespace velmora::settings
