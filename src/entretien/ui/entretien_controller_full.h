#pragma once

// The interview controller of the program: the ENTRETIEN tab, menu and panels of EntretienController, with the
// chronic-care accompaniments in front. Each enabled kind ("avk", "aod", "asthme", "anticancer") adds a menu
// entry that opens its step menu, each step marked from the patient's cycle on the health-data server ("✓ fait",
// "▶ à faire"; no step is ever refused). An evaluation or fixed step opens its panel, built once and reused; a
// thematic step either opens at once on the evaluation gaps (sorted) when the official form decides its
// questions, or through the theme picker, pre-ticked from those gaps, and builds a new panel at every opening
// with the reminder lines of the evaluation. The themes opened are remembered per kind and patient to mark the
// third interview's picker. GUI thread only; the providers are blocking calls bounded by their own time-outs.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "entretien/chronic_flow.h"
#include "entretien/ui/entretien_controller.h"
#include "entretien/ui/step_panel.h"
#include "entretien/ui/theme_picker.h"

namespace velmora::entretien {

// The evaluation gaps of a kind for the patient on screen, as the health-data server holds them. May throw.
using GapsProvider = std::function<EvaluationGaps(const std::string& key)>;

class EntretienControllerFull : public EntretienController {
    Q_OBJECT

public:
    // `steps`: what every step panel reaches (molecule sheets, form engine, boxes, opening and printing); empty
    // panel services take the workstation's own, an empty link opener the desktop's.
    EntretienControllerFull(EntretienControllerOptions options, StepPanelServices steps);
    ~EntretienControllerFull() override;

    void set_gaps_provider(GapsProvider provider) { _gaps_provider = std::move(provider); }
    void set_cycle_provider(CycleProvider provider) { _cycle_provider = std::move(provider); }

    // The base's entries followed by the chronic-care kinds.
    std::vector<ChooserOption> _chooser_options() override;
    // One entry per enabled kind, in menu order, in the section "entretiens".
    std::vector<ChooserOption> _accompagnement_options();
    // Closes the main menu and shows the kind's step menu with its cycle marks.
    void _choose_step(const std::string& key);
    // The provider's cycle state of the kind, or an empty object (no provider, empty answer, error logged).
    nlohmann::json _cycle_state(const std::string& key);
    // Closes the step menu and opens the step: its panel, the thematic panel at once, or the theme picker.
    void _open_entretien(const std::string& key, int num);
    // Builds a new thematic step panel for `themes`, caches it in place of the one of the same key and docks it.
    void _open_thematic(const std::string& key, int num, const std::vector<std::string>& themes);
    // Docks the panel cached under `panel_key`, prefilled again, or built by `factory` at its first opening.
    void _show_panel(const std::string& panel_key, const std::function<std::unique_ptr<StepPanel>()>& factory);
    // The provider's gaps; without provider (or when it fails) the gaps of the evaluation panel opened since
    // start-up, else none.
    EvaluationGaps _eval_gaps(const std::string& key);
    // Closes the step menu and the theme picker, then everything the base holds.
    void stop() override;

    // What tests read.
    EntretienChooser* step_chooser() const { return _step_chooser.get(); }
    ThemePicker* picker() const { return _picker.get(); }
    // The themes opened for a kind and the patient `patient_ref` since start-up.
    std::set<std::string> covered(const std::string& key, const std::string& patient_ref) const;

private:
    std::unique_ptr<StepPanel> _step_panel(const std::string& key, int num, StepSpec step,
                                           std::vector<std::string> reminders, std::vector<std::string> themes);
    // The context's patient fingerprint, or "" when the context cannot be read.
    std::string _patient_ref() const;

    const StepPanelServices _steps;
    std::unique_ptr<EntretienChooser> _step_chooser{};
    std::unique_ptr<ThemePicker> _picker{};
    // (kind, patient fingerprint) -> themes opened in a thematic step.
    std::map<std::pair<std::string, std::string>, std::set<std::string>> _covered{};
    GapsProvider _gaps_provider{};
    CycleProvider _cycle_provider{};
};

} // namespace velmora::entretien
