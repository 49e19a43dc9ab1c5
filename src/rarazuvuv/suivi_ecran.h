#pragma once

// SuiviEcran, the screen tracker: the in-memory model of RarAzuvuv's billing screen, rebuilt from the
// successive reads of its whitelisted controls (ScreenRead). It follows who is on screen, the basket lines and
// the total, opens and closes sales, and holds that picture against what the workstation learns by its own
// routes (the OCR of the patient panel, the scan log's codes, the basket sent for analysis, the boxes of the
// prescription scan at the delivery check).
//
// What leaves the tracker: anonymous counters (a name and a count), journal lines that name products by code
// and never a person, and ScreenEvents whose identity values stay in memory. Every output is gathered under
// the tracker's re-entrant lock and delivered after its release, in production order, each under its own
// guard, so a failing callback loses only its own output and a callback may call back into the tracker.
//
// The tracker does no input or output of its own: reads arrive as values, the clock and the three outputs are
// injected.
//
// Files: suivi_ecran.cpp (construction, reads, sale opening and closing, pause, delivery),
// suivi_ecran_patient.cpp (the person on screen), suivi_ecran_ocr.cpp (the screen identity against the OCR),
// suivi_ecran_panier.cpp (basket lines and total), suivi_ecran_vente.cpp (end-of-sale comparison, snapshot),
// suivi_ecran_codes.cpp (the sale against the workstation's codes).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rarazuvuv/ecran_identite.h"
#include "rarazuvuv/lecture_ecran_wp.h"

namespace velmora::rarazuvuv {

// ---- the person on screen ----------------------------------------------------------------------------------

// The person held on screen.
struct ScreenPatient {
    IdentityKey cle{};                     // normalised (name, first name) of the identity shown
    double depuis = 0.0;                   // tracker time of the arrival
    std::string source{};                  // "patient" (patient fields) or "assure" (insured-person fields)
    std::optional<BirthDate> naissance{};  // from the birth-date field; only for source "patient"
    std::optional<int> age{};              // from the age field; only for source "patient"
    std::string nom_brut{};                // the name as shown, trimmed, not normalised
    std::string prenom_brut{};             // the first name as shown, trimmed
};

// The stay of the person held on screen.
struct ScreenStay {
    double t0 = 0.0;                // arrival time
    std::optional<double> ocr_t{};  // first OCR read that agreed with the screen within one letter
    bool compare = false;           // an OCR read was compared during the stay
};

// ---- the sale on screen ------------------------------------------------------------------------------------

// A product shown in the product fields and not yet matched by a rise of the total.
struct ShownProduct {
    std::string ean{};           // 8 to 14 digits
    std::string lib{};           // label, trimmed; "" while none was shown
    std::optional<double> pp{};  // public price; nothing while unreadable
    double t = 0.0;              // time of the read that first showed this code
};

// One line of a sale: a rise of the total put on a product.
struct ScreenLine {
    std::string ean{};           // the product's code as shown, never empty
    std::string lib{};
    double montant = 0.0;        // the rise put on this line; lowered when one box of the line is removed
    std::optional<double> pp{};  // the public price known for the product
    double t = 0.0;              // time of the read where the total rose
    std::string origine{};       // "affiche" (from the shown products) or "repris" (product still displayed)
};

// A removed line: a copy of the line with the time of the fall. When only one box of a line of several went,
// `montant` is the fall and `partiel` is true (the line stays in the sale with its amount reduced).
struct RemovedLine : ScreenLine {
    double t_retrait = 0.0;
    bool partiel = false;
};

// One sale as rebuilt from the screen.
struct ScreenSale {
    double debut = 0.0;                  // time of the read that opened it
    std::vector<ScreenLine> lignes{};    // in order of addition
    std::vector<RemovedLine> retires{};  // in order of removal
    double hors_produit = 0.0;           // euros of rises that no shown product explains
    bool incomplete = false;             // not followed from its start: never compared
    bool incertaine = false;             // a fall of the total matched no line
    bool patient = false;                // a patient was on screen at the opening or arrived while it was open
    std::optional<double> fin{};         // set at the close
    std::optional<std::string> motif{};  // "patient_vide", "facturation_fermee" or "total_zero"
};

// ---- outputs -----------------------------------------------------------------------------------------------

// "patient_present": the identity exactly as shown, trimmed. Emitted only while both parts are non-empty.
struct PatientPresent {
    std::string nom{};
    std::string prenom{};
    std::optional<BirthDate> naissance{};
    std::string source{};  // "patient" or "assure"
    std::string motif{};   // "arrivee", "complete", "rappel" or "validation"
};

// "patient_parti".
struct PatientParti {
    std::string motif{};  // "vide" or "remplace"
};

// "vente_debut": `t` is the tracker time of the read that opened the sale.
struct VenteDebut {
    double t = 0.0;
};

// The info record of a ScreenEvent; its alternative matches the event's name.
using ScreenEventInfo = std::variant<PatientPresent, PatientParti, VenteDebut>;

// The three outputs. A callback left empty drops that kind of output without notice.
using CompteurEcran = std::function<void(const std::string& nom, std::int64_t n)>;
using JournalEcran = std::function<void(const std::string& texte)>;
using EvenementEcran = std::function<void(const std::string& nom, const ScreenEventInfo& info)>;

// One gathered output, not yet delivered.
struct SortieCompteur {
    std::string nom{};
    std::int64_t n = 1;
};
struct SortieJournal {
    std::string texte{};
};
struct SortieEvenement {
    std::string nom{};
    ScreenEventInfo info{};
};
using Sortie = std::variant<SortieCompteur, SortieJournal, SortieEvenement>;

// ---- comparisons and snapshot ------------------------------------------------------------------------------

// The workstation's codes against the screen's: each list without repeats, in ascending text order.
struct CodeComparison {
    std::vector<std::string> commun{};        // seen by the workstation and on screen
    std::vector<std::string> poste_retire{};  // held by the workstation, removed on screen
    std::vector<std::string> poste_seul{};    // seen by the workstation only: neither on screen nor removed
    std::vector<std::string> ecran_seul{};    // on screen, missed by the workstation

