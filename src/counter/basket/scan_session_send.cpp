// The send of a basket: the decision taken under the session's lock (same-basket purge, patient already
// notified, or send), and the worker that posts the basket analysis and hands the answer to the hub.

#include <exception>
#include <utility>

#include "core/http.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/values.h"
#include "core/text_cap.h"
#include "counter/basket/basket_analysis.h"
#include "counter/basket/main_server_reports.h"
#include "counter/basket/scan_session_state.h"

namespace velmora::counter::detail {

using nlohmann::json;

namespace {

std::optional<std::string> id_text(const json& ordonnance_id)
{
    if (ordonnance_id.is_null()) {
        return std::nullopt;
    }
    return ordonnance_id_text(ordonnance_id);
}

// The answer body as a JSON object, whatever the HTTP status; throws when there is none.
json answer_object(const core::HttpResponse& response)
{
    if (response.error != core::HttpErrorKind::None) {
        throw std::runtime_error(std::string(core::to_string(response.error)) + ": " + response.error_text);
    }
    core::JsonReadError error;
    json data = core::parse_json(response.body, &error);
    if (data.is_discarded()) {
        throw std::runtime_error("HTTP " + std::to_string(response.status)
                                 + ", body is not JSON: " + core::json_error_text(error));
    }
    if (!data.is_object()) {
        throw std::runtime_error("HTTP " + std::to_string(response.status) + ", body is not a JSON object");
    }
    return data;
}

void run_worker(const std::shared_ptr<SessionState>& session, const SendJob& job)
{
    const auto& services = session->services;
    const BasketStation station = services.station ? services.station() : BasketStation{};
    const CurrentOperator current_operator =
        services.get_current_operator ? services.get_current_operator() : CurrentOperator{};
    const auto body = basket_request_body(station.identity, job.batch, job.trigger, current_operator);

    const auto response = services.http->send(core::json_text_post(
        station.ordonnance_api_url, core::dump_json(body),
        {BASKET_ANALYSIS_CONNECT_TIMEOUT_S, BASKET_ANALYSIS_READ_TIMEOUT_S}));
    const json data = answer_object(response);

    const auto status = data.find("status");
    if (status == data.end() || *status != "success") {
        session->log->warn("[API] Basket #{} status={}", job.bid,
                           core::capped_for_log(core::py_value_text(status == data.end() ? json() : *status)));
        session->mesure("analyse_echec");
        const std::lock_guard guard(session->lock);
        session->_end_basket();
        return;
    }

    const json notification = map_or_empty(data, "notification");
    const bool has_content = answer_has_content(notification);
    const json oid = data.value("ordonnance_id", json());
    session->log->info("[API] Success basket #{} oid={} has_content={}", job.bid, core::capped_for_log(core::py_value_text(oid)),
                       core::py_bool(has_content));
    session->mesure(has_content ? "analyse_avec_conseil" : "analyse_sans_conseil");

    {
        const std::lock_guard guard(session->lock);
        session->_last_analyzed_key = _basket_key(job.batch);
        session->_last_analyzed_ts = services.clock->wall();
    }
    const bool has_eligibilities = core::truthy(job.elig_snapshot);
    if (has_eligibilities && services.note_window_passage) {
        services.note_window_passage(oid, job.passage);
    }

    if (has_content) {
        {
            const std::lock_guard guard(session->lock);
            session->last_ordonnance_id = oid;
        }
        if (services.noter_notification) {
            services.noter_notification(job.passage_patient, id_text(oid));
        }
        if (session->ui) {
            const AnswerSettingsSinks sinks{
                .set_analysis_idle_seconds = [holder = services.analysis_idle_seconds](
                                                 double seconds) { holder->set(seconds); },
                .apply_eligibility_timeout = services.apply_eligibility_timeout,
                .set_notif_display_seconds = services.set_notif_display_seconds,
            };
            process_ordonnance_and_notify(*session->ui, data, job.elig_snapshot, sinks);
        }
        return;
    }

    const json settings = map_or_empty(data, "settings_notification");
    // Read again: the switch may have changed during the call.
    const bool printing_enabled = (services.station ? services.station() : BasketStation{}).ticket_printing_enabled;
    if (has_eligibilities && show_selection_window(settings) && printing_enabled) {
        const bool force_print = force_print_switch(settings);
        const long long delay = force_print_delay_seconds(settings);
        {
            const std::lock_guard guard(session->lock);
            session->last_ordonnance_id = oid;
        }
        session->log->info("[API] Basket #{} no conseil but {} {} → eligibilities-only window", job.bid,
                           job.elig_snapshot.size(), job.elig_snapshot.size() == 1 ? "eligibility" : "eligibilities");
        if (session->ui) {
            session->ui->show_eligibilities_only(core::truthy(oid) ? ordonnance_id_text(oid) : std::string(),
                                                 job.elig_snapshot, force_print, static_cast<int>(delay));
        }
        return;
    }
    const std::lock_guard guard(session->lock);
    session->_end_basket();
}

} // namespace

void do_send(const std::shared_ptr<SessionState>& session, const SendJob& job)
{
    std::string failure;
    try {
        run_worker(session, job);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    try {
        session->log->error("[API] Basket #{} error: {}", job.bid, core::capped_for_log(failure));
        session->mesure("analyse_echec");
        const std::lock_guard guard(session->lock);
        session->_end_basket();
    } catch (...) {
        // Nothing leaves the worker.
    }
}

void SessionState::_send_basket(const std::string& trigger)
{
    const std::vector<std::string> batch = _dedupe(products);
    const long long bid = current_basket_id;
    const bool apres_90s = _attente_controle;
    _attente_controle = false;

    const auto key = _basket_key(batch);
    const double now = services.clock->wall();
    const BasketStation station = services.station ? services.station() : BasketStation{};

    if (key && key == _last_analyzed_key
        && core::elapsed_seconds(_last_analyzed_ts, now) < static_cast<double>(station.same_basket_purge_ttl)) {
        _last_analyzed_ts = now;
        log->info("[DEDUP] Basket #{} purged — identique au dernier panier analysé cips={}", bid,
                  core::capped_for_log(core::py_list_text(batch)));
        mesure("panier_identique_purge");
        _end_basket();
        _cancel_timer();
        return;
    }

    const auto passage_patient = _rattacher_patient();

    if (services.deja_notifie && services.deja_notifie(passage_patient)) {
        const auto oid = services.ordonnance ? services.ordonnance(passage_patient) : std::nullopt;
        log->info("[SESSION] Basket #{} non analysé — ce patient a déjà eu sa notification ({} code(s) rattaché(s) "
                  "à l'analyse {}, trigger={})",
                  bid, batch.size(), core::capped_for_log(core::py_optional_text(oid)), trigger);
        mesure("notification_evitee");
        _end_basket();
        _cancel_timer();
        if (oid && !oid->empty() && !batch.empty() && services.api_log_scanned_codes) {
            start_thread("scanned-codes",
                         [report = services.api_log_scanned_codes, id = json(*oid), batch] { report(id, batch); });
        }
        return;
    }

    // The window's items are frozen before anything counts the basket as sent: a basket whose items cannot be
    // read is ended here as one failed analysis (no worker would end it), and counted as nothing else.
    SendJob job;
    job.trigger = trigger;
    job.batch = batch;
    job.bid = bid;
    job.passage_patient = passage_patient;
    std::optional<std::string> freeze_failure;
    try {
        job.elig_snapshot = services.elig_pour_fenetre ? services.elig_pour_fenetre() : json::array();
        if (!job.elig_snapshot.is_array()) {
            job.elig_snapshot = json::array();
        }
        if (!job.elig_snapshot.empty() && services.basket_passage_key) {
            job.passage = services.basket_passage_key();
        }
    } catch (const std::exception& error) {
        freeze_failure = error.what();
    } catch (...) {
        freeze_failure = "unknown error";
    }
    if (freeze_failure) {
        log->error("[API] Basket #{} error: {}", bid, core::capped_for_log(*freeze_failure));
        mesure("analyse_echec");
        _end_basket();
        _cancel_timer();
        return;
    }

    state = STATE_SENT;
    pending_codes.clear();
    _cancel_timer();
    if (services.count_basket_sent) {
        services.count_basket_sent();
    }
    mesure("panier_envoye_" + (trigger.empty() ? std::string("inconnu") : trigger));
    mesure(passage_patient ? "panier_envoye_avec_patient" : "panier_envoye_sans_patient");
    if (apres_90s) {
        mesure("panier_90s_puis_controle");
    }
    if (services.ecran_envoi) {
        services.ecran_envoi(batch, passage_patient.has_value());
    }
    log->info("[API] Sending basket #{} count={} trigger={} cips={}", bid, batch.size(), trigger,
              core::capped_for_log(core::py_list_text(batch)));

    start_thread("basket-analysis", [session = shared_from_this(), job = std::move(job)] { do_send(session, job); });
}

} // namespace velmora::counter::detail
