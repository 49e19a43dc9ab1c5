#include "trevalix/capture_judge.h"

#include <algorithm>
#include <utility>

#include "core/text_cap.h"
#include "core/threads.h"
#include "core/utf8_path.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

CaptureJudge::CaptureJudge(CaptureTiming timing, Callbacks callbacks)
    : timing_(std::move(timing)), callbacks_(std::move(callbacks))
{ }

CaptureJudge::~CaptureJudge()
{
    stop();
}

void CaptureJudge::add(const std::filesystem::path& path)
{
    std::list<Candidate> opened;
    opened.emplace_back(path, timing_.now());
    {
        const std::lock_guard lock(mutex_);
        added_.splice(added_.end(), opened);
    }
    added_signal_.notify_all();
}

void CaptureJudge::start()
{
    if (thread_.joinable()) {
        return;
    }
    thread_ = core::start_thread(
        "wph-capture", [this](const std::stop_token& stop) { run(stop); },
        core::ThreadOptions {.logger = trevalix_log()});
}

void CaptureJudge::stop()
{
    if (!thread_.joinable()) {
        return;
    }
    thread_.request_stop();
    thread_.join();
}

bool CaptureJudge::take_added(std::list<Candidate>& judged)
{
    {
        const std::lock_guard lock(mutex_);
        judged.splice(judged.end(), added_);
    }
    while (judged.size() > MAX_CANDIDATES) {
        trevalix_log()->info("capture abandonnée {} : plus de {} fichiers en attente",
                             core::capped_for_log(core::utf8_of_path(judged.front().path.filename())), MAX_CANDIDATES);
        if (callbacks_.missed) {
            callbacks_.missed(judged.front().path);
        }
        judged.pop_front();
    }
    return !judged.empty();
}

void CaptureJudge::judge_all(const std::stop_token& stop)
{
    std::list<Candidate> judged;
    while (take_added(judged)) {
        for (auto candidate = judged.begin(); candidate != judged.end();) {
            if (candidate->file.next_read() > timing_.now()) {
                ++candidate;
                continue;
            }
            CaptureCandidate::Outcome outcome = candidate->file.read_once(timing_.now(), stop);
            if (!outcome.judged) {
                ++candidate;
                continue;
            }
            if (outcome.data && callbacks_.captured) {
                callbacks_.captured(candidate->path, std::move(*outcome.data));
            } else if (!outcome.data && callbacks_.missed) {
                callbacks_.missed(candidate->path);
            }
            candidate = judged.erase(candidate);
        }
        if (judged.empty()) {
            continue;
        }
        const auto next = std::min_element(judged.begin(), judged.end(), [](const Candidate& a, const Candidate& b) {
            return a.file.next_read() < b.file.next_read();
        });
        const double pause = next->file.next_read() - timing_.now();
        if (pause > 0.0) {
            timing_.sleep(pause);
        }
    }
}

void CaptureJudge::run(const std::stop_token& stop)
{
    while (!stop.stop_requested()) {
        judge_all(stop);
        std::unique_lock lock(mutex_);
        added_signal_.wait(lock, stop, [&] { return !added_.empty(); });
    }
}

} // namespace velmora::trevalix
