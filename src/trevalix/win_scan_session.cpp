#include "trevalix/win_scan_session.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include <QString>

#include "core/threads.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

constexpr int TITLE_UNITS = 255;
constexpr int CLASS_UNITS = 63;

} // namespace

std::shared_ptr<ScanSessionTracker> ScanSessionTracker::create(ScanSessionOptions options)
{
    return std::shared_ptr<ScanSessionTracker>(new ScanSessionTracker(std::move(options)));
}

ScanSessionTracker::ScanSessionTracker(ScanSessionOptions options)
    : process_name_(core::qstring(options.process_name).toUpper().toStdString())
    , title_substring_(std::move(options.title_substring))
    , window_class_(std::move(options.window_class))
    , window_ttl_(options.window_ttl)
    , hooks_(std::move(options.hooks))
    , windows_(std::move(options.windows))
    , processes_(std::move(options.processes))
    , clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
{
}

void ScanSessionTracker::start()
{
    if (running_.exchange(true)) {
        return;
    }
    {
        const std::lock_guard lock(lifecycle_mutex_);
        stop_requested_ = false;
    }
    auto self = shared_from_this();
    core::run_detached("scan-session-hook", [self] {
        self->run();
        self->running_ = false;
    });
}

void ScanSessionTracker::run()
{
    if (!hooks_ || !windows_ || !processes_) {
        trevalix_log()->error("hook fenêtre indisponible ({}) : corrélation inactive", "aucune interface");
        return;
    }
    platform::WinEventLoopId loop = 0;
    {
        const std::lock_guard lock(lifecycle_mutex_);
        if (stop_requested_) {
            return;
        }
        std::weak_ptr<ScanSessionTracker> weak = weak_from_this();
        for (const std::uint32_t event : {platform::WIN_EVENT_SYSTEM_FOREGROUND, platform::WIN_EVENT_OBJECT_SHOW}) {
            const auto hook = hooks_->set_hook(event, [weak](std::uint32_t e, platform::WindowHandle w, std::int32_t id) {
                if (const auto tracker = weak.lock()) {
                    tracker->on_event(e, w, id);
                }
            });
            if (hook != 0) {
                installed_.push_back(hook);
            }
        }
        if (installed_.empty()) {
            trevalix_log()->error("SetWinEventHook a échoué : corrélation fenêtre inactive");
            return;
        }
        loop = hooks_->new_loop();
        loop_ = loop;
    }
    trevalix_log()->info("hook fenêtre « {} » ({}) actif", title_substring_, process_name_);
    hooks_->run_message_loop(loop);
}

void ScanSessionTracker::stop()
{
    std::vector<platform::WinEventHookHandle> hooks;
    std::optional<platform::WinEventLoopId> loop;
    {
        const std::lock_guard lock(lifecycle_mutex_);
        if (stop_requested_ || !running_) {
            stop_requested_ = true;
            return;
        }
        stop_requested_ = true;
        hooks.swap(installed_);
        loop.swap(loop_);
    }
    try {
        for (const auto hook : hooks) {
            hooks_->unhook(hook);
        }
        if (loop) {
            hooks_->post_quit(*loop);
        }
    } catch (const std::exception& error) {
        trevalix_log()->debug("arrêt du hook fenêtre : {}", error.what());
    }
}

void ScanSessionTracker::note_scan_window(std::optional<double> ts)
{
    const std::lock_guard lock(session_mutex_);
    last_seen_ = ts ? *ts : clock_->monotonic();
    consumed_ = false;
}

bool ScanSessionTracker::session_active() const
{
    const std::lock_guard lock(session_mutex_);
    return last_seen_ && !consumed_ && clock_->monotonic() - *last_seen_ < window_ttl_;
}

bool ScanSessionTracker::consume()
{
    const std::lock_guard lock(session_mutex_);
    if (consumed_) {
        return false;
    }
    consumed_ = true;
    return true;
}

void ScanSessionTracker::on_event(std::uint32_t /*event*/, platform::WindowHandle window, std::int32_t id_object)
{
    try {
        if (id_object != platform::WIN_OBJID_WINDOW || window == 0) {
            return;
        }
        if (window_matches(window)) {
            note_scan_window();
            trevalix_log()->info("fenêtre Numérisation RarAzuvuv détectée");
        }
    } catch (...) {
        // A failure inside the hook's callback never leaves it: the event is ignored.
    }
}

bool ScanSessionTracker::window_matches(platform::WindowHandle window) const
{
    const auto all = windows_->top_level_windows();
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto& w) { return w.handle == window; });
    if (it == all.end()) {
        return false;
    }
    const QString title = core::qstring(it->title).left(TITLE_UNITS).toLower();
    if (!title.contains(core::qstring(title_substring_).toLower())) {
        return false;
    }
    if (!window_class_.empty() && core::qstring(it->class_name).left(CLASS_UNITS) != core::qstring(window_class_)) {
        return false;
    }
    return owner_is_rarazuvuv(it->pid);
}

bool ScanSessionTracker::owner_is_rarazuvuv(platform::ProcessId pid) const
{
    if (pid == 0) {
        return false;
    }
    for (const auto& process : processes_->processes()) {
        if (process.pid != pid) {
            continue;
        }
        std::string name = process.name;
        if (name.empty() && process.image_path) {
            name = core::utf8_of_path(core::path_from_utf8(*process.image_path).filename());
        }
        return !name.empty() && core::qstring(name).toUpper().toStdString() == process_name_;
    }
    return false;
}

} // namespace velmora::trevalix
