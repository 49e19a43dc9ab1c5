#pragma once

// The colorectal-cancer screening kit questionnaire: identity fields, the three eligibility questions with
// their items and the patient's "none of these" attestations, what the pharmacist tells the patient on
// hand-over, and the verdict.

#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "entretien/fiche_types.h"

namespace velmora::entretien {

inline constexpr std::array<Champ, 4> KIT_CCR_FIELDS {{
    {"nom", "Nom"},
    {"prenom", "Prénom"},
    {"naissance", "Date de naissance"},
    {"age", "Âge"},
}};

struct QuestionKitCcr {
    std::string_view key;
    std::string_view titre;
    std::span<const Champ> items;
    std::string_view aucun;
};

namespace kit_ccr_items {

inline constexpr std::array<Champ, 5> SYMPTOMES {{
    {"sang", "Des selles recouvertes ou mêlées de sang rouge clair ou noir"},
    {"douleurs", "De fortes douleurs abdominales inexpliquées (gaz, ballonnement, crampes, etc.)"},
    {"transit",
     "Des troubles du transit inexpliqués (diarrhée, constipation inhabituelle, besoin pressant et continuel "
     "d'aller à la selle, fausse envie d'aller à la selle, tension au niveau du rectum, expulsion des selles "
     "douloureuse et inefficace)"},
    {"poids", "Une perte de poids inexpliquée"},
    {"anemie", "Une anémie due à une carence en fer"},
}};

inline constexpr std::array<Champ, 6> ANTECEDENTS {{
    {"ccr", "Un cancer colorectal"},
    {"adenome", "Un ou plusieurs adénome(s) avancé(s) (polypes adénomateux)"},
    {"mici", "Une maladie de Crohn ou une Rectocolite hémorragique (MICI)"},
    {"predisposition",
     "Une maladie prédisposant au cancer colorectal (polypose adénomateuse familiale, syndrome de Lynch)"},
    {"famille_ccr",
     "Un cancer colorectal et/ou un adénome avancé (polype adénomateux) chez un parent au 1er degré (père, mère, "
     "frère, sœur, enfant)"},
    {"famille_predisposition",
     "Des cas de maladie prédisposant au cancer colorectal dans la famille (polypose adénomateuse familiale, "
     "syndrome de Lynch, etc)"},
}};

inline constexpr std::array<Champ, 4> EXAMENS {{
    {"coloscopie_5ans", "Une coloscopie il y a moins de 5 ans"},
    {"coloscopie_prevue", "Une coloscopie prévue prochainement"},
    {"coloscanner_2ans", "Un coloscanner il y a moins de 2 ans"},
    {"test_2ans", "Un test de dépistage du cancer colorectal il y a moins de 2 ans"},
}};

} // namespace kit_ccr_items

inline constexpr std::array<QuestionKitCcr, 3> KIT_CCR_QUESTIONS {{
    {"symptomes", "Le patient a-t-il eu récemment des symptômes ?", kit_ccr_items::SYMPTOMES,
     "Le patient atteste n'avoir aucun des symptômes cités"},
    {"antecedents", "Le patient a-t-il des antécédents digestifs personnels ou familiaux ?", kit_ccr_items::ANTECEDENTS,
     "Le patient atteste n'avoir aucun des antécédents personnels et/ou familiaux cités"},
    {"examens", "Le patient a-t-il réalisé récemment des examens médicaux ?", kit_ccr_items::EXAMENS,
     "Le patient atteste n'avoir réalisé aucun de ces examens"},
}};

inline constexpr std::array<std::string_view, 4> KIT_CCR_REMISE {{
    "Expliquer le mode d'emploi du kit (notice et fiche d'identification à remplir).",
    "Faire le prélèvement chez soi, puis le poster dans les 24 h avec l'enveloppe fournie.",
    "Résultat adressé au patient et à son médecin traitant.",
    "Facturer l'acte RKD au nom du patient (date de remise = date d'exécution).",
}};

// A verdict that refuses the kit, by the key of the question whose item was ticked: its title, its text and
// the days the colorectal screening notification is then blocked for the patient.
struct VerdictBloquant {
    std::string_view key;
    std::string_view titre;
    std::string_view texte;
    int block_days;
};

inline constexpr std::array<VerdictBloquant, 3> KIT_CCR_VERDICTS {{
    {"symptomes", "Ne pas remettre le kit",
     "Symptômes : orienter rapidement vers le médecin traitant (une coloscopie peut être nécessaire).", 365},
    {"antecedents", "Ne pas remettre le kit",
     "Risque élevé ou très élevé : le test ne convient pas, suivi spécifique (coloscopie). Orienter vers le "
     "médecin traitant ou le gastro-entérologue.",
     1825},
    {"examens", "Pas de kit pour le moment",
     "Examen récent ou prévu : le test n'est pas utile aujourd'hui. Le proposer de nouveau à l'échéance.", 730},
}};

// Whether `level` is one of the refusing verdicts.
bool kit_ccr_bloquant(std::string_view level);

// The age range of organised screening, both ends included.
inline constexpr int KIT_CCR_AGE_MIN = 50;
inline constexpr int KIT_CCR_AGE_MAX = 74;
// The notification blocked by a completed questionnaire, and for how long after a kit handed out.
inline constexpr std::string_view KIT_CCR_BLOCK_KEY = "DEPISTAGE_KIT_COLORECTAL";
inline constexpr int KIT_CCR_REMIS_BLOCK_DAYS = 730;

// The age text, trimmed, read as a whole decimal number with an optional sign; nothing for anything else
// ("60 ans", "60.5", "", no value). Leading zeros are read as the number they write; a number too long to hold
// saturates far outside any age range.
std::optional<long> _kit_ccr_age(const std::optional<std::string>& value);

struct KitCcrVerdict {
    std::string level; // a question key, "hors_age", "eligible" or "incomplet"
    std::string titre;
    std::string texte;
    std::optional<int> block_days {};
    std::vector<std::string> motifs {};
};

// Ticked item keys by question key.
using KitCcrCoches = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;
// The "none of these" attestation by question key.
using KitCcrAucun = std::map<std::string, bool, std::less<>>;

// The first question with a ticked item of its own, else an age outside 50-74, else all three attestations
// ("eligible"), else the number of questions left without an attestation ("incomplet").
KitCcrVerdict kit_ccr_verdict(const KitCcrCoches& coches, const KitCcrAucun& aucun,
                              const std::optional<std::string>& age);

// The questionnaire in the answers form every interview shares: "checklists" (per question: "titre", "items"
// with the attestation sentence last, and "coches" aligned on them), "champs" (the non-blank field texts,
// trimmed, in the order of KIT_CCR_FIELDS; only when one is left) and "ouverts" ({"verdict": level,
// "conduite": titre}; only with a verdict).
nlohmann::ordered_json kit_ccr_answers(const KitCcrCoches& coches, const KitCcrAucun& aucun,
                                       const ChampsFiche& champs = {},
                                       const std::optional<KitCcrVerdict>& verdict = std::nullopt);

} // namespace velmora::entretien
