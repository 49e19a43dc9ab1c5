#include "counter/basket/scan_session.h"

#include <algorithm>
#include <set>
#include <utility>

#include <QString>
#include <QUuid>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "counter/basket/scan_session_state.h"
#include "counter/process/app_log.h"
#include "rarazuvuv/basket_trigger_policy.h"

namespace velmora::counter {

using nlohmann::json;

namespace {

ScanSessionServices with_defaults(ScanSessionServices services)
{
    if (!services.analysis_idle_seconds) {
        services.analysis_idle_seconds = std::make_shared<AnalysisIdleSeconds>();
    }
    if (!services.clock) {
        services.clock = std::make_shared<core::SystemClock>();
    }
    if (!services.start_thread) {
        services.start_thread = [](std::string name, std::function<void()> body) {
            core::run_detached(std::move(name), std::move(body));
        };
    }
    if (!services.timers) {
        services.timers = std::make_shared<ThreadTimerFacility>("basket-idle-timer");
    }
    if (!services.http) {
        services.http = std::make_shared<core::HttpClient>();
    }
    return services;
}

bool contains(const std::vector<std::string>& items, const std::string& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

std::string new_event_uid()
{
    return QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
}

std::string folded_render(const json& trigger)
{
    const auto it = trigger.find("render");
    if (it == trigger.end() || !core::truthy(*it)) {
        return {};
    }
    if (!it->is_string()) {
        throw std::invalid_argument("render is not a text");
    }
    return QString::fromStdString(it->get<std::string>()).trimmed().toLower().toStdString();
}

} // namespace

namespace detail {

std::vector<std::string> _dedupe(const std::vector<std::string>& items)
{
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto& item : items) {
        if (seen.insert(item).second) {
            kept.push_back(item);
        }
    }
    return kept;
}

std::optional<BasketKey> _basket_key(const std::vector<std::string>& batch)
{
    std::set<std::string> codes;
    for (const auto& item : batch) {
        const std::string trimmed = core::qt_trimmed_utf8(item);
        if (!trimmed.empty()) {
            codes.insert(trimmed);
        }
    }
    if (codes.empty()) {
        return std::nullopt;
    }
    return BasketKey(codes.begin(), codes.end());
}

SessionState::SessionState(std::shared_ptr<HubSignals> hub, ScanSessionServices deps)
    : ui(std::move(hub)), services(with_defaults(std::move(deps))), log(core::logger(APP_LOGGER_NAME))
{
}

void SessionState::mesure(const std::string& nom) const
{
    if (services.mesure) {
        services.mesure(nom);
    }
}

bool SessionState::patient_present() const
{
    return services.patient_present ? services.patient_present() : false;
}

bool SessionState::patient_present_or_false() const
{
    try {
        return patient_present();
    } catch (...) {
        return false;
    }
}

std::optional<PassageNumber> SessionState::passage_or_none() const
{
    try {
        return services.passage ? services.passage() : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

void SessionState::start_thread(std::string name, std::function<void()> body) const
{
    services.start_thread(std::move(name), std::move(body));
}

void SessionState::_cancel_timer()
{
    if (timer) {
        timer->cancel();
        timer.reset();
    }
    ++timer_tag;
}

void SessionState::_end_basket()
{
    state = STATE_IDLE;
    products.clear();
    pending_codes.clear();
}

void SessionState::_reset_timer()
{
    _cancel_timer();
    const bool present = patient_present_or_false();
    const double interval = rarazuvuv::choose_idle_seconds(
        present, services.analysis_idle_seconds->get(), rarazuvuv::IDLE_PATIENT_SECONDS);
    _current_idle_s = interval;
    const std::uint64_t tag = ++timer_tag;
    std::weak_ptr<SessionState> weak = weak_from_this();
    timer = services.timers->start(interval, [weak, tag] {
        if (const auto session = weak.lock()) {
            session->_on_idle_timeout(tag);
        }
    });
}

std::optional<PassageNumber> SessionState::_rattacher_patient()
{
    if (!basket_passage) {
        basket_passage = passage_or_none();
        if (basket_passage) {
            basket_had_patient = true;
        }
    }
    return basket_passage;
}

void SessionState::_avorter_panier(const std::string& motif)
{
    log->info("[SESSION] Basket #{} avorté ({}) — {} code(s) jamais analysés", current_basket_id, motif,
              products.size());
    mesure("panier_avorte");
    _end_basket();
    basket_passage.reset();
    basket_had_patient = false;
    _attente_controle = false;
    _cancel_timer();
}

void SessionState::_on_idle_timeout(std::uint64_t tag)
{
    const std::lock_guard guard(lock);
    if (tag != timer_tag || state != STATE_COLLECTING || products.empty()) {
        return;
    }
    const double idle_s = _current_idle_s.value_or(services.analysis_idle_seconds->get());
    if (idle_s < rarazuvuv::IDLE_PATIENT_SECONDS) {
        if (patient_present_or_false()) {
            _rattacher_patient();
            log->info("[SESSION] Basket #{} : patient chargé après le dernier bip — attente du contrôle de délivrance",
                      current_basket_id);
            _reset_timer();
            return;
        }
        _send_basket(std::string(rarazuvuv::idle_trigger_name(idle_s)));
        return;
    }
    _attente_controle = true;
    timer.reset();
    mesure("panier_90s_sans_controle");
    log->info("[SESSION] Basket #{} : {:.0f} s sans boîte ni contrôle de délivrance — pas d'analyse au délai, "
              "attente du contrôle",
              current_basket_id, idle_s);
}

} // namespace detail

ScanSession::ScanSession(std::shared_ptr<HubSignals> ui, ScanSessionServices services)
    : state_(nullptr)
{
    const bool without_token = !services.http;
    state_ = std::make_shared<detail::SessionState>(std::move(ui), std::move(services));
    if (without_token) {
        state_->log->warn("[SESSION] {}", UNSIGNED_BASKETS_LINE);
    }
}

ScanSession::~ScanSession()
{
    // A pending idle timer would only find the session gone; let its thread end now.
    const std::lock_guard guard(state_->lock);
    state_->_cancel_timer();
}

void ScanSession::add_product(const std::string& cip, const std::optional<std::string>& nom, long long qty)
{
    auto& s = *state_;
    const auto& services = s.services;

    if (services.trevalix_observe) {
        services.trevalix_observe(cip, nom);
    }
    if (services.ecran_zevevidaz) {
        services.ecran_zevevidaz(cip);
    }
    if (services.note_vaccin_grippe) {
        services.note_vaccin_grippe(nom);
    }
    if (services.vaccin_autre_noter) {
        services.vaccin_autre_noter(nom);
    }
    if (nom && !nom->empty() && services.is_opioid_cip && services.is_opioid_cip(cip)
        && services.opioide_scanne_noter) {
        services.opioide_scanne_noter(*nom);
    }

    core::run_fail_open(
        s.log, spdlog::level::debug,
        [&] {
            if (services.maybe_trigger_strips) {
                services.maybe_trigger_strips(cip, qty);
            }
        },
        "[STRIPS] déclenchement au scan impossible pour {} : {}", cip);

    core::run_fail_open(
        s.log, spdlog::level::debug,
        [&] {
            std::optional<json> trig = services.substitution_check ? services.substitution_check(cip) : std::nullopt;
            if (trig && services.declencheur_autorise && !services.declencheur_autorise(*trig)) {
                s.log->debug("[SUBSTITUTION] {} : module retiré de ce comptoir",
                             core::capped_for_log(
                                 core::py_value_text(trig->is_object() ? trig->value("category", json()) : json())));
                trig.reset();
            }
            if (trig) {
                if (!trig->is_object()) {
                    throw std::invalid_argument("the trigger is not a map");
                }
                json copy = *trig;
                copy["_event_uid"] = new_event_uid();
                copy["_scanned_cip"] = cip;
                if (folded_render(copy) == "amber") {
                    const json category = copy.value("category", json(""));
                    const json label_source = core::truthy(copy.value("category_label", json()))
                                                  ? copy["category_label"]
                                                  : category;
                    json item = json::object();
                    item["category"] = category;
                    item["label"] = "Rappel affiché — " + core::py_value_text(label_source);
                    if (services.increment_stat) {
                        services.increment_stat(json::array({item}));
                    }
                }
                if (s.ui) {
                    s.ui->show_substitution_notif(copy);
                }
            }
        },
        "[SUBSTITUTION] check error for {}: {}", cip);

    core::run_fail_open(
        s.log, spdlog::level::debug,
        [&] {
            if (services.maybe_promote_opioid) {
                services.maybe_promote_opioid(cip);
            }
        },
        "[OPIOID] promotion error for {}: {}", cip);

    core::run_fail_open(
        s.log, spdlog::level::debug,
        [&] {
            if (services.maybe_trigger_moovcare) {
                services.maybe_trigger_moovcare(cip);
            }
        },
        "[MOOVCARE] déclenchement au scan impossible pour {} : {}", cip);

    const std::lock_guard guard(s.lock);
    if (s.state == STATE_COLLECTING && s._attente_controle) {
        bool same_patient = false;
        if (s.basket_passage) {
            const auto now = s.passage_or_none();
            same_patient = now && *now == *s.basket_passage;
        }
        if (same_patient) {
            s._attente_controle = false;
            s.mesure("panier_90s_repris");
        } else {
            s._avorter_panier("nouvelle boîte");
        }
    }

    if (s.state == STATE_IDLE) {
        s.state = STATE_COLLECTING;
        ++s.current_basket_id;
        s.products = {cip};
        s.basket_had_patient = s.patient_present();
        s.basket_passage.reset();
        s._attente_controle = false;
        s._rattacher_patient();
        s.mesure("panier_ouvert");
        s.log->info("[SESSION] Basket #{} started cip={} (IDLE->COLLECTING)", s.current_basket_id, cip);
        s._reset_timer();
    } else if (s.state == STATE_COLLECTING) {
        if (s.basket_had_patient && !s.patient_present()) {
            ++s.current_basket_id;
            s.products = {cip};
            s.basket_had_patient = false;
            s.basket_passage.reset();
            s.mesure("panier_redemarre_patient_parti");
            s.log->info("[SESSION] Patient parti sans F7 — panier #{} redémarré cip={}", s.current_basket_id, cip);
            s._reset_timer();
        } else if (!contains(s.products, cip)) {
            s._rattacher_patient();
            s.products.push_back(cip);
            s.log->info("[SESSION] Basket #{} updated cips={}", s.current_basket_id,
                        core::capped_for_log(core::py_list_text(s.products)));
            s._reset_timer();
        } else {
            s._rattacher_patient();
            s._reset_timer();
        }
    } else if (s.state == STATE_SENT) {
        if (!contains(s.products, cip) && !contains(s.pending_codes, cip)) {
            s.pending_codes.push_back(cip);
            s.log->info("[SESSION] Buffered pending code {} (total pending={})", cip, s.pending_codes.size());
        }
    }
}

bool ScanSession::force_send(std::string_view reason, const std::optional<nlohmann::ordered_json>& meta)
{
    auto& s = *state_;
    const auto& services = s.services;
    const std::string why(reason);

    if (services.end_sale) {
        services.end_sale();
    }
    const bool controle = reason == rarazuvuv::REASON_F7_DELIVERY_CONTROL;
    if (controle) {
        const bool present = s.patient_present_or_false();
        s.mesure("controle_vu");
        s.mesure(present ? "controle_avec_patient" : "controle_sans_patient");
        if (services.ecran_controle) {
            services.ecran_controle(present);
        }
    }

    {
        const std::lock_guard guard(s.lock);
        if (!rarazuvuv::should_force_send(s.state, static_cast<long long>(s.products.size()))) {
            s.log->info("[SESSION] force_send ignored reason={} state={} products={}", why, s.state,
                        s.products.size());
            if (controle) {
                s.mesure(s.state == STATE_SENT ? "controle_analyse_en_cours" : "controle_sans_panier");
            }
            return false;
        }
        if (s._attente_controle && !controle) {
            s._avorter_panier(why);
            return false;
        }
        if (reason == rarazuvuv::REASON_PATIENT_CHANGED && !s.basket_passage && s._rattacher_patient()) {
            s.log->info("[SESSION] Basket #{} rattaché au patient qui vient d'être chargé", s.current_basket_id);
            s.mesure("panier_rattache_patient");
            s._reset_timer();
            return false;
        }
        s._cancel_timer();
        s.log->info("[SESSION] Basket #{} forced by {} cips={} meta={}", s.current_basket_id, why,
                    core::capped_for_log(core::py_list_text(s.products)),
                    core::capped_for_log(core::py_value_text(meta ? *meta : nlohmann::ordered_json::object())));
        s._send_basket(std::string(rarazuvuv::trigger_from_reason(reason)));
    }

    if (QString::fromStdString(why).toLower().contains(QStringLiteral("f7")) && services.trevalix_f7) {
        services.trevalix_f7();
    }
    return true;
}

void ScanSession::on_ui_flow_complete()
{
    auto& s = *state_;
    json oid;
    std::vector<std::string> codes;
    {
        const std::lock_guard guard(s.lock);
        if (s.state != STATE_SENT) {
            return;
        }
        oid = s.last_ordonnance_id;
        codes = s.pending_codes;
        s._end_basket();
        s.log->info("[SESSION] UI complete -- SENT->IDLE (pending={})", codes.size());
    }
    if (!codes.empty() && core::truthy(oid) && s.services.api_log_scanned_codes) {
        s.start_thread("scanned-codes", [report = s.services.api_log_scanned_codes, oid, codes] { report(oid, codes); });
    }
}

ScanSessionSnapshot ScanSession::snapshot() const
{
    const auto& s = *state_;
    const std::lock_guard guard(state_->lock);
    return ScanSessionSnapshot{
        .state = s.state,
        .products = s.products,
        .pending_codes = s.pending_codes,
        .timer_armed = s.timer != nullptr,
        .last_ordonnance_id = s.last_ordonnance_id,
        .current_basket_id = s.current_basket_id,
        .basket_had_patient = s.basket_had_patient,
        .basket_passage = s.basket_passage,
        .attente_controle = s._attente_controle,
        .last_analyzed_key = s._last_analyzed_key,
        .last_analyzed_ts = s._last_analyzed_ts,
        .current_idle_s = s._current_idle_s,
    };
}

} // namespace velmora::counter