    bool operator==(const CodeComparison&) const = default;
};

// Codes as the workstation's callers pass them: a text, or nothing for a missing code.
using CodesPoste = std::vector<std::optional<std::string>>;

// One line of a snapshot (no identity in it).
struct SnapshotLine {
    std::string ean{};
    std::string libelle{};
    double montant = 0.0;

    bool operator==(const SnapshotLine&) const = default;
};

// An identity-free picture of the screen sale. The optional members are present as their comments say.
struct ScreenSnapshot {
    bool lecture = false;            // RarAzuvuv was found at the last read
    bool patient_a_l_ecran = false;  // a patient is on screen (a boolean only)
    std::string vente = "aucune";    // "aucune", "ouverte" or "close"
    bool en_pause = false;
    std::optional<bool> incomplete{};                   // a sale is shown
    std::optional<std::vector<SnapshotLine>> lignes{};  // a sale is shown
    std::optional<std::vector<SnapshotLine>> retires{}; // a sale is shown
    std::optional<double> hors_produit{};               // a sale is shown
    std::optional<double> close_depuis_s{};             // the closed sale is shown: seconds since its close
    std::optional<std::string> code_alerte{};           // called with a code: "a_l_ecran", "retire", "absent",
                                                        // "sans_vente"
};

// The snapshot as a record with the keys in the order above, absent members left out.
void to_json(nlohmann::ordered_json& j, const ScreenSnapshot& s);

// A copy of the tracker's state, for diagnostics and tests. It holds the identity on screen: keep it in memory.
struct EtatSuiviEcran {
    bool actif = false;
    ScreenFields prec{};
    std::optional<ScreenPatient> patient{};
    std::optional<IdentityKey> assure{};
    int absent_n = 0;
    std::optional<ScreenStay> passage{};
    std::optional<double> total{};
    int total_absent_n = 0;
    std::optional<ScreenSale> vente{};
    std::optional<ScreenSale> derniere{};
    std::vector<ShownProduct> attente{};
    std::deque<std::pair<double, std::string>> zevevidaz{};
    bool pause = false;
    bool trou = false;
    bool champs_valides = false;
    std::optional<double> rappel_t{};
};

// ---- pure functions of the basket and the codes --------------------------------------------------------------

// The amount of a displayed text, rounded to cents: "€", spaces, no-break and narrow no-break spaces removed,
// "," read as the decimal point ("19,18€" gives 19.18). Nothing for nothing, an empty text or a non-number.
std::optional<double> montant(std::optional<std::string_view> texte);

// The code held by an EAN field: the trimmed text when it has 8 to 14 digits and nothing else, "" otherwise.
std::string code_ean(std::optional<std::string_view> texte);

// Whether a rise of the total can be n boxes of one product, for some n from 1 to n_max:
// n x price - 0.02 <= rise <= n x (price + honoraire_max) + 0.02. Nothing when no price above 0 is known.
std::optional<bool> prix_compatible(double delta, std::optional<double> prix_public, double honoraire_max = 3.0,
                                    int n_max = 20);

// The workstation's codes (trimmed; empty and missing ones skipped) against the codes on screen and the codes
// removed on screen (not trimmed; a removed code still on screen in another line counts as on screen).
CodeComparison comparer_codes(const CodesPoste& poste, const std::vector<std::string>& ecran,
                              const std::vector<std::string>& retires = {});

// ---- the tracker ---------------------------------------------------------------------------------------------

struct SuiviEcranOptions {
    // Seconds on a monotonic clock; empty: the system's monotonic clock.
    std::function<double()> clock{};
    CompteurEcran compteur{};
    JournalEcran journal{};
    EvenementEcran evenement{};
};

class SuiviEcran {
public:
    static constexpr int ABSENCE_CONFIRMEE = 2;        // consecutive reads without the name or the total field
    static constexpr double TRANSITION_S = 2.0;        // an OCR read this soon after the arrival is a transition
    static constexpr double VENTE_RECENTE_S = 60.0;    // a closed sale serves the comparisons this long
    static constexpr double ZEVEVIDAZ_AVANT_S = 5.0;   // scan-log codes this long before the start belong to it
    static constexpr double ZEVEVIDAZ_APRES_S = 1.0;   // scan-log codes this long after the close belong to it
    static constexpr double ATTENTE_EAN_S = 90.0;      // a shown product waits this long for a rise of the total
    static constexpr double RAPPEL_IDENTITE_S = 10.0;  // least spacing of the "rappel" announcements
    static constexpr std::size_t ZEVEVIDAZ_MAX = 400;  // scan-log codes kept
    static constexpr std::size_t ATTENTE_MAX = 10;     // shown products kept

