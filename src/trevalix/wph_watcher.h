#pragma once

// Reports each new wph*.pdf of the watched folder (not its sub-folders) once within 2.0 s per path: RarAzuvuv
// reuses its file names, so a path is remembered only from its acceptance for that window. Created files and
// files moved in under a matching name count; the callback runs on the watcher's thread, with the stop token that
// stop() requests, so that a capture under way ends with the watcher.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "core/clock.h"
#include "platform/folder_watcher.h"

namespace velmora::trevalix {

inline constexpr double DEDUP_WINDOW_S = 2.0;
// How long stop() waits for a callback under way to end.
inline constexpr double WATCHER_STOP_BOUND_S = 5.0;

// Whether the lower-cased file name matches "wph*.pdf".
bool matches_wph_pdf(const std::filesystem::path& path);

// Repeat suppression of the accepted paths (full path, lower-cased), on the monotonic clock.
class RecentPaths {
public:
    explicit RecentPaths(std::shared_ptr<const core::Clock> clock);
    // True when the path is to be handed on; false for a repeat within DEDUP_WINDOW_S of its acceptance.
    bool accept(const std::filesystem::path& path);

private:
    const std::shared_ptr<const core::Clock> clock_;
    std::mutex mutex_;
    std::map<std::string, double> recent_;
};

class WphPdfWatcher {
public:
    using Callback = std::function<void(const std::filesystem::path& path, const std::stop_token& stop)>;

    // `stop_bound_s`: how long stop() waits for a callback under way (WATCHER_STOP_BOUND_S by default).
    WphPdfWatcher(std::filesystem::path watch_dir, Callback on_pdf, std::unique_ptr<platform::FolderWatcher> watcher,
                  std::shared_ptr<const core::Clock> clock = {}, double stop_bound_s = WATCHER_STOP_BOUND_S);
    ~WphPdfWatcher();
    WphPdfWatcher(const WphPdfWatcher&) = delete;
    WphPdfWatcher& operator=(const WphPdfWatcher&) = delete;

    const std::filesystem::path& watch_dir() const { return watch_dir_; }
    // Schedules the folder and starts the watcher once; a folder that cannot be watched throws.
    void start();
    // Requests the callbacks' stop, stops the watcher and waits for its thread; when a callback is still under
    // way after the bound, its thread is left to end on its own, owning the folder watcher, and stop() returns.
    void stop();

private:
    class Handler;

    const std::filesystem::path watch_dir_;
    std::shared_ptr<Handler> handler_;
    std::unique_ptr<platform::FolderWatcher> watcher_;
    const double stop_bound_s_;
    bool started_ = false;
};

} // namespace velmora::trevalix
