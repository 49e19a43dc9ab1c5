#pragma once

// The cystitis rapid-test panel ("TROD cystite"): identity, the signs of severity and exclusion cases as chips
// (the target chip follows the age typed until the pharmacist clicks it), the live verdict, the strip result
// usable only when eligible with its conduct, and notes; generating writes the sheet, then reports the test
// once until the reset. A panel reopened STALE_RESET_SECONDS or more after it was closed starts afresh.
// GUI thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "entretien/fiche_cystite.h"
#include "entretien/interview_answers.h"
#include "entretien/ui/panneau_depistage.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velmora::entretien {

class SegSelect;

class CystitePanel : public PanneauDepistage {
    Q_OBJECT

public:
    static constexpr int W = 460;
    static constexpr int H = 720;

    // Sheets go to `args.out_dir`, or the cystitis test folder when it is none or empty.
    explicit CystitePanel(const PanelArgs& args, PanelServices services = {}, QWidget* parent = nullptr);

    void prefill() override;
    // Reset when closed STALE_RESET_SECONDS or more ago, else prefill; the closing time is then forgotten.
    void reopen_check() override;

    FicheCystite collect() const;
    // "champs", "checklists" (signs of severity, exclusion cases), "ouverts" (verdict, resultat, acte), "textes".
    InterviewAnswers answers() const;

private:
    friend class PanelTestPeer;

    void _build();
    QPushButton* _chip(const QString& text, const QString& tip, const char* colour);
    void _on_cible_clicked();
    void _age_from_field();
    std::vector<std::string> _checked() const;
    void _box(QLabel* label, const char* fg, const char* bg, bool bold) const;
    void _recompute();
    void _reset();
    void _generate();
    QPushButton* _chip_of(std::string_view key) const;

    std::vector<std::pair<std::string, QPushButton*>> _chips{};
    bool _cible_touched = false;
    std::string _ctx_ref{};
    // The name and first name the context gave with `_ctx_ref`: it stands in only for that person.
    std::pair<std::string, std::string> _ctx_ref_identite{};
    bool _reported = false;
    QLabel* _age_hint = nullptr;
    QLabel* _verdict = nullptr;
    SegSelect* _res_sel = nullptr;
    QLabel* _conduite = nullptr;
    QPlainTextEdit* _notes = nullptr;
};

} // namespace velmora::entretien
