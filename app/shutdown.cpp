#include "app/shutdown.h"

#include "core/exception_barrier.h"
#include "core/text_cap.h"

namespace velmora::app {

namespace {

void stop_and_join_quietly(platform::FolderWatcher* watcher)
{
    if (watcher == nullptr) {
        return;
    }
    try {
        watcher->stop();
        watcher->join();
    } catch (...) {
        // A watcher that cannot be stopped ends with the process.
    }
}

void run_step(const std::function<void()>& step)
{
    if (step) {
        step();
    }
}

} // namespace

std::optional<std::string> run_shutdown(const ShutdownSteps& steps, spdlog::logger& log)
{
    try {
        run_step(steps.vitale);
        run_step(steps.patient_monitor);
        run_step(steps.f7_monitor);
        run_step(steps.trevalix);
        run_step(steps.ovela);
        run_step(steps.le_thread);
        stop_and_join_quietly(steps.observer);
        run_step(steps.op_watcher);
        stop_and_join_quietly(steps.op_observer);
    } catch (...) {
        const std::string error = core::exception_text(std::current_exception());
        log.error("[SHUTDOWN] arr\u00eat interrompu : {}", core::capped_for_log(error));
        return error;
    }
    log.info("[STATS] Final: {}", steps.final_stats ? steps.final_stats() : std::string("{}"));
    return std::nullopt;
}

} // namespace velmora::app
