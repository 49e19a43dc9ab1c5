#include "trevalix/wph_watcher.h"

#include <condition_variable>
#include <exception>

#include <QString>

#include "core/text_cap.h"
#include "core/threads.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

bool matches_wph_pdf(const std::filesystem::path& path)
{
    const std::string name = core::qstring(core::utf8_of_path(path.filename())).toLower().toStdString();
    return name.size() >= 7 && name.starts_with("wph") && name.ends_with(".pdf");
}

RecentPaths::RecentPaths(std::shared_ptr<const core::Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<const core::SystemClock>())
{
}

bool RecentPaths::accept(const std::filesystem::path& path)
{
    const double now = clock_->monotonic();
    const std::string key = core::qstring(core::utf8_of_path(path)).toLower().toStdString();
    const std::lock_guard lock(mutex_);
    std::erase_if(recent_, [&](const auto& entry) { return now - entry.second > DEDUP_WINDOW_S; });
    if (recent_.contains(key)) {
        return false;
    }
    recent_.emplace(key, now);
    return true;
}

class WphPdfWatcher::Handler final : public platform::FolderEventHandler {
public:
    Handler(Callback on_pdf, std::shared_ptr<const core::Clock> clock)
        : on_pdf_(std::move(on_pdf))
        , recent_(std::move(clock))
    {
    }

    void on_created(const platform::FolderEvent& event) override
    {
        const std::filesystem::path& path = event.src_path;
        std::error_code error;
        if (stop_.stop_requested() || std::filesystem::is_directory(path, error) || !matches_wph_pdf(path)
            || !recent_.accept(path)) {
            return;
        }
        const Busy busy(*this);
        try {
            on_pdf_(path, stop_.get_token());
        } catch (const std::exception& failure) {
            trevalix_log()->error("callback capture en erreur : {}", core::capped_for_log(failure.what()));
        } catch (...) {
            trevalix_log()->error("callback capture en erreur");
        }
    }

    // Asks the callback under way, and every later event, to stop.
    void request_stop() { stop_.request_stop(); }

    // Whether no callback is under way, waiting for it at most `seconds`.
    bool wait_idle(double seconds)
    {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !busy_; });
    }

private:
    // Marks a callback under way for its scope.
    class Busy {
    public:
        explicit Busy(Handler& handler) : handler_(handler)
        {
            const std::lock_guard lock(handler_.mutex_);
            handler_.busy_ = true;
        }
        ~Busy()
        {
            {
                const std::lock_guard lock(handler_.mutex_);
                handler_.busy_ = false;
            }
            handler_.idle_.notify_all();
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        Handler& handler_;
    };

    const Callback on_pdf_;
    RecentPaths recent_;
    std::stop_source stop_;
    std::mutex mutex_;
    std::condition_variable idle_;
    bool busy_ = false;
};

WphPdfWatcher::WphPdfWatcher(std::filesystem::path watch_dir, Callback on_pdf,
                             std::unique_ptr<platform::FolderWatcher> watcher, std::shared_ptr<const core::Clock> clock,
                             double stop_bound_s)
    : watch_dir_(std::move(watch_dir)), handler_(std::make_shared<Handler>(std::move(on_pdf), std::move(clock))),
      watcher_(std::move(watcher)), stop_bound_s_(stop_bound_s)
{
}

WphPdfWatcher::~WphPdfWatcher()
{
    stop();
}

void WphPdfWatcher::start()
{
    if (started_) {
        return;
    }
    started_ = true;
    watcher_->schedule(handler_, watch_dir_);
    watcher_->start();
    trevalix_log()->info("watcher actif sur {} (wph*.pdf)", core::utf8_of_path(watch_dir_));
}

void WphPdfWatcher::stop()
{
    if (!started_) {
        return;
    }
    started_ = false;
    handler_->request_stop();
    watcher_->stop();
    if (handler_->wait_idle(stop_bound_s_)) {
        watcher_->join();
        return;
    }
    trevalix_log()->warn("watcher : capture toujours en cours après {:.1f} s — son fil finira seul", stop_bound_s_);
    // The thread ends once its callback returns; the joining thread owns the watcher and the handler meanwhile.
    std::shared_ptr<platform::FolderWatcher> left(std::move(watcher_));
    core::run_detached("wph-watcher-end", [left, handler = handler_] { left->join(); });
}

} // namespace velmora::trevalix
