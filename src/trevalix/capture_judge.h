#pragma once

// The wph*.pdf of a scan session judged together, on one thread ("wph-capture"): each is opened as soon as it is
// sighted and read in turn with the others, every one at its own pace (capture.h), so that the files beside it that
// are no PDF, however many, delay a real scan by their reads alone and it is taken within STABLE_TIMEOUT_S of its
// sighting. At most MAX_CANDIDATES are judged at once: one more gives up the oldest, a real scan being the newest
// file of its folder. What is judged goes to the owner's callbacks, on the judging thread.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "trevalix/capture.h"

namespace velmora::trevalix {

inline constexpr std::size_t MAX_CANDIDATES = 64;

class CaptureJudge {
public:
    struct Callbacks {
        // A file confirmed complete, with its content.
        std::function<void(const std::filesystem::path& path, std::string data)> captured {};
        // A file given up: not opened, not read, no whole PDF in time, too large, or the stop.
        std::function<void(const std::filesystem::path& path)> missed {};
    };

    CaptureJudge(CaptureTiming timing, Callbacks callbacks);
    // Stops the thread and waits for it.
    ~CaptureJudge();
    CaptureJudge(const CaptureJudge&) = delete;
    CaptureJudge& operator=(const CaptureJudge&) = delete;

    // Opens the file and adds it to the files under judgement. Any thread.
    void add(const std::filesystem::path& path);
    // Starts the judging thread once.
    void start();
    // Asks the thread to stop (a read under way ends between two pieces) and waits for it; what was still under
    // judgement is given up.
    void stop();

    // Judges every file added until none is left, on the calling thread, then returns: the judging thread's
    // round, played by a test without it.
    void judge_all(const std::stop_token& stop);

private:
    struct Candidate {
        Candidate(const std::filesystem::path& sighted, double now) : path(sighted), file(sighted, now) { }

        std::filesystem::path path;
        CaptureCandidate file;
    };

    // The files added since the last round, moved among those under judgement; false when there are none at all.
    bool take_added(std::list<Candidate>& judged);
    void run(const std::stop_token& stop);

    const CaptureTiming timing_;
    const Callbacks callbacks_;
    std::mutex mutex_;
    std::condition_variable_any added_signal_;
    std::list<Candidate> added_;
    std::jthread thread_;
};

} // namespace velmora::trevalix
