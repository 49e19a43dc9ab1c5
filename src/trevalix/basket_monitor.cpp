#include "trevalix/basket_monitor.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/text_cap.h"
#include "trevalix/comptoir_switch.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

template <class Call>
void guarded_callback(const char* failure_line, Call&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        trevalix_log()->error("{} : {}", failure_line, core::capped_for_log(error.what()));
    } catch (...) {
        trevalix_log()->error("{}", failure_line);
    }
}

bool switched_off(const std::optional<nlohmann::json>& answer)
{
    return answer && comptoir_switched_off(*answer);
}

std::string join_codes(const std::vector<std::string>& codes)
{
    std::string text = "[";
    for (std::size_t i = 0; i < codes.size(); ++i) {
        text += (i == 0 ? "'" : ", '") + codes[i] + "'";
    }
    return text + "]";
}

} // namespace

DebounceStarter thread_debounce_starter()
{
    return [](double delay_s, std::shared_ptr<core::Event> cancelled, std::function<void()> body) {
        core::start_detached("panier-controle", [delay_s, cancelled = std::move(cancelled), body = std::move(body)] {
            if (!cancelled->wait(delay_s)) {
                body();
            }
        });
    };
}

std::shared_ptr<BasketMonitor> BasketMonitor::create(BasketMonitorOptions options)
{
    return std::shared_ptr<BasketMonitor>(new BasketMonitor(std::move(options)));
}

BasketMonitor::BasketMonitor(BasketMonitorOptions options)
    : api_(std::move(options.api))
    , on_alert_(std::move(options.on_alert))
    , on_match_(std::move(options.on_match))
    , clock_(options.clock ? std::move(options.clock) : std::make_shared<const core::SystemClock>())
    , debounce_(options.debounce ? std::move(options.debounce) : thread_debounce_starter())
    , replay_(options.replay ? std::move(options.replay) : core::DetachedStarter([](std::string name, std::function<void()> body) {
                  core::start_detached(std::move(name), std::move(body));
              }))
{
}

ActiveOrdos BasketMonitor::live_locked() const
{
    ActiveOrdos live;
    for (const auto& ordo : ordos_) {
        if (!ordo->expired()) {
            live.push_back(ordo);
        }
    }
    return live;
}

ActiveOrdos BasketMonitor::live_ordos() const
{
    const std::lock_guard lock(mutex_);
    return live_locked();
}

std::optional<nlohmann::json> BasketMonitor::active_payload() const
{
    const ActiveOrdos live = live_ordos();
    if (live.empty()) {
        return std::nullopt;
    }
    return live.back()->payload();
}

std::vector<std::string> BasketMonitor::client_ids() const
{
    std::vector<std::string> ids;
    for (const auto& ordo : live_ordos()) {
        ids.push_back(ordo->client_id());
    }
    return ids;
}

void BasketMonitor::register_result(const nlohmann::json& payload)
{
    auto ordo = std::make_shared<const ActiveOrdo>(payload, clock_);
    std::size_t count = 0;
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(ordos_, [&](const auto& held) { return held->client_id() == ordo->client_id(); });
        while (ordos_.size() > MAX_ORDOS - 1) {
            ordos_.erase(ordos_.begin());
        }
        ordos_.push_back(ordo);
        count = ordos_.size();
        recent_.clear();
        pending_.clear();
    }
    trevalix_log()->info("[PANIER] ordonnance {} ajoutée ({} produits, {} CIP acceptés) — {} ordonnance(s) dans la "
                         "vente",
                         short_id(ordo->client_id()), ordo->produits().size(), ordo->accept_cip13().size(), count);
}

void BasketMonitor::on_scan(const std::string& code, const std::string& /*name*/, int /*qty*/)
{
    if (!enabled_ || code.empty()) {
        return;
    }
    const double now = clock_->wall();
    ActiveOrdos live;
    std::optional<double> previous;
    {
        const std::lock_guard lock(mutex_);
        live = live_locked();
        if (const auto it = recent_.find(code); it != recent_.end()) {
            previous = it->second;
        }
        recent_[code] = now;
    }
    if (previous && now - *previous < DEDUP_TTL_S) {
        return;
    }
    const std::string verdict = classify_local_multi(code, live);
    if (verdict == VERDICT_NO_ORDO) {
        return;
    }
    if (verdict == VERDICT_OK) {
        trevalix_log()->info("[PANIER] {} : conforme à l'ordonnance", code);
        if (on_match_) {
            guarded_callback("[PANIER] on_match en erreur", [&] { on_match_(code); });
        }
    }
    std::string timer_failure;
    {
        const std::lock_guard lock(mutex_);
        if (verdict == VERDICT_OK) {
            conformes_.insert(code);
        }
        if (std::find(pending_.begin(), pending_.end(), code) == pending_.end()) {
            pending_.push_back(code);
        }
        if (!timer_) {
            auto cancelled = std::make_shared<core::Event>();
            auto self = shared_from_this();
            try {
                debounce_(DEBOUNCE_S, cancelled, [self, cancelled] { self->check(cancelled.get()); });
                // Marked once its thread runs: a timer that could not start leaves the next scan to arm one, the
                // boxes waiting meanwhile.
                timer_ = cancelled;
            } catch (const std::exception& error) {
                timer_failure = error.what();
            } catch (...) {
                timer_failure = "erreur inconnue";
            }
        }
    }
    if (!timer_failure.empty()) {
        trevalix_log()->warn("[PANIER] contrôle différé non lancé ({}) : il le sera au prochain scan", timer_failure);
    }
}

