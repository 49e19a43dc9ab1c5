#pragma once

// The colorectal screening kit hand-out questionnaire: identity and age, three questions whose items exclude
// each other with the patient's "none of these" attestation, the live verdict, and two outcomes. "Kit remis ✓"
// (eligible only) and "Non éligible · ne plus proposer" (a refusing verdict only) each report the
// questionnaire once with the notification block it settles, then write and open the attestation, then clear
// and close the panel; a failed attestation never undoes the report. A panel reopened STALE_RESET_SECONDS or
// more after it was closed starts afresh. GUI thread only.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "entretien/interview_answers.h"
#include "entretien/kit_ccr_rules.h"
#include "entretien/ui/panneau_depistage.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora::entretien {

class KitColorectalPanel : public PanneauDepistage {
    Q_OBJECT

public:
    static constexpr int W = 480;
    static constexpr int H = 760;

    // The attestation goes to `args.out_dir` (none: the kit folder) and is handed to `services.open`.
    explicit KitColorectalPanel(const PanelArgs& args, PanelServices services = {}, QWidget* parent = nullptr);

    void prefill() override;
    // Reset when closed STALE_RESET_SECONDS or more ago; then prefill and recompute.
    void reopen_check() override;

    // The verdict of the ticks and of the age as typed.
    KitCcrVerdict verdict() const;
    // The questionnaire with the given verdict (none: the current one).
    InterviewAnswers answers(const std::optional<KitCcrVerdict>& verdict = std::nullopt) const;

private:
    friend class PanelTestPeer;

    void _build();
    QHBoxLayout* _row(QCheckBox* cb, const QString& text, const char* color, bool bold);
    void _item_toggled(const std::string& key, bool on);
    void _aucun_toggled(const std::string& key, bool on);
    std::pair<KitCcrCoches, KitCcrAucun> _state() const;
    void _recompute();
    void _reset();
    void _report(std::string_view category, std::string_view label, const KitCcrVerdict& verdict, int block_days);
    void _kit_remis();
    void _non_eligible();
    std::optional<std::filesystem::path> _attestation(const KitCcrVerdict& verdict, bool remis);

    std::pair<std::string, std::string> _officine {};
    std::map<std::string, std::map<std::string, QCheckBox*, std::less<>>, std::less<>> _items{};
    std::map<std::string, QCheckBox*, std::less<>> _aucun {};
    QLabel* _verdict = nullptr;
    QLabel* _remise = nullptr;
    QPushButton* _btn_non = nullptr;
    QPushButton* _btn_ok = nullptr;
};

} // namespace velmora::entretien