    explicit SuiviEcran(SuiviEcranOptions options = {});

    SuiviEcran(const SuiviEcran&) = delete;
    SuiviEcran& operator=(const SuiviEcran&) = delete;

    // ---- reads and pace (the reading thread) ----

    // Applies one read: a map, an empty map (no billing screen) or nothing (RarAzuvuv absent). Returns the names
    // of what happened during the read, in order: "patient_arrive", "patient_parti", "vente_debut",
    // "vente_fin", "ligne_ajoutee", "hausse_sans_produit", "ligne_retiree", "quantite_baissee",
    // "retrait_non_attribue". An error inside a step leaves the method; what it gathered is delivered by the
    // next call that delivers outputs.
    std::vector<std::string> appliquer(const ScreenRead& valeurs);
    // Starts a measuring pause: no read will be applied and nothing is compared.
    void suspendre();
    // Ends it: the products shown before are forgotten and the first total read is reconciled.
    void reprendre();
    bool en_pause() const;
    // True when nobody is on screen and no sale is open with a line or an amount outside products.
    bool au_repos() const;

    // ---- the person on screen ----

    // Whether a patient is held.
    bool patient_present() const;
    // True when the screen fields were validated by the OCR on this workstation, RarAzuvuv was read at the last
    // read, no pause is on, and the last read holds the name and first-name controls (even empty).
    bool identite_fiable() const;
    // Letters between the held identity and this name and first name (normalised), in either order; nothing
    // when nobody is held.
    std::optional<int> ecart_avec(std::string_view nom, std::string_view prenom) const;

    // ---- the screen identity against the OCR ----

