#pragma once
// What the settings poll's thread holds of the hub's settings signals: like HubRelay, a relay that the program
// detaches on the GUI thread before it destroys the hub; a call already inside finishes first (its emit only
// queues an event), and every later call is dropped.
#include <mutex>

#include <nlohmann/json.hpp>

#include "counter/station/settings_block.h"

namespace velmora::app {

class SettingsSignalsRelay final : public counter::SettingsBlockSignals {
public:
    // `hub` must stay alive until detach() has returned.
    explicit SettingsSignalsRelay(counter::SettingsBlockSignals& hub);
    SettingsSignalsRelay(const SettingsSignalsRelay&) = delete;
    SettingsSignalsRelay& operator=(const SettingsSignalsRelay&) = delete;

    // From now on every call does nothing. Waits for a call in progress.
    void detach();

    void ovela_visibility_changed(bool visible) override;
    void conseil_visibility_changed(bool visible) override;
    void entretien_visibility_changed(bool visible) override;
    void trevalix_flags_changed(const nlohmann::ordered_json& flags) override;

private:
    template <class Call>
    void forward(Call&& call);

    std::mutex mutex_;
    counter::SettingsBlockSignals* hub_;
};

} // namespace velmora::app