void BasketMonitor::flush()
{
    check(nullptr);
}

void BasketMonitor::check(const core::Event* ending_timer)
{
    ActiveOrdos live;
    std::vector<std::string> batch;
    std::vector<std::string> conformes;
    std::uint64_t sale = 0;
    {
        const std::lock_guard lock(mutex_);
        live = live_locked();
        sale = sale_;
        batch.swap(pending_);
        // Disarmed with the same lock as the batch is taken: a box queued while this check is on the wire arms a
        // timer of its own, instead of waiting for a scan that may never come.
        if (ending_timer != nullptr && timer_.get() == ending_timer) {
            timer_.reset();
        }
        for (const auto& code : batch) {
            if (conformes_.contains(code)) {
                conformes.push_back(code);
            }
        }
    }
    if (batch.empty() || live.empty() || !enabled_) {
        return;
    }
    const std::string main_id = live.back()->client_id();
    std::vector<std::string> ids;
    for (const auto& ordo : live) {
        ids.push_back(ordo->client_id());
    }
    const auto answer = api_->basket_check(main_id, batch, ids, conformes);
    if (!answer) {
        trevalix_log()->debug("[PANIER] serveur injoignable : contrôle abandonné (fail-open) pour {}",
                              join_codes(batch));
        return;
    }
    if (switched_off(answer)) {
        disable();
        return;
    }
    if (!answer->is_object()) {
        trevalix_log()->error("[PANIER] réponse du contrôle illisible");
        return;
    }
    const auto verdicts = answer->find("verdicts");
    if (verdicts == answer->end() || !verdicts->is_array()) {
        return;
    }
    for (const auto& entry : *verdicts) {
        if (!entry.is_object()) {
            trevalix_log()->error("[PANIER] réponse du contrôle illisible");
            return;
        }
        const std::string verdict = entry.value("verdict", nlohmann::json()).is_string()
            ? entry["verdict"].get<std::string>()
            : std::string();
        if (verdict != VERDICT_WRONG_DOSAGE && verdict != VERDICT_UNEXPECTED_MOLECULE) {
            continue;
        }
        const std::string key = entry.contains("code") ? code_text(entry["code"]).value_or("") : "";
        if (std::find(conformes.begin(), conformes.end(), key) != conformes.end()) {
            continue;
        }
        {
            const std::lock_guard lock(mutex_);
            // Another check may have switched the monitor off, or the sale may have ended, while this one was on
            // the wire: its answer then alerts nothing, and marks nothing in the next sale.
            if (!enabled_ || sale_ != sale) {
                return;
            }
            if (!alerted_.insert(key).second) {
                continue;
            }
        }
        nlohmann::json alert = entry;
        alert["client_id"] = main_id;
        const auto label = alert.find("scanned_label");
        trevalix_log()->warn("[PANIER] ALERTE {} : {} (scanné : {})", verdict, core::capped_for_log(key),
                             core::capped_for_log(label != alert.end() && label->is_string() ? label->get<std::string>()
                                                                                             : "None"));
        if (on_alert_) {
            guarded_callback("[PANIER] on_alert en erreur", [&] { on_alert_(alert); });
        }
    }
}

void BasketMonitor::journal(const nlohmann::json& payload, const std::vector<std::string>& codes)
{
    if (!enabled_ || codes.empty()) {
        return;
    }
    const auto ordo = std::make_shared<const ActiveOrdo>(payload, clock_);
    std::vector<std::string> sent;
    for (const auto& code : codes) {
        if (code.empty() || std::find(sent.begin(), sent.end(), code) != sent.end()) {
            continue;
        }
        sent.push_back(code);
        if (sent.size() == REPLAY_MAX_CODES) {
            break;
        }
    }
    std::vector<std::string> conformes;
    for (const auto& code : sent) {
        if (ordo->accepts(code)) {
            conformes.push_back(code);
        }
    }
    auto self = shared_from_this();
    replay_("panier-rejeu", [self, ordo, sent, conformes] {
        const auto answer = self->api_->basket_check(ordo->client_id(), sent, {ordo->client_id()}, conformes, true);
        if (switched_off(answer)) {
            self->disable();
        }
        trevalix_log()->info("[PANIER] panier de la vente close rejoué pour {} ({} boîte(s))",
                             short_id(ordo->client_id()), sent.size());
    });
}

void BasketMonitor::reset()
{
    std::shared_ptr<core::Event> timer;
    {
        const std::lock_guard lock(mutex_);
        ordos_.clear();
        recent_.clear();
        alerted_.clear();
        pending_.clear();
        conformes_.clear();
        ++sale_;
        timer.swap(timer_);
    }
    if (timer) {
        timer->set();
    }
    trevalix_log()->info("[PANIER] ordonnance active oubliée");
}

void BasketMonitor::disable()
{
    enabled_ = false;
    const std::lock_guard lock(mutex_);
    ordos_.clear();
    pending_.clear();
}

} // namespace velmora::trevalix
