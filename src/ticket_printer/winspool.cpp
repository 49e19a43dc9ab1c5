#include "ticket_printer/winspool.h"

#include <algorithm>
#include <mutex>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "platform/printer_dc.h"
#include "platform/spooler.h"
#include "platform/win_error.h"
#include "ticket_printer/printer_log.h"

namespace velmora::ticket_printer {

namespace {

constexpr std::uint32_t STATUS_JOBS_EXAMINED = 20;
constexpr std::uint32_t PURGE_JOBS_EXAMINED = 50;
constexpr int WIN_ERROR_INVALID_HANDLE = 6;

// Runs body; any exception it throws is handed, as its text, to on_error.
template <typename Body, typename OnError>
void catching(Body&& body, OnError&& on_error)
{
    if (const std::optional<std::string> failure = core::failure_text_of(body)) {
        on_error(std::string_view(*failure));
    }
}

std::unique_ptr<platform::PrinterHandle> open_printer(platform::Spooler& spooler, const std::string& name)
{
    auto handle = spooler.open_printer(name);
    if (!handle) {
        throw platform::WinError(WIN_ERROR_INVALID_HANDLE, "OpenPrinter gave no handle");
    }
    return handle;
}

bool is_stuck(const platform::JobInfo1& job)
{
    return (job.status & STUCK_JOB_MASK) != 0;
}

// What the paper width worker shares with its caller; the worker owns it too, so that it may outlive the call.
struct WidthQuery {
    core::Event finished;
    std::mutex mutex;
    std::optional<int> width;
};

} // namespace

std::optional<int> win_error_code(const std::exception& error)
{
    if (const auto* win_error = dynamic_cast<const platform::WinError*>(&error)) {
        return win_error->code();
    }
    return std::nullopt;
}

std::optional<int> win_error_code(const std::exception_ptr& error)
{
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return win_error_code(caught);
    } catch (...) {
        return std::nullopt;
    }
}

Winspool::Winspool(std::shared_ptr<platform::Spooler> spooler, std::shared_ptr<platform::PrinterDevices> devices)
    : spooler_(std::move(spooler))
    , devices_(std::move(devices))
{
}

std::vector<std::string> Winspool::list_printers()
{
    std::vector<std::string> names;
    catching([&] { names = spooler_->enum_printers(); },
        [&](std::string_view error) {
            names.clear();
            printer_log()->warn("[SPOOL] EnumPrinters failed: {}", core::capped_for_log(error));
        });
    return names;
}

void Winspool::send_raw(const std::string& printer_name, std::string_view data, const std::string& doc_name)
{
    // The handle is closed (ClosePrinter) when it goes out of scope, whichever step fails.
    const auto handle = open_printer(*spooler_, printer_name);
    handle->start_doc(doc_name, "RAW");
    handle->start_page();
    handle->write(data);
    handle->end_page();
    handle->end_doc();
    printer_log()->info("[SPOOL] RAW sent to {} ({} bytes)", core::capped_for_log(printer_name), data.size());
}

SpoolerStatus Winspool::get_status(const std::string& printer_name)
{
    SpoolerStatus result;
    catching(
        [&] {
            const auto handle = open_printer(*spooler_, printer_name);
            const platform::PrinterInfo2 info = handle->info2();
            result.status = info.status;
            result.attributes = info.attributes;
            result.jobs = info.jobs;
            if (result.jobs > 0) {
                const auto jobs = handle->enum_jobs(0, std::min(result.jobs, STATUS_JOBS_EXAMINED));
                result.stuck_jobs = static_cast<std::uint32_t>(std::count_if(jobs.begin(), jobs.end(), is_stuck));
            }
        },
        [&](std::string_view error) {
            printer_log()->debug("[SPOOL] get_status({}) failed: {}", core::capped_for_log(printer_name),
                                 core::capped_for_log(error));
        });
    return result;
}

int Winspool::purge_stuck_jobs(const std::string& printer_name)
{
    int deleted = 0;
    catching(
        [&] {
            const auto handle = open_printer(*spooler_, printer_name);
            const std::uint32_t queued = handle->info2().jobs;
            if (queued == 0) {
                return;
            }
            for (const auto& job : handle->enum_jobs(0, std::min(queued, PURGE_JOBS_EXAMINED))) {
                if (!is_stuck(job)) {
                    continue;
                }
                catching(
                    [&] {
                        handle->delete_job(job.job_id);
                        ++deleted;
                    },
                    [&](std::string_view error) {
                        printer_log()->debug("[SPOOL] delete job {} failed: {}", job.job_id,
                                             core::capped_for_log(error));
                    });
            }
        },
        [&](std::string_view error) {
            printer_log()->warn("[SPOOL] purge_stuck_jobs({}) failed: {}", core::capped_for_log(printer_name),
                                core::capped_for_log(error));
        });
    if (deleted > 0) {
        printer_log()->info("[SPOOL] Purged {} stuck job(s) on {}", deleted, core::capped_for_log(printer_name));
    }
    return deleted;
}

std::optional<int> Winspool::get_paper_width_mm(const std::string& printer_name, double timeout_s)
{
    auto query = std::make_shared<WidthQuery>();
    // The worker owns what it touches: a device context on a dead network printer may block it long after the
    // caller has given up.
    core::run_detached("paper-width", [query, devices = devices_, printer_name] {
        try {
            auto context = devices->create_printer_dc(printer_name);
            if (context) {
                const int width = context->device_caps(platform::WIN_HORZSIZE);
                {
                    const std::lock_guard lock(query->mutex);
                    query->width = width;
                }
                context.reset(); // DeleteDC
            }
        } catch (...) {
            // A failing driver leaves the width unknown; nothing is logged.
        }
        query->finished.set();
    });
    if (!query->finished.wait(timeout_s)) {
        printer_log()->warn("[SPOOL] paper width query timed out for {}", core::capped_for_log(printer_name));
        return std::nullopt;
    }
    const std::lock_guard lock(query->mutex);
    if (query->width && *query->width > 0) {
        return query->width;
    }
    return std::nullopt;
}

std::shared_ptr<SpoolerAccess> default_spooler_access()
{
    return std::make_shared<Winspool>(platform::make_spooler(), platform::make_printer_devices());
}

} // namespace velmora::ticket_printer
