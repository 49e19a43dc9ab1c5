#pragma once

// Reports each new wph*.pdf of the watched folder (not its sub-folders) once within 2.0 s per path: RarAzuvuv
// reuses its file names, so a path is remembered only from its acceptance for that window. Created files and
// files moved in under a matching name count; the callback runs on the watcher's thread.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "platform/folder_watcher.h"

namespace velmora::trevalix {

inline constexpr double DEDUP_WINDOW_S = 2.0;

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
    using Callback = std::function<void(const std::filesystem::path& path)>;

    WphPdfWatcher(std::filesystem::path watch_dir, Callback on_pdf, std::unique_ptr<platform::FolderWatcher> watcher,
                  std::shared_ptr<const core::Clock> clock = {});
    ~WphPdfWatcher();
    WphPdfWatcher(const WphPdfWatcher&) = delete;
    WphPdfWatcher& operator=(const WphPdfWatcher&) = delete;

    const std::filesystem::path& watch_dir() const { return watch_dir_; }
    // Schedules the folder and starts the watcher once; a folder that cannot be watched throws.
    void start();
    // Stops the watcher and waits for its thread.
    void stop();

private:
    class Handler;

    const std::filesystem::path watch_dir_;
    std::shared_ptr<Handler> handler_;
    std::unique_ptr<platform::FolderWatcher> watcher_;
    bool started_ = false;
};

} // namespace velmora::trevalix
