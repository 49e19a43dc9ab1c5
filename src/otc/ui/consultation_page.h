#pragma once

// The "Consultation OTC" tab of the advice panel: a guided over-the-counter consultation in three screens held
// in one stack under a step bar: the reason for the visit searched in the server's catalogue (0), the patient
// profile and the entry's questions (1), the server's advice sheet with the products retained for the customer
// ticket (2). The workstation is only a form: it decides which questions to show, whether the sheet may be
// asked for and what to send; everything else comes from the main server through the two sources the host
// hands over. Nothing nominative is typed or sent.
//
// GUI thread only. The catalogue load (at most one in flight, none after a success) and each sheet request run
// on background threads that only call their source; their single answer comes back through a queued call
// guarded by a weak pointer to the page, so a page destroyed meanwhile receives nothing. A malformed catalogue
// entry is left out; a malformed sheet is never shown half-built: each screen is built whole on a new page and
// swapped in only once complete.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "otc/consultation_request.h"
#include "otc/otc_fiche.h"
#include "otc/otc_palette.h"
#include "otc/ui/bloc_produit.h"

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace velmora::otc {

// The catalogue source: called without argument on a worker thread; answers a map whose `status` must be
// "success" to be kept; may throw.
using ChargerCatalogue = std::function<nlohmann::ordered_json()>;
// The sheet source: called with the request body on a worker thread; answers the sheet or a failure map; may
// throw.
using DemanderFiche = std::function<nlohmann::ordered_json(const OtcFicheRequest& corps)>;
// The live-stock check: the proposed product codes in, {code: quantity in stock} out; called on the sheet
// request's thread.
using VerifierStock = std::function<nlohmann::ordered_json(const std::vector<nlohmann::ordered_json>& codes)>;
// Opens the point-of-care test panel of a kind ("angine", "cystite"); true when it opened.
using OuvrirTrod = std::function<bool(const std::string& outil)>;
// Makes a thumbs row: a new widget with the signal ratingChanged(int) (1, -1, or 0 when withdrawn).
using FabriquePouces = std::function<QWidget*()>;
// Runs background work; the page's default runs it on a named detached thread.
using LancerTache = std::function<void(std::string nom, std::function<void()> tache)>;

struct ConsultationOtcOptions {
    // Colours laid key by key over the consultation's default palette.
    std::map<std::string, QString> palette{};
    // Design pixels to device pixels; without one, sizes are used as written.
    Scale scale{};
    // Asked each time a sheet footer is built: true adds the ticket button.
    std::function<bool()> print_available{};
    // Without one, sheets show no thumbs row.
    FabriquePouces fabrique_pouces{};
    // Without one, proposals are shown as the server sent them.
    VerifierStock verifier_stock{};
    // Without one, test cards offer no button.
    OuvrirTrod ouvrir_trod{};
    LancerTache lancer{};
    // The advice ticket dialog's check-box style, given to the product blocks' retain boxes; without one, the
    // blocks use their own.
    StyleCases style_cases{};
};

class ConsultationOtcPage : public QWidget {
    Q_OBJECT

public:
    // Stack indices of the three screens.
    static constexpr int ECRAN_MOTIF = 0;
    static constexpr int ECRAN_QUESTIONS = 1;
    static constexpr int ECRAN_FICHE = 2;

    ConsultationOtcPage(ChargerCatalogue charger_catalogue, DemanderFiche demander_fiche,
                        ConsultationOtcOptions options = {}, QWidget* parent = nullptr);

    // The tab was shown or focused: loads the catalogue unless it is loaded or loading, and puts the focus in
    // the search field when the motif screen is shown.
    void activer();
    // A new consultation on the motif screen: entry, profile, answers and sheet forgotten; the catalogue kept.
    void nouvelle_consultation();
    // The product codes retained on the sheet on screen, block by block in display order.
    std::vector<nlohmann::ordered_json> codes_retenus() const;

    // The test opener; the host may replace it at any time.
    OuvrirTrod ouvrir_trod;

    // What the screens show, read by the host's tests.
    int ecran() const;
    const OtcCatalogue& catalogue() const { return _catalogue; }
    bool chargement() const { return _chargement; }
    const OtcEntry& entree() const { return _entree; }
    const OtcProfile& profil() const { return _profil; }
    const OtcAnswers& reponses() const { return _reponses; }
    const nlohmann::ordered_json& fiche() const { return _fiche; }
    const std::vector<QPointer<BlocProduit>>& blocs() const { return _blocs; }
    QLineEdit* recherche() const { return _recherche; }
    QLabel* etat_motif() const { return _etat_motif; }
    QWidget* liste_motifs() const { return _liste_motifs; }
    QWidget* page_questions() const { return _page_questions; }
    QWidget* page_fiche() const { return _page_fiche; }
    QLabel* manque() const { return _manque; }
    QPushButton* btn_fiche() const { return _btn_fiche; }
    QPushButton* btn_ticket() const { return _btn_ticket; }
    QWidget* ligne_poids() const { return _ligne_poids; }
    QWidget* ligne_grossesse() const { return _ligne_grossesse; }
    const std::vector<QLabel*>& etapes() const { return _etapes; }

Q_SIGNALS:
    // The pharmacist prints the customer ticket: the sheet's exchange id (null when absent), then the sheet's
    // ticket block reduced to the retained products.
    void printTicketRequested(const nlohmann::ordered_json& exchange_id, const nlohmann::ordered_json& ticket);
    // The sheet's thumbs row changed: the exchange id, then 1, -1 or 0.
    void feedbackRequested(const nlohmann::ordered_json& exchange_id, int rating);
    // The case is handed over to the advice chat with this question.
    void versConseillere(const QString& question);

private:
    // What a sheet build makes before it is swapped in.
    struct FicheConstruite {
        std::vector<QPointer<BlocProduit>> blocs{};
        QPointer<QPushButton> btn_ticket{};
    };

    // ---- frame (consultation_page.cpp)
    QWidget* _barre_etapes();
    void _maj_etapes(int index);
    // Puts `nouvelle` at `index` in place of `ancienne`, whose deletion waits for the event loop.
    QWidget* _remplacer_page(int index, QWidget* ancienne, QWidget* nouvelle);
    // Queues `action` for the GUI thread, dropped when the page is gone by then. Any thread; the worker hands its
    // guard over (moved in).
    static void _livrer(QPointer<ConsultationOtcPage> page, std::function<void(ConsultationOtcPage&)> action);
    void _lancer_tache(const char* nom, std::function<void()> tache);

    // ---- motif screen (motif_screen.cpp)
    QWidget* _page_motif();
    void _sur_catalogue(const nlohmann::ordered_json& res);
    void _filtrer(const QString& texte);
    static void _vider(QVBoxLayout* lay, bool garder_fin = true);
    void _retour_motif();
    void _premier_resultat();
    void _choisir(const std::string& entree_id);

    // ---- questions screen (questions_screen.cpp)
    void _construire_questions();
    void _profil_maj(const char* cle, const nlohmann::ordered_json& valeur);
    void _reponse_maj(const std::string& qid, const nlohmann::ordered_json& valeur);
    void _maj_visibilite();
    void _demander_fiche();
    void _sur_fiche(const nlohmann::ordered_json& res);

    // ---- sheet screen (fiche_screen.cpp, consultation_page_pied.cpp)
    // Builds the sheet of a successful answer on a new page and shows it; false, with nothing changed, when the
    // sheet is malformed.
    bool _afficher_fiche(const nlohmann::ordered_json& res);
    void _construire_fiche(const OtcFiche& fiche, QWidget* page, FicheConstruite& construite);
    QWidget* _carte_trod(const OtcTrod& t);
    QWidget* _carte_section(const OtcSection& sec, FicheConstruite& construite);
    QWidget* _pied_fiche(const OtcFiche& fiche, FicheConstruite& construite);
    void _maj_ticket();
    void _imprimer();
    void _vers_conseillere();

    ChargerCatalogue _charger;
    DemanderFiche _demander;
    VerifierStock _verifier_stock;
    Palette _pal;
    Scale _s;
    std::function<bool()> _print_available;
    FabriquePouces _fabrique_pouces;
    LancerTache _lancer;
    StyleCases _style_cases;

    OtcCatalogue _catalogue = nullptr;
    OtcEntry _entree = nullptr;
    OtcProfile _profil = OtcProfile::object();
    OtcAnswers _reponses = OtcAnswers::object();
    nlohmann::ordered_json _fiche = nullptr;
    std::vector<QPointer<BlocProduit>> _blocs;
    bool _chargement = false;

    QStackedWidget* _pile = nullptr;
    std::vector<QLabel*> _etapes;
    QPointer<QWidget> _page_questions;
    QPointer<QWidget> _page_fiche;

    QLineEdit* _recherche = nullptr;
    QLabel* _etat_motif = nullptr;
    QWidget* _liste_motifs = nullptr;
    QVBoxLayout* _liste_lay = nullptr;
    std::optional<std::vector<OtcEntry>> _resultats;

    QPointer<QWidget> _ligne_poids;
    QPointer<QWidget> _ligne_grossesse;
    std::vector<std::pair<OtcQuestion, QPointer<QWidget>>> _lignes_questions;
    QPointer<QLabel> _manque;
    QPointer<QPushButton> _btn_fiche;

    QPointer<QPushButton> _btn_ticket;
};

} // namespace velmora::otc
