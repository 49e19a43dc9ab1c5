#include "trevalix/results_poller.h"

#include <algorithm>
#include <exception>

#include "core/text_cap.h"
#include "core/values.h"
#include "trevalix/comptoir_switch.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

template <class Call>
void call_guarded(const char* failure_line, Call&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        trevalix_log()->error("{} : {}", failure_line, core::capped_for_log(error.what()));
    } catch (...) {
        trevalix_log()->error("{}", failure_line);
    }
}

} // namespace

bool usable_result(const std::optional<nlohmann::json>& payload)
{
    if (!payload || !payload->is_object() || payload->empty()) {
        return false;
    }
    const auto ok = payload->find("ok");
    const auto produits = payload->find("produits");
    return ok != payload->end() && core::truthy(*ok) && produits != payload->end() && produits->is_array();
}

StatusAnswer read_status_answer(const nlohmann::json& answer)
{
    StatusAnswer read;
    if (!answer.is_object()) {
        return read;
    }
    read.switched_off = comptoir_switched_off(answer);
    const auto status = answer.find("status");
    read.state = status != answer.end() && status->is_string() ? status->get<std::string>() : "";
    if (read.state == "error") {
        const auto error = answer.find("error");
        read.error_for_log = error == answer.end()
            ? std::string("None")
            : core::capped_for_log(error->is_string() ? error->get<std::string>() : error->dump());
    }
    return read;
}

std::shared_ptr<ResultsPoller> ResultsPoller::create(ResultsPollerOptions options)
{
    return std::shared_ptr<ResultsPoller>(new ResultsPoller(std::move(options)));
}

ResultsPoller::ResultsPoller(ResultsPollerOptions options)
    : api_(std::move(options.api))
    , on_result_(std::move(options.on_result))
    , on_disabled_(std::move(options.on_disabled))
    , poll_interval_s_(std::max(0.5, options.poll_interval_s))
    , clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
{
}

void ResultsPoller::start()
{
    auto self = shared_from_this();
    core::run_detached("results-poller", [self] { self->run(); });
}

void ResultsPoller::track(const std::string& client_id)
{
    {
        const std::lock_guard lock(mutex_);
        const bool known = std::any_of(tracked_.begin(), tracked_.end(),
                                       [&](const auto& entry) { return entry.first == client_id; });
        if (!known) {
            tracked_.emplace_back(client_id, clock_->wall());
        }
    }
    trevalix_log()->info("[RESULT] suivi de {} (polling {:.1f}s)", short_id(client_id), poll_interval_s_);
    wake_.set();
}

std::size_t ResultsPoller::tracked_count() const
{
    const std::lock_guard lock(mutex_);
    return tracked_.size();
}

void ResultsPoller::clear()
{
    std::size_t count = 0;
    {
        const std::lock_guard lock(mutex_);
        count = tracked_.size();
        tracked_.clear();
    }
    if (count != 0) {
        trevalix_log()->info("[RESULT] {} suivi(s) abandonné(s)", count);
    }
}

void ResultsPoller::stop()
{
    if (stop_.is_set()) {
        return;
    }
    stop_.set();
    wake_.set();
}

void ResultsPoller::drop(const std::string& client_id)
{
    const std::lock_guard lock(mutex_);
    std::erase_if(tracked_, [&](const auto& entry) { return entry.first == client_id; });
}

std::vector<std::pair<std::string, double>> ResultsPoller::snapshot() const
{
    const std::lock_guard lock(mutex_);
    return tracked_;
}

double ResultsPoller::interval_for(double since) const
{
    return clock_->wall() - since <= FAST_WINDOW_S ? poll_interval_s_ : SLOW_INTERVAL_S;
}

std::optional<double> ResultsPoller::sweep()
{
    const auto log = trevalix_log();
    for (const auto& [client_id, since] : snapshot()) {
        if (stop_.is_set()) {
            return std::nullopt;
        }
        const std::string id = short_id(client_id);
        if (clock_->wall() - since > TRACK_TIMEOUT_S) {
            log->warn("[RESULT] {} : pas de résultat en {}s — abandon du suivi (visible en QA serveur)", id,
                      static_cast<int>(TRACK_TIMEOUT_S));
            drop(client_id);
            continue;
        }
        const auto answer = api_->status(client_id);
        if (!answer || !answer->is_object()) {
            continue;
        }
        const StatusAnswer read = read_status_answer(*answer);
        if (read.switched_off) {
            log->info("[RESULT] comptoir désactivé côté serveur : suivi abandonné, le poste se tait");
            drop(client_id);
            if (on_disabled_) {
                call_guarded("[RESULT] on_disabled en erreur", on_disabled_);
            }
            continue;
        }
        if (read.state == "error") {
            log->warn("[RESULT] {} : analyse en erreur côté serveur ({})", id, read.error_for_log);
            drop(client_id);
            continue;
        }
        if (read.state != "done") {
            continue;
        }
        const auto payload = api_->result(client_id);
        drop(client_id);
        if (!usable_result(payload)) {
            continue;
        }
        log->info("[RESULT] {} : {} produit(s) reçus", id, (*payload)["produits"].size());
        if (on_result_) {
            call_guarded("[RESULT] on_result en erreur", [&] { on_result_(*payload); });
        }
    }
    std::optional<double> pause;
    for (const auto& [client_id, since] : snapshot()) {
        const double interval = interval_for(since);
        pause = pause ? std::min(*pause, interval) : interval;
    }
    return pause.value_or(1.0);
}

void ResultsPoller::run()
{
    while (!stop_.is_set()) {
        if (snapshot().empty()) {
            wake_.wait();
            wake_.clear();
            continue;
        }
        const std::optional<double> pause = sweep();
        if (!pause) {
            return;
        }
        stop_.wait(*pause);
    }
}

} // namespace velmora::trevalix
