#pragma once

// The one interview panel: it renders whatever InterviewSpec it is given (identity fields, the scored OUI/NON
// questionnaire with its live score and automatic alert, checklists, information blocks, free texts, the live
// banner that follows one field) and ends the interview by writing its sheet and reporting one InterviewResult.
// Built once per interview by the controller and reused; closing only hides it, and only "Réinitialiser"
// empties it. GUI thread only.
//
// Layout: entretien_panel.cpp; live state (banner, prefill, reset, score, automatic alert):
// entretien_panel_state.cpp; answers, sheet record, generation and docking: entretien_panel_answers.cpp.

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "entretien/interview_answers.h"
#include "entretien/interview_spec.h"
#include "entretien/ui/interview_panel.h"
#include "entretien/ui/panel_services.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace velmora::entretien {

class Toggle;

class EntretienPanel : public InterviewPanel {
    Q_OBJECT

public:
    static constexpr int W = 460;
    static constexpr int H = 720;

    // `args`: scale, context provider, completion callback and fingerprint provider (each may be empty).
    EntretienPanel(InterviewSpec spec, const PanelArgs& args, PanelServices services = {}, QWidget* parent = nullptr);

    // Fills the empty fields from the context (the molecule from its entry for this interview), then the banner.
    void prefill() override;
    void show_next_to(QWidget* handle) override;
    std::optional<SaisiesPanneau> _fields() const override;

    // The questionnaire as answered now (InterviewAnswers): "champs", "textes", "girerd", "girerd_items",
    // "checklists", empty ones left out.
    InterviewAnswers answers() const;
    // What the sheet builder receives now.
    FicheEntretien collect() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class PanelTestPeer;

    struct CheckGroup {
        std::string titre;
        std::vector<std::string> items;
        std::vector<QCheckBox*> boxes;
    };

    void _build();
    std::optional<StatusBanner> _compute_banner() const;
    void _update_banner();
    void _reset();
    void _update_score();
    void _sync_auto_alert(int score, bool danger);
    PomiAnswers _reponses() const;
    QLineEdit* _saisie(std::string_view key) const;
    QPlainTextEdit* _zone(std::string_view key) const;
    std::tuple<std::string, std::string, std::string> _identite_du_formulaire() const;
    std::string _empreinte_du_formulaire() const;
    void _generate();

    const InterviewSpec _spec;
    const Scale _s;
    const ContextProvider _ctx;
    const CompletionCallback _on_completed;
    const RefProvider _ref_provider;
    const PanelServices _services;
    std::vector<std::pair<std::string, QLineEdit*>> _saisies{};
    std::vector<Toggle*> _toggles{};
    std::vector<CheckGroup> _check_groups{};
    std::vector<std::pair<std::string, QPlainTextEdit*>> _txt{};
    QLabel* _banner = nullptr;
    QLabel* _score_lbl = nullptr;
    QLabel* _alert_lbl = nullptr;
    bool _reported = false;
    std::string _auto_alert{};
};

} // namespace velmora::entretien
