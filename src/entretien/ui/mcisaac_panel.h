#pragma once

// The sore-throat rapid-test panel ("TROD angine"): identity, the age band (derived from the age typed until
// the pharmacist picks one), the four McIsaac criteria, the live score and conduct, the rapid-test result and
// notes; generating writes the sheet, then reports the test once until the reset. Never reset on reopening.
// GUI thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "entretien/fiche_angine.h"
#include "entretien/interview_answers.h"
#include "entretien/ui/interview_panel.h"
#include "entretien/ui/panel_services.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace velmora::entretien {

class SegSelect;

class McIsaacPanel : public InterviewPanel {
    Q_OBJECT

public:
    static constexpr int W = 460;
    static constexpr int H = 720;

    // Sheets go to `args.out_dir`, or the sore-throat test folder when it is none or empty.
    explicit McIsaacPanel(const PanelArgs& args, PanelServices services = {}, QWidget* parent = nullptr);

    void prefill() override;
    void show_next_to(QWidget* handle) override;
    std::optional<SaisiesPanneau> _fields() const override;

    FicheMcIsaac collect() const;
    // "champs", "checklists" ("Criteres de McIsaac"), "ouverts" (age_band, score, reco, trod_result), "textes".
    InterviewAnswers answers() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class PanelTestPeer;

    void _build();
    void _age_from_field();
    void _on_age_clicked();
    void _recompute();
    void _render_banner(const std::optional<StatusBanner>& reco);
    void _reset();
    void _generate();
    QLineEdit* _saisie(std::string_view key) const;

    const Scale _s;
    const ContextProvider _ctx;
    const CompletionCallback _on_completed;
    const RefProvider _ref_provider;
    const std::filesystem::path _out_dir;
    const PanelServices _services;
    std::vector<std::pair<std::string, QLineEdit*>> _saisies{};
    std::vector<std::pair<std::string, QCheckBox*>> _crit{};
    SegSelect* _age_sel = nullptr;
    SegSelect* _trod_sel = nullptr;
    QPlainTextEdit* _conseils = nullptr;
    QLabel* _score_lbl = nullptr;
    QLabel* _banner = nullptr;
    bool _reported = false;
    bool _age_touched = false;
};

} // namespace velmora::entretien
