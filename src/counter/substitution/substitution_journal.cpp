#include "counter/substitution/substitution_journal.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>
#include <utility>

#include "core/exception_barrier.h"
#include "core/files.h"
#include "core/json_text.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "counter/basket/main_server_reports.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

namespace substitution_journal_detail {

std::string without_trailing_slashes(std::string text)
{
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

} // namespace substitution_journal_detail

bool substitution_journal_due(std::size_t pending, double last_flush, double now)
{
    if (pending == 0) {
        return false;
    }
    return now - last_flush >= SubstitutionEventJournal::FLUSH_INTERVAL_S
        || pending >= SubstitutionEventJournal::FLUSH_WHEN_PENDING;
}

nlohmann::ordered_json substitution_events_body(const std::vector<nlohmann::ordered_json>& batch, long long dropped,
                                                std::string_view reason, const StationNumbers& station,
                                                const std::string& version, const std::string& hostname)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["num_pharma"] = nlohmann::ordered_json(station.num_pharma);
    body["num_comptoir"] = nlohmann::ordered_json(station.num_comptoir);
    body["app"] = "wp";
    body["version"] = version;
    body["hostname"] = hostname;
    body["reason"] = std::string(reason);
    body["dropped"] = dropped;
    body["events"] = nlohmann::ordered_json::array();
    for (const auto& event : batch) {
        body["events"].push_back(event);
    }
    return body;
}

SubstitutionEventJournal::SubstitutionEventJournal(std::shared_ptr<const core::HttpClient> http,
                                                   const core::Clock& clock, SubstitutionJournalOptions options)
    : http_(std::move(http)), clock_(clock), options_(std::move(options)),
      path_(options_.data_dir / core::path_from_utf8(SUBSTITUTION_EVENTS_FILE))
{
    load();
}

void SubstitutionEventJournal::load()
{
    const auto bytes = core::read_file_bytes(path_, MAX_FILE_BYTES);
    if (!bytes) {
        std::error_code ec;
        if (std::filesystem::exists(path_, ec)) {
            app_log()->warn("[SUBSTAT] Journal illisible ({}) — repart à vide", "lecture du fichier impossible");
        }
        return;
    }
    SubstitutionJournalReading reading = read_substitution_journal(*bytes, MAX_PENDING);
    if (reading.error) {
        app_log()->warn("[SUBSTAT] Journal illisible ({}) — repart à vide", core::capped_for_log(*reading.error));
        return;
    }
    pending_ = std::move(reading.contents.pending);
    for (const auto& event : pending_) {
        uids_.insert(substitution_event_uid_key(event));
    }
    dropped_ = reading.contents.dropped;
    last_flush_ = reading.contents.last_flush;
    if (!pending_.empty()) {
        app_log()->info("[SUBSTAT] {} notifications en attente reprises du disque", pending_.size());
    }
}

void SubstitutionEventJournal::record(const nlohmann::json& trigger, std::string_view render)
{
    const std::optional<std::string> failure = core::failure_text_of([&] {
        const std::optional<long long> operator_code
            = options_.operator_code ? options_.operator_code() : std::optional<long long>{};
        nlohmann::ordered_json event = make_substitution_event(
            trigger, render, local_iso_datetime(std::floor(clock_.wall())), operator_code);
        std::string uid = substitution_event_uid_key(event);

        const std::lock_guard lock(lock_);
        if (uids_.contains(uid)) {
            return;
        }
        pending_.push_back(std::move(event));
        uids_.insert(std::move(uid));
        if (pending_.size() > MAX_PENDING) {
            const std::size_t excess = pending_.size() - MAX_PENDING;
            for (std::size_t i = 0; i < excess; ++i) {
                const auto found = uids_.find(substitution_event_uid_key(pending_[i]));
                if (found != uids_.end()) {
                    uids_.erase(found);
                }
            }
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(excess));
            dropped_ += static_cast<long long>(excess);
            app_log()->warn("[SUBSTAT] Journal plein — {} événements les plus anciens oubliés", excess);
        }
        save_locked();
    });
    if (failure) {
        app_log()->debug("[SUBSTAT] Événement non journalisé ({})", core::capped_for_log(*failure));
    }
}

