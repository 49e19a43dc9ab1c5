#pragma once

// The side panel of a vaccination voucher. The flu voucher (form CNAM 610d) is this class; the other-vaccines
// voucher derives from it and changes only its description, its pre-filled values and its PDF builder.
//
// The panel fills itself from the interview context and the identity held at the counter, asks the pharmacy's
// eligibility server in the background for the NIR, the organisation code, the birth rank and date (each answer
// fills only fields still empty, and only while it answers the latest request), checks the NIR key while it is
// typed, follows the held patient every SYNCHRO_MS while shown (another patient rebuilds the voucher, a lost one
// empties what the panel filled), writes the voucher, opens or prints it and reports each print state once
// between two pre-fills, as statistics only. Patient values never leave the fields but through the PDF.
// GUI thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDate>

#include "entretien/ui/interview_panel.h"
#include "vouchers/bon_modeles.h"
#include "vouchers/nir.h"
#include "vouchers/ui/bon_services.h"
#include "vouchers/voucher_data.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTimer;

namespace velmora::vouchers {

class BonGrippePanel : public entretien::InterviewPanel {
    Q_OBJECT

public:
    static constexpr int W = 480;
    static constexpr int H = 640;

    explicit BonGrippePanel(const entretien::PanelArgs& args, BonServices services = {}, QWidget* parent = nullptr);

    // Re-reads context and held patient, fills the empty fields, forgets the last lookup and the counts, asks.
    void prefill() override;
    // Reset when closed STALE_RESET_SECONDS or more ago, then rebuild for a new patient or prefill.
    void reopen_check() override;
    void show_next_to(QWidget* handle) override;

    // The record of the fields, trimmed; "date_injection" and "lot" empty while the injection is not ticked.
    VoucherData donnees() const;

    // What the timer, the buttons and the lookup thread run.
    bool _synchroniser(bool visible_requis = true);
    void _rechercher();
    void _reset(bool relire = true);
    std::optional<std::filesystem::path> _generer(bool imprimer);
    void _on_assurance(int gen, const nlohmann::ordered_json& res);

    // The input of a field key (null for a key the voucher has not); the banner's level; the NIR check line.
    QLineEdit* champ(std::string_view cle) const;
    const std::string& etat() const { return _etat; }
    QString nir_info() const;
    QCheckBox* injection() const { return _injection; }

protected:
    // What a voucher kind supplies: how it pre-fills from the context, and how it writes its PDF.
    using PrefillBon = std::function<ValeursPrefill(const nlohmann::ordered_json& ctx, const QDate& aujourdhui)>;
    using ConstruireBon = std::function<std::filesystem::path(const VoucherData& d, const QDateTime& maintenant)>;

    BonGrippePanel(const entretien::PanelArgs& args, BonServices services, DescriptionBon description,
                   PrefillBon valeurs_prefill, ConstruireBon construire_pdf, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    const BonServices& services() const { return _services; }

private:
    void _build();
    void _set_statut(const std::string& etat);
    void _maj_nir(const QString& texte);
    void _maj_volet2(bool on);
    nlohmann::ordered_json _contexte() const;
    nlohmann::ordered_json _lire_identite() const;
    void _remplir_vides(const ValeursPrefill& valeurs);
    void _demander_assurance(const nlohmann::ordered_json& ctx);
    void _compter(const std::string& etat);
    QDate _aujourdhui() const;
    QString _texte(std::string_view cle) const;

    const entretien::Scale _s;
    const entretien::ContextProvider _ctx;
    const entretien::AssuranceProvider _assurance_provider;
    const entretien::IdentiteProvider _identite_provider;
    const entretien::CompletionCallback _on_completed;
    const BonServices _services;
    const DescriptionBon _description;
    const PrefillBon _valeurs_prefill;
    const ConstruireBon _construire_pdf;
    std::vector<std::pair<std::string, QLineEdit*>> _fields_bon{};
    int _generation = 0;
    std::optional<std::int64_t> _ident_gen{};
    std::map<std::string, QString, std::less<>> _auto{};
    ValeursLgo _lgo{};
    std::set<std::string, std::less<>> _comptes{};
    std::optional<double> _closed_at{};
    QCheckBox* _injection = nullptr;
    QTimer* _synchro = nullptr;
    QLabel* _statut = nullptr;
    QPushButton* _btn_rechercher = nullptr;
    QLabel* _nir_info = nullptr;
    std::string _etat{};
};

} // namespace velmora::vouchers
