// The capture pipeline: the services built and started hot with the capture flag, the one PDF of each scan
// session handed to the upload spool, its result recorded in the sale with the basket replayed against it, the
// basket state and the diagnostic snapshot of the sale.

#include "trevalix/controller_core.h"

#include <cmath>
#include <exception>
#include <map>
#include <system_error>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "platform/folder_watcher.h"
#include "trevalix/scan_refusal.h"
#include "trevalix/trevalix_log.h"

namespace velmora::trevalix {

namespace {

nlohmann::json rounded_tenth(double seconds)
{
    return std::round(seconds * 10.0) / 10.0;
}

nlohmann::json value_or_null(const nlohmann::json& object, const char* key)
{
    return core::member_or_null(object, key);
}

} // namespace

void TrevalixCore::start_capture()
{
    if (capture_running()) {
        return;
    }
    const auto log = trevalix_log();
    const CaptureFacilities& facilities = options_.facilities;
    try {
        const std::weak_ptr<TrevalixCore> weak = weak_from_this();
        const HdsEndpoint endpoint{.base_url = options_.hds_url,
                                   .num_pharma = options_.num_pharma,
                                   .api_key = options_.hds_key_provider ? options_.hds_key_provider : constant_key(""),
                                   .http = facilities.http,
                                   .url_allowed = facilities.url_allowed};
        Services built;
        built.api = std::make_shared<const ApiClient>(endpoint);
        {
            const std::lock_guard lock(services_mutex_);
            services_.api = built.api;
        }
        built.spool = UploadSpool::create({.spool_dir = spool_dir_,
                                           .endpoint = endpoint,
                                           .on_uploaded =
                                               [weak](const std::string& client_id) {
                                                   if (const auto core = weak.lock()) {
                                                       core->on_uploaded(client_id);
                                                   }
                                               },
                                           .protection = facilities.protection,
                                           .clock = clock_});
        {
            const std::lock_guard lock(services_mutex_);
            services_.spool = built.spool;
        }
        built.poller = ResultsPoller::create({.api = built.api,
                                              .on_result =
                                                  [weak](const nlohmann::json& payload) {
                                                      if (const auto core = weak.lock()) {
                                                          core->on_result(payload);
                                                      }
                                                  },
                                              .on_disabled =
                                                  [weak] {
                                                      if (const auto core = weak.lock()) {
                                                          core->post([](TrevalixGuiSink& sink) { sink.server_disabled(); });
                                                      }
                                                  },
                                              .poll_interval_s = options_.poll_interval_s,
                                              .clock = clock_});
        built.basket = BasketMonitor::create({.api = built.api,
                                              .on_alert =
                                                  [weak](const nlohmann::json& alert) {
                                                      if (const auto core = weak.lock()) {
                                                          core->post([alert](TrevalixGuiSink& sink) {
                                                              sink.alert_received(alert);
                                                          });
                                                      }
                                                  },
                                              .on_match =
                                                  [weak](const std::string& code) {
                                                      if (const auto core = weak.lock()) {
                                                          core->on_basket_match(code);
                                                      }
                                                  },
                                              .clock = clock_});
        built.tracker = ScanSessionTracker::create({.hooks = facilities.hooks,
                                                    .windows = facilities.windows,
                                                    .processes = facilities.processes,
                                                    .clock = clock_});
        {
            const std::lock_guard lock(services_mutex_);
            services_ = built;
        }
        built.spool->start();
        built.poller->start();
        built.tracker->start();
        built.judge = std::make_shared<CaptureJudge>(
            facilities.capture_timing,
            CaptureJudge::Callbacks {.captured =
                                         [weak](const std::filesystem::path&, std::string data) {
                                             if (const auto core = weak.lock()) {
                                                 core->on_captured(data);
                                             }
                                         },
                                     .missed =
                                         [weak](const std::filesystem::path&) {
                                             if (const auto core = weak.lock()) {
                                                 core->on_missed();
                                             }
                                         }});
        {
            const std::lock_guard lock(services_mutex_);
            services_.judge = built.judge;
        }
        built.judge->start();
        auto folder_watcher
            = facilities.folder_watcher ? facilities.folder_watcher() : platform::make_folder_watcher();
        built.watcher = std::make_shared<WphPdfWatcher>(
            watch_dir_,
            [weak](const std::filesystem::path& path, const std::stop_token& stop) {
                if (const auto core = weak.lock()) {
                    core->on_pdf(path, stop);
                }
            },
            std::move(folder_watcher), clock_);
        {
            const std::lock_guard lock(services_mutex_);
            services_.watcher = built.watcher;
        }
        try {
            built.watcher->start();
        } catch (const std::system_error& failure) {
            throw FolderRefusal("dossier surveillé inaccessible", watch_dir_, failure.code());
        }
        log->info("[TREVALIX] capture démarrée (spool {}, watch {})", core::utf8_of_path(built.spool->spool_dir()),
                  core::utf8_of_path(watch_dir_));
    } catch (...) {
        // Nothing scanned here is kept until the capture starts: said where the pharmacist looks, once.
        const std::string cause = spool_failure_cause(std::current_exception());
        log->warn("[TREVALIX] capture NON démarrée : {}", core::capped_for_log(cause));
        teardown_capture(false);
        post([text = capture_refusal_text(cause)](TrevalixGuiSink& sink) { sink.capture_refused(text); });
    }
}

void TrevalixCore::teardown_capture(bool purge)
{
    Services taken;
    {
        const std::lock_guard lock(services_mutex_);
        taken = std::exchange(services_, {});
    }
    const auto log = trevalix_log();
    const auto stop_one = [&](const char* name, const std::function<void()>& stop) {
        core::run_fail_open(log, spdlog::level::debug, stop, "[TREVALIX] arrêt {} : {}", name);
    };
    if (taken.watcher) {
        stop_one("_watcher", [&] { taken.watcher->stop(); });
    }
    if (taken.judge) {
        stop_one("_judge", [&] { taken.judge->stop(); });
    }
    if (taken.tracker) {
        stop_one("_tracker", [&] { taken.tracker->stop(); });
    }
    if (taken.poller) {
        stop_one("_poller", [&] { taken.poller->stop(); });
    }
    if (taken.spool) {
        core::run_fail_open(log, spdlog::level::debug, [&] {
            taken.spool->stop();
            if (purge) {
                const int erased = taken.spool->purge();
                if (erased > 0) {
                    log->warn("[TREVALIX] spool purgé à l'extinction : {} pièce(s) perdue(s)", erased);
                }
            }
        }, "[TREVALIX] arrêt spool : {}");
    }
    if (taken.basket) {
        taken.basket->disable();
    }
}

bool TrevalixCore::stop_capture()
{
    if (!capture_running()) {
        return false;
    }
    teardown_capture(true);
    sale_->reset();
    trevalix_log()->info("[TREVALIX] capture arrêtée");
    return true;
}

void TrevalixCore::on_pdf(const std::filesystem::path& path, const std::stop_token& /*stop*/)
{
    try {
        const Services current = services();
        if (!current.tracker || !current.tracker->session_active()) {
            trevalix_log()->debug("[TREVALIX] wph*.pdf hors session de scan — ignoré");
            return;
        }
        // A pipe named like a scan would hold the judge's thread in its open.
        if (leads_to_a_non_file(path)) {
            trevalix_log()->info("[TREVALIX] {} n'est pas un fichier ordinaire — ignoré",
                                 core::capped_for_log(core::utf8_of_path(path.filename())));
            return;
        }
        // Judged with the other files of the session, so that none of them delays it.
        if (current.judge) {
            current.judge->add(path);
        }
    } catch (...) {
        trevalix_log()->warn("[TREVALIX] capture en erreur : {}",
                             core::capped_for_log(spool_failure_cause(std::current_exception())));
    }
}

void TrevalixCore::on_missed()
{
    ++stats_.missed;
    event("capture_missed");
}

void TrevalixCore::on_captured(const std::string& data)
{
    try {
        // Only a capture that succeeded takes the session: a dangling link, a file gone at once or one that is no
        // PDF, named like a scan, leaves the session to the scan itself.
        const Services current = services();
        if (!current.tracker || !current.tracker->consume()) {
            return;
        }
        if (!current.spool) {
            return;
        }
        std::string client_id;
        try {
            client_id = current.spool->enqueue(data);
        } catch (...) {
            // Neither kept nor analysed: said where the pharmacist looks, with its cause.
            const std::string cause = spool_failure_cause(std::current_exception());
            trevalix_log()->error(scan_refusal_log_line(cause, current.spool->spool_dir()));
            post([text = scan_refusal_text(cause)](TrevalixGuiSink& sink) { sink.scan_refused(text); });
            return;
        }
        ++stats_.captured;
        event("captured", {{"bytes", data.size()}});
        sale_->on_capture(client_id);
        post([](TrevalixGuiSink& sink) { sink.state_changed(false); });
    } catch (...) {
        trevalix_log()->warn("[TREVALIX] capture en erreur : {}",
                             core::capped_for_log(spool_failure_cause(std::current_exception())));
    }
}

void TrevalixCore::on_uploaded(const std::string& client_id)
{
    if (const auto poller = services().poller) {
        poller->track(client_id);
    }
}

void TrevalixCore::on_result(const nlohmann::json& payload)
{
    core::run_fail_open(trevalix_log(), spdlog::level::debug, [&] {
        ++stats_.results;
        result_mono_ = clock_->monotonic();
        const std::string etat = etat_vente();
        const std::string client_id = core::py_text_if_truthy(payload, "client_id");
        const auto orphelin = sale_->panier_orphelin(client_id);
        sale_->set_result(std::make_shared<const nlohmann::json>(payload));
        const bool late = orphelin && !orphelin->empty();
        event("result_panier_" + (late ? std::string("vente_close") : etat));
        if (const auto monitor = basket()) {
            if (late) {
                monitor->journal(payload, *orphelin);
                event("panier_rejoue");
            } else {
                monitor->register_result(payload);
                for (const auto& code : sale_->codes()) {
                    monitor->on_scan(code.cip, code.nom);
                }
            }
        }
        post([payload](TrevalixGuiSink& sink) { sink.result_received(payload); });
    }, "[TREVALIX] résultat ignoré : {}");
}

void TrevalixCore::on_basket_match(const std::string& /*code*/)
{
    ++stats_.matched;
    event("boite_conforme");
}

std::string TrevalixCore::etat_vente()
{
    if (!sale_->is_open()) {
        return "hors_vente";
    }
    const std::size_t n = sale_->codes().size();
    if (n == 0) {
        return "vente_vide";
    }
    return n <= 3 ? "1_3" : "4plus";
}

nlohmann::ordered_json TrevalixCore::diagnostic_snapshot(const nlohmann::json& alert)
{
    const auto monitor = basket();
    const ActiveOrdos ordos = monitor ? monitor->live_ordos() : ActiveOrdos{};
    std::map<std::string, std::string> index;
    nlohmann::ordered_json ordo_lines = nlohmann::ordered_json::array();
    const nlohmann::json produits = sale_->produits();
    for (const auto& product : produits) {
        const auto& acceptance = core::member_or_null(product, "acceptance");
        ordo_lines.push_back({{"item_id", value_or_null(product, "item_id")},
                              {"label", value_or_null(product, "label")},
                              {"cip13", value_or_null(product, "cip13")},
                              {"accept_count", acceptance.is_array() ? acceptance.size() : 0}});
        if (!acceptance.is_array()) {
            continue;
        }
        for (const auto& entry : acceptance) {
            for (const char* key : {"cip13", "cip7"}) {
                const std::string code = core::py_text_if_truthy(entry, key);
                if (!code.empty() && !index.contains(code)) {
                    index.emplace(code, core::py_text_unless_none(product, "label"));
                }
            }
        }
    }
    const double result_mono = result_mono_;
    const bool has_result = result_mono >= 0.0;
    nlohmann::ordered_json boxes = nlohmann::ordered_json::array();
    for (const auto& box : sale_->codes()) {
        nlohmann::json matched = nullptr;
        if (const auto it = index.find(box.cip); it != index.end() && !it->second.empty()) {
            matched = it->second;
        } else if (const auto cip7 = cip7_of(box.cip)) {
            if (const auto by7 = index.find(*cip7); by7 != index.end()) {
                matched = by7->second;
            }
        }
        boxes.push_back({{"cip", box.cip},
                         {"nom", box.nom},
                         {"t_rel_s", has_result ? rounded_tenth(box.ts - result_mono) : nlohmann::json()},
                         {"local", classify_local_multi(box.cip, ordos)},
                         {"matched_label", matched}});
    }
    nlohmann::ordered_json snapshot;
    snapshot["app"] = "wp";
    snapshot["ordonnances"] = ordos.size();
    snapshot["result_age_s"] = has_result ? rounded_tenth(clock_->monotonic() - result_mono) : nlohmann::json();
    snapshot["basket"] = boxes;
    snapshot["ordo_lines"] = ordo_lines;
    snapshot["verdict_detail"] = value_or_null(alert, "detail");
    snapshot["scanned_dci"] = value_or_null(alert, "scanned_dci");
    snapshot["flags"] = flags().to_json();
    return snapshot;
}

} // namespace velmora::trevalix
