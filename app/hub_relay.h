#pragma once
// What the worker threads hold of the GUI hub. The hub is a QObject owned by the program on the GUI thread; the
// basket session, its analysis and code-report threads, the promotions and the patient monitor only hold this
// relay, so none of them can keep the hub alive past the program or destroy it on their own thread. At
// shutdown the program detaches the relay on the GUI thread before it destroys the hub: a call already inside
// the relay finishes first (its emit only queues an event), and every later call is dropped.
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "counter/basket/hub_signals.h"

namespace velmora::app {

class HubRelay final : public counter::HubSignals {
public:
    // `hub` must stay alive until detach() has returned.
    explicit HubRelay(counter::HubSignals& hub);
    HubRelay(const HubRelay&) = delete;
    HubRelay& operator=(const HubRelay&) = delete;

    // From now on every call does nothing. Waits for a call in progress.
    void detach();

    void show_flow(const nlohmann::ordered_json& payload) override;
    void show_eligibilities_only(const std::string& ordonnance_id, const nlohmann::json& eligibilities,
                                 bool force_print, int force_print_delay_seconds) override;
    void show_eligibility_notif(const nlohmann::json& items, const nlohmann::json& patient_ref) override;
    void show_substitution_notif(const nlohmann::json& trigger) override;
    void apply_font_scale(double scale) override;
    void show_bilan_followup(const std::string& last_billed, const std::string& patient_ref) override;
    void show_renouv_sac(const std::string& patient_ref, const nlohmann::json& contenu) override;

private:
    template <class Call>
    void forward(Call&& call);

    std::mutex mutex_;
    counter::HubSignals* hub_;
};

} // namespace velmora::app
