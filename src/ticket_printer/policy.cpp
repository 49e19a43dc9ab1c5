/*
 * Classes a print failure, tries at most one matching recovery, and either asks for a retry or
 * gives up with a diagnostic. A single spooler status read at the start of on_failure feeds both
 * the classification and the record, so the two agree. The two recovery flags and the per-class
 * report times are the state kept between calls: a successful print clears the flags, while the
 * times stay.
 */
#include "ticket_printer/policy.h"

#include <QString>
#include <utility>

#include "core/clock.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "ticket_printer/printer_log.h"
#include "ticket_printer/text.h"

namespace velmora::ticket_printer::policy {

namespace {

MonotonicClock system_monotonic()
{
    return [] { return core::SystemClock().monotonic(); };
}

// A null pointer gives no code, which the record then carries as a JSON null.
std::optional<int> error_code(const std::exception_ptr& error)
{
    return error ? win_error_code(error) : std::nullopt;
}

} // namespace

// The order of the tests decides mixed cases: with two stuck jobs on a printer marked offline the
// answer is PHYSICAL, so on_failure does not purge the queue.
std::string_view classify(const std::exception* error, const std::optional<SpoolerStatus>& status)
{
    const SpoolerStatus record = status.value_or(SpoolerStatus{});
    if (error != nullptr) {
        const std::optional<int> code = win_error_code(*error);
        if (code && CONFIG_WIN_ERRORS.contains(*code)) {
            return CONFIG;
        }
    }
    if ((record.status & PHYSICAL_STATUS_MASK) != 0) {
        return PHYSICAL;
    }
    if ((record.attributes & ATTRIBUTE_WORK_OFFLINE) != 0) {
        return PHYSICAL;
    }
    if (record.stuck_jobs > 0) {
        return SPOOLER;
    }
    return UNKNOWN;
}

// An exception_ptr can only be inspected by rethrowing it. The pointer overload runs inside the
// handler, where the caught object is certain to be alive; a null pointer or a foreign exception
// type is judged by the status alone.
std::string_view classify(const std::exception_ptr& error, const std::optional<SpoolerStatus>& status)
{
    if (!error) {
        return classify(static_cast<const std::exception*>(nullptr), status);
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return classify(&caught, status);
    } catch (...) {
        return classify(static_cast<const std::exception*>(nullptr), status);
    }
}

std::string failure_text(const std::exception_ptr& error)
{
    if (!error) {
        return core::py_none();
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        // Round trip through QString: invalid bytes become U+FFFD, so the report always serialises.
        return QString::fromUtf8(caught.what()).toStdString();
    } catch (...) {
        return "unknown error";
    }
}

nlohmann::ordered_json make_print_error_report(std::string_view error_class, const std::exception_ptr& error,
    const std::string& printer_name, const std::string& backend, const SpoolerStatus& status,
    const nlohmann::ordered_json& app_info)
{
    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    report["error_class"] = std::string(error_class);
    report["printer_name"] = printer_name;
    report["backend"] = backend;
    const std::optional<int> code = error_code(error);
    report["win_error"] = code ? nlohmann::ordered_json(*code) : nlohmann::ordered_json(nullptr);
    // The cut counts code points, not bytes, so it never splits a multi-byte character: a text of
    // 600 characters keeps its first 500.
    report["message"] = utf8_substr(failure_text(error), 0, REPORT_MESSAGE_MAX_CHARS);
    report["spooler_status"] = status.status;
    report["spooler_attributes"] = status.attributes;
    report["spooler_jobs"] = status.jobs;
    report["spooler_stuck_jobs"] = status.stuck_jobs;
    if (app_info.is_object()) {
        for (const auto& [key, value] : app_info.items()) {
            report[key] = value; // an existing key keeps its place, as a dict update does
        }
    }
    return report;
}

// Null io and an empty clock are replaced here, so the other methods use both without testing
// them; reporter and callback may stay empty and are tested before use.
FailurePolicy::FailurePolicy(FailurePolicyOptions options)
    : reporter_(std::move(options.reporter))
    , reconfigure_cb_(std::move(options.reconfigure_cb))
    , io_(options.io ? std::move(options.io) : default_spooler_access())
    , window_(options.report_window_s)
    , clock_(options.clock ? std::move(options.clock) : system_monotonic())
{
}

void FailurePolicy::on_success()
{
    reconfig_used_ = false;
    purge_used_ = false;
}

std::string_view FailurePolicy::on_failure(const std::exception_ptr& error, const std::string& printer_name,
    const std::string& backend, const nlohmann::ordered_json& app_info)
{
    // The status is read before any purge, so a record shows the queue as the failure left it.
    // Without a printer name there is nothing to query and zeros stand in.
    const SpoolerStatus status = printer_name.empty() ? SpoolerStatus{} : io_->get_status(printer_name);
    const std::string_view error_class = classify(error, status);
    printer_log()->warn("[POLICY] print failure class={} printer={} err={}", error_class,
                        core::capped_for_log(printer_name), core::capped_for_log(failure_text(error)));

    std::string_view action = ACTION_GIVE_UP;
    if (error_class == CONFIG && reconfigure_cb_ && !reconfig_used_) {
        // Set before the call, so a callback that throws or answers false has also used up the
        // incident's one chance.
        reconfig_used_ = true;
        try {
            if (reconfigure_cb_()) {
                action = ACTION_RETRY;
            }
        } catch (...) {
            printer_log()->error("[POLICY] reconfigure_cb failed: {}",
                                 core::capped_for_log(failure_text(std::current_exception())));
        }
    } else if (error_class == SPOOLER && !purge_used_) {
        purge_used_ = true;
        // A purge that removed nothing changed nothing, so a retry would be pointless and the
        // failure is reported instead.
        if (io_->purge_stuck_jobs(printer_name) > 0) {
            action = ACTION_RETRY;
        }
    }

    if (action == ACTION_GIVE_UP) {
        report(error_class, error, printer_name, backend, status, app_info);
    }
    return action;
}

void FailurePolicy::report(std::string_view error_class, const std::exception_ptr& error,
    const std::string& printer_name, const std::string& backend, const SpoolerStatus& status,
    const nlohmann::ordered_json& app_info)
{
    if (!reporter_) {
        return;
    }
    const double now = clock_();
    const auto last = last_report_.find(error_class);
    // A suppressed report leaves the stored time alone, so repeated failures do not extend the
    // window. With 1800 seconds, an elapsed 900 is suppressed and exactly 1800 is sent.
    if (last != last_report_.end() && core::elapsed_seconds(last->second, now) < window_) {
        printer_log()->debug("[POLICY] diagnostic {} suppressed (rate limit)", error_class);
        return;
    }
    // Stored before the send: a send that fails also starts the window.
    last_report_.insert_or_assign(std::string(error_class), now);
    try {
        reporter_(make_print_error_report(error_class, error, printer_name, backend, status, app_info));
        printer_log()->info("[POLICY] diagnostic sent ({})", error_class);
    } catch (...) {
        printer_log()->warn("[POLICY] diagnostic send failed: {}",
                            core::capped_for_log(failure_text(std::current_exception())));
    }
}

} // namespace velmora::ticket_printer::policy
