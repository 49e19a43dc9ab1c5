#include "trevalix/wph_watcher.h"

#include <exception>

#include <QString>

#include "core/unicode_text.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

bool matches_wph_pdf(const std::filesystem::path& path)
{
    const std::string name = core::qstring(path.filename().string()).toLower().toStdString();
    return name.size() >= 7 && name.starts_with("wph") && name.ends_with(".pdf");
}

RecentPaths::RecentPaths(std::shared_ptr<const core::Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<const core::SystemClock>())
{
}

bool RecentPaths::accept(const std::filesystem::path& path)
{
    const double now = clock_->monotonic();
    const std::string key = core::qstring(path.string()).toLower().toStdString();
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
        if (std::filesystem::is_directory(path, error) || !matches_wph_pdf(path) || !recent_.accept(path)) {
            return;
        }
        try {
            on_pdf_(path);
        } catch (const std::exception& failure) {
            trevalix_log()->error("callback capture en erreur : {}", failure.what());
        } catch (...) {
            trevalix_log()->error("callback capture en erreur");
        }
    }

private:
    const Callback on_pdf_;
    RecentPaths recent_;
};

WphPdfWatcher::WphPdfWatcher(std::filesystem::path watch_dir, Callback on_pdf,
                             std::unique_ptr<platform::FolderWatcher> watcher, std::shared_ptr<const core::Clock> clock)
    : watch_dir_(std::move(watch_dir))
    , handler_(std::make_shared<Handler>(std::move(on_pdf), std::move(clock)))
    , watcher_(std::move(watcher))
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
    trevalix_log()->info("watcher actif sur {} (wph*.pdf)", watch_dir_.string());
}

void WphPdfWatcher::stop()
{
    if (!started_) {
        return;
    }
    started_ = false;
    watcher_->stop();
    watcher_->join();
}

} // namespace velmora::trevalix
