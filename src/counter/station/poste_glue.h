#pragma once

// The counter program's side of the workstation settings: the values the settings dialog opens with, the ticket
// printer contract built from the running printer values, and what is done with the dialog's decisions. Every
// change goes to the settings file first and to the running state second, on the GUI thread; a change whose file
// write failed is not applied at all (the settings writer logs the cause, this glue that nothing was applied).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "settings/poste_rules.h"

namespace velmora::settings {
class ConfigStore;
}

namespace velmora::counter {

class StationState;

struct PosteGlueServices {
    // Re-enrols the workstation token under a new number (the device token's set_num_comptoir); answers
    // whether a re-enrolment started. Empty: nothing to re-enrol.
    std::function<bool(const nlohmann::json& num_comptoir)> reenroler{};
    // The printers installed. Empty: the spooler's list.
    std::function<std::vector<std::string>()> lister_imprimantes{};
    // The station's test ticket on that printer and back-end: (sent, error text). Called on a worker thread.
    std::function<settings::poste::ResultatTest(const std::string& nom, const std::string& backend)>
        imprimer_test{};
    // Null: the "velmora" logger.
    std::shared_ptr<spdlog::logger> log{};
};

// What the settings dialog opens with.
struct PosteDialogInputs {
    std::string num_pharma{};
    // "ce poste" when the host name is unknown.
    std::string hostname{};
    std::string version{};
    long long comptoir = 0;
    // As the server sent it, this workstation's own number included.
    nlohmann::json pris = nlohmann::json::array();
    // The program's size scale.
    std::function<int(int)> scale{};
    // Null when the workstation cannot print.
    std::shared_ptr<settings::poste::ImprimantePoste> imprimante{};
};

class PosteGlue {
public:
    // The state and the store must outlive this object and every contract it builds.
    PosteGlue(StationState& state, settings::ConfigStore& config, PosteGlueServices services);

    // The running values of this moment.
    PosteDialogInputs dialog_inputs();

    // A new contract over the running printer values; null when the workstation cannot print.
    std::shared_ptr<settings::poste::ImprimantePoste> _imprimante_poste();

    // The tested printer and back-end become the workstation's ticket printer, calibrated and switched on. An
    // exception of the file write reaches the caller before the running state is touched; a failed write leaves
    // it as it was.
    void _activer_impression(const std::string& nom, const std::string& backend);
    // Printing switched off; the printer name, back-end and calibration stay. Not when the write failed.
    void _retirer_impression();
    // Stores and applies the saved number, then re-enrols under it; whether it was saved (when not, nothing is
    // applied nor re-enrolled). Never throws.
    bool _apply_num_comptoir(int valeur);

private:
    StationState& state_;
    settings::ConfigStore& config_;
    PosteGlueServices services_;
};

} // namespace velmora::counter
