#pragma once

// The side panel in which the pharmacist conducts one step of a chronic-care accompaniment: identity fields,
// the live billing and status banners, the asthma-control test, the inhaler choice, the question groups with
// their help boxes, the Girerd questionnaire and the free texts; the official-form questions are grafted on it
// when the step comes from the form engine. It is built once, prefilled from the counter's context and the
// patient's hosted cycle record (read once per filling), reset in place for another patient, and generates the
// step's documents and one result per filling. GUI thread only; the slots make no network or disk call.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ameli/ui/step_panel_surface.h"
#include "entretien/step_sheet.h"
#include "entretien/step_specs.h"
#include "entretien/ui/interview_panel.h"
#include "entretien/ui/panel_services.h"
#include "entretien/ui/seg_select.h"
#include "entretien/ui/toggle.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace velmora::entretien {

// The patient's accompaniment cycle of a kind on the health-data server, or an empty object. May throw.
using CycleProvider = std::function<nlohmann::json(const std::string& key)>;

// What a step panel reaches outside itself; every pointer must outlive the panel.
struct StepPanelServices {
    const MoleculeFiches* fiches = nullptr;
    // The form engine; null: no engine (no graft, no official forms).
    const ameli::AmeliFiches* ameli = nullptr;
    // Boxes, opening and printing of documents, clock.
    PanelServices panel{};
    // Opens an http(s) address in the browser; throws when it cannot.
    std::function<void(const std::string& url)> open_url{};
    // Writes the step's documents; empty: build_step_pdf with the engine above.
    std::function<std::filesystem::path(const StepFormData&, const std::filesystem::path&, const std::string&, int,
                                        const StepSpec&, const std::vector<std::string>&,
                                        std::vector<std::filesystem::path>*)>
        build_pdf{};
};

struct StepPanelArgs {
    std::vector<std::string> reminder_lines{};
    std::vector<std::string> themes{};
    Scale scale{};
    ContextProvider context_provider{};
    CompletionCallback on_completed{};
    QWidget* parent = nullptr;
    CycleProvider cycle_provider{};
    RefProvider ref_provider{};
};

class StepPanel : public InterviewPanel, public ameli::ui::StepPanelSurface {
    Q_OBJECT

public:
    static constexpr int W = 520;
    static constexpr int H = 720;

    StepPanel(std::string key, int num, StepSpec step, StepPanelArgs args, StepPanelServices services);

    // InterviewPanel
    void prefill() override;
    void show_next_to(QWidget* handle) override;
    std::optional<SaisiesPanneau> _fields() const override;
    SaisiesPanneau _complements() const override;

    // StepPanelSurface
    QWidget& panel() override { return *this; }
    std::vector<std::vector<QCheckBox*>> group_checkboxes() const override;
    int _s(double px) const override { return _scale(px); }
    QString accent() const override { return QString::fromUtf8(_pal.accent); }

    // ---- live elements (no network, no disk) -------------------------------------------------------------
    void _update_banner();
    void _update_billing();
    void _update_fiche_externe();
    void _ouvrir_fiche_externe();
    void _recompute_act();
    void _update_score();
    // Under each notes text, how much of it the official forms would cut; hidden while it prints whole.
    void _update_coupes();
    // Ties the warnings above to every input the step's values read.
    void _surveiller_coupes();
    std::pair<std::optional<std::string>, std::optional<std::string>> _billing_family() const;
    int _cycle_index();
    std::optional<StepBilling> billing_info();

    // ---- filling ------------------------------------------------------------------------------------------
    const nlohmann::json& _dossier_hds();
    void _prefill_complements();
    void _prefill_derniers_champs();
    void _reset();
    void _reinitialiser_si_autre_patient();
    void _greffer_ameli();

    // ---- result -------------------------------------------------------------------------------------------
    std::vector<bool> eval_bools() const;
    StepFormData collect();
    nlohmann::ordered_json answers();
    nlohmann::ordered_json _record_info();
    std::string _empreinte_du_formulaire() const;
    void _generate();

    // What tests and the flow read.
    const std::string& key() const { return _key; }
    int num() const { return _num; }
    const StepSpec& step() const { return _step; }
    bool reported() const { return _reported; }
    QLabel* banner_label() const { return _banner; }
    QLabel* billing_label() const { return _billing_lbl; }
    QLabel* score_label() const { return _score_lbl; }
    QLabel* alert_label() const { return _alert_lbl; }
    QLabel* act_label() const { return _act_lbl; }
    QLabel* device_banner() const { return _dev_banner; }
    QPushButton* fiche_button() const { return _btn_fiche; }
    QLineEdit* field(const std::string& key) const;
    QPlainTextEdit* free_text(const std::string& key) const;
    // The warning under a notes text that the official forms would cut it, or null.
    QLabel* cut_warning(const std::string& key) const;
    const std::vector<Toggle*>& toggles() const { return _toggles; }
    const std::vector<SegSelect*>& act_selectors() const { return _act; }
    SegSelect* device_selector() const { return _device; }
    const std::string& patient_ref() const { return _patient_ref; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build();
    double _now() const;

    const std::string _key;
    const int _num;
    StepSpec _step;
    const CycleProvider _cycle_provider;
    const std::vector<std::string> _reminders;
    const std::vector<std::string> _themes;
    const AccompanimentEntry& _iv;
    const Scale _scale;
    const ContextProvider _ctx;
    const RefProvider _ref_provider;
    const CompletionCallback _on_completed;
    const PanelPalette _pal;
    const StepPanelServices _services;

    std::vector<std::pair<std::string, QLineEdit*>> _field_edits{};
    struct Group {
        std::string title;
        std::vector<std::string> items;
        std::vector<QCheckBox*> boxes;
    };
    std::vector<Group> _groups{};
    std::vector<Toggle*> _toggles{};
    std::vector<SegSelect*> _act{};
    std::vector<std::pair<std::string, QPlainTextEdit*>> _txt{};
    std::vector<std::pair<std::string, QLabel*>> _coupes {};
    QLabel* _banner = nullptr;
    QLabel* _score_lbl = nullptr;
    QLabel* _alert_lbl = nullptr;
    SegSelect* _device = nullptr;
    QLabel* _dev_banner = nullptr;
    QLabel* _act_lbl = nullptr;
    QLabel* _billing_lbl = nullptr;
    QScrollArea* _scroll = nullptr;
    QPushButton* _btn_fiche = nullptr;
    std::vector<std::pair<std::string, std::string>> _fiches_externes{};

    bool _reported = false;
    std::string _patient_ref{};
    std::optional<nlohmann::json> _dossier{};
    double _t0 = 0;
    std::map<std::string, std::string> _ctx_extras{};
    // (nom, prenom) lower-cased, and the birth date, of the patient last shown; nothing before the first.
    std::optional<std::pair<std::string, std::string>> _signature_patient{};
    std::string _signature_naissance{};
};

// `_style_banner`: the status in the label (banner_rich_text: "<b>title</b><br>message", escaped; the level's
// colours), or hidden.
void _style_banner(QLabel* lbl, const std::optional<StatusBanner>& status, const Scale& s);
// `_mk_checkbox`: a tick box without text, filled with the accent when ticked.
QCheckBox* _mk_checkbox(const Scale& s, const PanelPalette& pal);
// `_explain_box`: the bold title and one bullet per line on the palette's tint.
QLabel* _explain_box(const PanelPalette& pal, const Scale& s, const std::string& etitle,
                     const std::vector<std::string>& lines);

} // namespace velmora::entretien
