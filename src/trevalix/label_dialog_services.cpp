#include "trevalix/label_dialog_services.h"

#include <exception>

#include "core/error_text.h"
#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "trevalix/label_print_job.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

constexpr std::size_t TEST_ERROR_CHARACTERS = 120;
// What the pharmacist is told of a value the settings could not take.
constexpr const char* LABEL_VALUE_REFUSED = "un réglage n'a pas pu être converti";

// Why the settings file was not written, in the words the pharmacist reads.
std::string write_refusal_cause(std::error_code error)
{
    return "fichier des réglages non écrit (" + core::error_text(error) + ")";
}

void count_event(const EventCounter& on_event, const std::string& name)
{
    if (on_event) {
        on_event(name);
    }
}

} // namespace

nlohmann::json dialog_settings(nlohmann::json settings, const std::vector<std::string>& label_printers)
{
    if (!settings.is_object()) {
        settings = nlohmann::json::object();
    }
    if (core::py_text_if_truthy(core::member_or_null(settings, "printer_name")).empty() && label_printers.size() == 1) {
        settings["printer_name"] = label_printers.front();
    }
    return settings;
}

TestOutcome run_test_print(const PrintTestFn& print_test_fn, const nlohmann::json& values,
                           const std::string& pharmacie, const core::Clock& clock, const EventCounter& on_event)
{
    if (!print_test_fn) {
        return {false, "test indisponible"};
    }
    nlohmann::json request = values.is_object() ? values : nlohmann::json::object();
    request["pharmacie"] = pharmacie;
    const double started = clock.monotonic();
    try {
        print_test_fn(request);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        trevalix_log()->warn("[POSOLOGIE] étiquette de test en échec après {:.2f} s : {}",
                             core::elapsed_seconds(started, clock.monotonic()), print_error_kind(error));
        count_event(on_event, "poso_test_failed");
        return {false, first_characters(core::exception_text(error), TEST_ERROR_CHARACTERS)};
    }
    trevalix_log()->info("[POSOLOGIE] étiquette de test envoyée en {:.2f} s",
                         core::elapsed_seconds(started, clock.monotonic()));
    count_event(on_event, "poso_test");
    return {true, ""};
}

LabelSaveOutcome save_label_values(const LabelSettingsSaver& saver, const nlohmann::json& values)
{
    try {
        if (saver) {
            if (const std::error_code refused = saver(values)) {
                // The store has logged the file it refused.
                const std::string cause = write_refusal_cause(refused);
                trevalix_log()->warn("[POSOLOGIE] réglages imprimante non enregistrés : {}", cause);
                return {.saved = false, .cause = cause};
            }
        }
        trevalix_log()->info("[POSOLOGIE] réglages étiquette enregistrés (retrait {} mm, marge {} mm, {} pt)",
                             core::py_value_text(core::member_or_null(values, "pad_x_mm")),
                             core::py_value_text(core::member_or_null(values, "margin_mm")),
                             core::py_value_text(core::member_or_null(values, "font_pt")));
        return {.saved = true};
    } catch (...) {
        trevalix_log()->warn("[POSOLOGIE] réglages imprimante non enregistrés : {}",
                             core::capped_for_log(core::exception_text(std::current_exception())));
        return {.saved = false, .cause = LABEL_VALUE_REFUSED};
    }
}

} // namespace velmora::trevalix