    // Holds one OCR read of the patient panel against the screen; returns the verdict ("transition",
    // "vide_ocr_nom_lu", "patient_ocr_illisible", "patient_ocr_vide", "patient_ocr_masque", "ocr_identique",
    // "ocr_une_lettre", "ocr_lit_assure", "ocr_ecart_leger", "ocr_autre_personne") or nothing.
    std::optional<std::string> comparer_patient_ocr(std::string_view nom, std::string_view prenom,
                                                    const AgeValue& age = {}, const DateValue& dob = {},
                                                    std::optional<std::string_view> etat = std::nullopt);

    // ---- the sale against the workstation's codes ----

    // Keeps a resolved scan-log code (trimmed; blank ones ignored) with the time it was noted.
    void noter_zevevidaz(std::optional<std::string_view> code);
    // A basket sent for analysis: the screen's patient against the workstation's, the basket's codes against
    // the sale for comparison. Nothing when no codes were compared.
    std::optional<CodeComparison> comparer_envoi(const CodesPoste& codes, bool patient_poste);
    // RarAzuvuv's delivery check: the screen's patient, and, when given, the prescription-scan boxes against the
    // sale for comparison. Nothing when no codes were compared.
    std::optional<CodeComparison> au_controle(std::optional<bool> patient_poste = std::nullopt,
                                              const std::optional<CodesPoste>& codes_trevalix = std::nullopt);

    // ---- snapshot ----

    // An identity-free picture of the sale for comparison; with a non-empty code, where that code stands.
    // Produces no output.
    ScreenSnapshot instantane(std::optional<std::string> code = std::nullopt) const;

    // A copy of the whole state.
    EtatSuiviEcran etat() const;

private:
    using Evenements = std::vector<std::string>;

    // Outputs, called with the lock held.
    void _c(std::string nom, std::int64_t n = 1);
    void _j(std::string texte);
    void _e(std::string nom, ScreenEventInfo info);
    std::vector<Sortie> _prendre_sorties();
    // Delivery, called with the lock released.
    void _emettre(const std::vector<Sortie>& sorties) const;
    // Reads the clock (never under the lock).
    double _maintenant() const;

    // Sales.
    ScreenSale _nouvelle_vente(double t, bool incomplete = false) const;
    void _cloturer(double t, const std::string& motif, Evenements& evts);

    // The person on screen, steps of a read.
    void _suivre_patient(const ScreenFields& v, double t, Evenements& evts);
    void _annoncer_patient(double t, std::string_view motif);
    void _depart(double t, std::string_view motif, Evenements& evts);

    // Basket lines and total, steps of a read.
    void _suivre_produit(const ScreenFields& v, double t);
    void _suivre_total(const ScreenFields& v, double t, Evenements& evts);
    void _ajouter(double delta, double t, const ScreenFields& v, Evenements& evts);
    void _retirer(double d, double t, Evenements& evts);

    // End-of-sale comparison.
    void _comparer_vente(const ScreenSale& v);
    static std::pair<std::vector<std::string>, std::vector<std::string>> _codes_vente(const ScreenSale& v);
    void _compter_diff(const std::string& prefixe, const CodeComparison& d, const ScreenSale& v,
                       const std::string& contexte);
    // The open sale when it has a line, a removed line or is incomplete; else the last closed sale when it
    // closed at most VENTE_RECENTE_S before t; else nothing. Points into the tracker's state.
    const ScreenSale* _vente_pour_comparaison(double t) const;

    const std::function<double()> _clock;
    const CompteurEcran _compteur;
    const JournalEcran _journal;
    const EvenementEcran _evenement;
    mutable std::recursive_mutex _lock;

    // Guarded by _lock.
    std::vector<Sortie> _sorties{};
    bool _actif = false;
    ScreenFields _prec{};
    std::optional<ScreenPatient> _patient{};
    std::optional<IdentityKey> _assure{};
    int _absent_n = 0;
    std::optional<ScreenStay> _passage{};
    std::optional<double> _total{};
    int _total_absent_n = 0;
    std::optional<ScreenSale> _vente{};
    std::optional<ScreenSale> _derniere{};
    std::vector<ShownProduct> _attente{};
    std::deque<std::pair<double, std::string>> _zevevidaz{};
    bool _pause = false;
    bool _trou = false;
    bool _champs_valides = false;
    std::optional<double> _rappel_t{};
};

} // namespace velmora::rarazuvuv
