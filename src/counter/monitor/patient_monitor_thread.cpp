#include "counter/monitor/patient_monitor_thread.h"

#include <exception>
#include <system_error>
#include <utility>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace {

std::shared_ptr<const core::Clock> clock_or_system(std::shared_ptr<const core::Clock> clock)
{
    return clock ? std::move(clock) : std::make_shared<const core::SystemClock>();
}

const char* py_bool_text(bool value)
{
    return value ? "True" : "False";
}

// "False" without window access; the stand-in's name where one gives it; "True" for Windows' own.
std::string window_access_text(const PatientMonitorOptions& options)
{
    if (!options.has_win32gui) {
        return "False";
    }
    return options.windows_stand_in.empty() ? "True" : options.windows_stand_in;
}

// Sets an event as the scope ends, however it ends.
class SetOnExit {
public:
    explicit SetOnExit(core::Event& event) : event_(event) {}
    ~SetOnExit() { event_.set(); }
    SetOnExit(const SetOnExit&) = delete;
    SetOnExit& operator=(const SetOnExit&) = delete;

private:
    core::Event& event_;
};

} // namespace

PatientMonitorThread::PatientMonitorThread(MonitorServices services, MonitorModel model,
                                           PatientMonitorOptions options)
    : options_(std::move(options)),
      shared_(std::make_shared<Shared>(std::move(services), model, clock_or_system(options_.clock)))
{
}

PatientMonitorThread::~PatientMonitorThread()
{
    stop();
    if (!thread_.joinable()) {
        return;
    }
    if (shared_->finished.wait(options_.join_bound_seconds) || !shared_->let_go_unless_ended()) {
        thread_.join();
        return;
    }
    // The thread keeps its share of the step; the step's services own what they touch.
    app_log()->warn("[PATIENT] Monitor toujours occupé {:.1f} s après son arrêt — laissé finir seul",
                    options_.join_bound_seconds);
    thread_.detach();
}

void PatientMonitorThread::start()
{
    if (thread_.joinable()) {
        return;
    }
    thread_ = core::start_thread(PATIENT_MONITOR_THREAD_NAME,
                                 [shared = shared_, options = options_](const std::stop_token&) {
                                     run(*shared, options);
                                     // Let go: this capture's share is held, never released here.
                                     if (shared->let_go_before_end()) {
                                         hold_until_process_end();
                                     }
                                 });
}

bool PatientMonitorThread::Shared::let_go_before_end()
{
    const std::lock_guard lock(end_mutex_);
    ended_ = !let_go_;
    return let_go_;
}

bool PatientMonitorThread::Shared::let_go_unless_ended()
{
    const std::lock_guard lock(end_mutex_);
    let_go_ = !ended_;
    return let_go_;
}

void PatientMonitorThread::hold_until_process_end()
{
    app_log()->info("[PATIENT] Monitor laissé seul : étape finie, gardé jusqu'à la fin du programme");
    // Never set: the thread's share, and the program's objects its hooks hold, stay until the process ends.
    const core::Event process_end;
    for (;;) {
        process_end.wait();
    }
}

void PatientMonitorThread::stop()
{
    shared_->stop.set();
}

void PatientMonitorThread::guarded_tick()
{
    guarded_tick(shared_->step);
}

void PatientMonitorThread::guarded_tick(MonitorStep& step)
{
    try {
        step.tick();
    } catch (...) {
        app_log()->debug("[PATIENT] Tick error: {}",
                         core::capped_for_log(core::exception_text(std::current_exception())));
    }
}

void PatientMonitorThread::run(Shared& shared, const PatientMonitorOptions& options)
{
    const SetOnExit finished(shared.finished);
    app_log()->info("[PATIENT] Monitor started (interval={:.1f}s, ocr={}, win32gui={})", options.interval_seconds,
                    py_bool_text(options.has_ocr),
                    window_access_text(options));
    while (!shared.stop.is_set()) {
        guarded_tick(shared.step);
        shared.stop.wait(options.interval_seconds);
    }
}

namespace {

// Without a shipped engine: the workstation's own engine, when the search finds one.
void setup_found_ocr(const BundledOcrSetup& setup)
{
    const auto log = app_log();
    std::optional<std::filesystem::path> found;
    try {
        found = setup.find_engine ? setup.find_engine() : std::nullopt;
        if (found && setup.set_engine_command) {
            setup.set_engine_command(core::utf8_of_path(*found));
        }
    } catch (...) {
        log->warn("[OCR] Recherche de Tesseract impossible : {}",
                  core::capped_for_log(core::exception_text(std::current_exception())));
        found.reset();
    }
    if (found) {
        log->info("[OCR] Tesseract du poste : {} (pas de copie livrée)", core::utf8_of_path(*found));
    } else {
        log->warn("[OCR] Tesseract introuvable : {} — OCR désactivé", core::utf8_of_path(setup.tesseract_cmd));
    }
}

} // namespace

void setup_bundled_ocr(const BundledOcrSetup& setup)
{
    const auto log = app_log();
    std::error_code error;
    if (setup.has_ocr && std::filesystem::is_regular_file(setup.tesseract_cmd, error)) {
        try {
            if (setup.set_engine_command) {
                setup.set_engine_command(core::utf8_of_path(setup.tesseract_cmd));
            }
            const std::filesystem::path tessdata = setup.tesseract_cmd.parent_path() / "tessdata";
            const bool has_value = setup.get_environment && setup.get_environment("TESSDATA_PREFIX");
            if (std::filesystem::is_directory(tessdata, error) && !has_value && setup.set_environment) {
                setup.set_environment("TESSDATA_PREFIX", core::utf8_of_path(tessdata));
            }
            log->info("[OCR] Tesseract bundlé : {}", core::utf8_of_path(setup.tesseract_cmd));
        } catch (...) {
            log->warn("[OCR] Impossible de configurer tesseract_cmd : {}",
                      core::capped_for_log(core::exception_text(std::current_exception())));
        }
    } else if (setup.has_ocr) {
        setup_found_ocr(setup);
    } else {
        log->warn("[OCR] Pont OCR non chargé ({}) — OCR désactivé", setup.ocr_import_error);
    }
}

} // namespace velmora::counter
