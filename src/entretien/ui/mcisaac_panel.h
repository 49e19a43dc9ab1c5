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
#include "entretien/ui/panneau_depistage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace velmora::entretien {

class SegSelect;

class McIsaacPanel : public PanneauDepistage {
    Q_OBJECT

public:
    static constexpr int W = 460;
    static constexpr int H = 720;

    // Sheets go to `args.out_dir`, or the sore-throat test folder when it is none or empty.
    explicit McIsaacPanel(const PanelArgs& args, PanelServices services = {}, QWidget* parent = nullptr);

    void prefill() override;

    FicheMcIsaac collect() const;
    // "champs", "checklists" ("Criteres de McIsaac"), "ouverts" (age_band, score, reco, trod_result), "textes".
    InterviewAnswers answers() const;

private:
    friend class PanelTestPeer;

    void _build();
    void _age_from_field();
    void _on_age_clicked();
    void _recompute();
    void _render_banner(const std::optional<StatusBanner>& reco);
    void _reset();
    void _generate();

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