std::size_t SubstitutionEventJournal::pending_count() const
{
    const std::lock_guard lock(lock_);
    return pending_.size();
}

bool SubstitutionEventJournal::is_due() const
{
    const std::lock_guard lock(lock_);
    return substitution_journal_due(pending_.size(), last_flush_, clock_.wall());
}

SubstitutionJournalContents SubstitutionEventJournal::snapshot() const
{
    const std::lock_guard lock(lock_);
    return SubstitutionJournalContents{.pending = pending_, .dropped = dropped_, .last_flush = last_flush_};
}

bool SubstitutionEventJournal::flush(std::string_view reason, const FlushBudget& budget)
{
    const double started = clock_.monotonic();
    const auto out_of_time = [this, &budget, started] {
        return budget.max_seconds && core::elapsed_seconds(started, clock_.monotonic()) >= *budget.max_seconds;
    };
    const std::function<bool()> cancelled = [&budget, &out_of_time] {
        return budget.stop.stop_requested() || out_of_time();
    };
    for (std::size_t pass = 0; pass < MAX_FLUSH_BATCHES; ++pass) {
        std::vector<nlohmann::ordered_json> batch;
        long long dropped = 0;
        {
            const std::lock_guard lock(lock_);
            const std::size_t count = std::min(pending_.size(), MAX_PER_REQUEST);
            batch.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
            dropped = dropped_;
            if (batch.empty()) {
                last_flush_ = clock_.wall();
                save_locked();
                return true;
            }
        }
        if (budget.stop.stop_requested()) {
            app_log()->info("[SUBSTAT] Envoi interrompu par l'arrêt — {} événements gardés pour le prochain envoi",
                pending_count());
            return false;
        }
        if (out_of_time()) {
            app_log()->warn("[SUBSTAT] Envoi arrêté après {} s — {} événements gardés pour le prochain envoi",
                *budget.max_seconds, pending_count());
            return false;
        }
        if (!post(batch, dropped, reason, cancelled)) {
            return false;
        }
        std::unordered_set<std::string> sent;
        for (const auto& event : batch) {
            sent.insert(substitution_event_uid_key(event));
        }
        const std::lock_guard lock(lock_);
        std::erase_if(pending_, [&sent](const nlohmann::ordered_json& event) {
            return sent.contains(substitution_event_uid_key(event));
        });
        for (const auto& uid : sent) {
            uids_.erase(uid);
        }
        dropped_ = 0;
        last_flush_ = clock_.wall();
        save_locked();
    }
    app_log()->warn("[SUBSTAT] Journal toujours non vidé après {} lots", MAX_FLUSH_BATCHES);
    return false;
}

bool SubstitutionEventJournal::post(const std::vector<nlohmann::ordered_json>& batch, long long dropped,
                                    std::string_view reason, const std::function<bool()>& cancelled) const
{
    std::optional<std::string> failure;
    if (const auto thrown = core::failure_text_of([&] {
            if (!http_) {
                failure = "pas de client HTTP";
                return;
            }
            const StationNumbers station = options_.station ? options_.station() : StationNumbers{};
            const auto body
                = substitution_events_body(batch, dropped, reason, station, options_.version, options_.hostname);
            failure = post_stats_body(*http_,
                substitution_journal_detail::without_trailing_slashes(options_.base_url) + SUBSTITUTION_EVENTS_API_PATH,
                body, options_.timeouts, AcceptedStatuses::SuccessOnly, cancelled);
        })) {
        failure = thrown;
    }
    if (failure) {
        app_log()->warn("[SUBSTAT] Envoi échoué ({}) — {} événements conservés", core::capped_for_log(*failure),
                        batch.size());
        return false;
    }
    app_log()->info("[SUBSTAT] {} notifications envoyées ({})", batch.size(), reason);
    return true;
}

void SubstitutionEventJournal::save_locked() const
{
    const std::string text = substitution_journal_text(pending_, dropped_, last_flush_);
    if (!core::write_file_atomic(core::file_below(path_, 0), text)) {
        app_log()->warn("[SUBSTAT] Écriture du journal impossible ({})",
                        "écriture d'un fichier temporaire puis remplacement de "
                            + core::utf8_of_path(path_.filename()));
    }
}

} // namespace velmora::counter
