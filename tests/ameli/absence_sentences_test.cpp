// What the forms state was not found (no question, no interaction, no other treatment, ...) against what the
// pharmacist typed, read back from the shipped stand-ins: for every step, each such sentence is written when
// nothing is typed, and with one input typed (each free input and each note of the step in turn, the toggles
// untouched) it is written unless that input says otherwise. Answered NON, a toggle whose sentence speaks of the
// pharmacist's own finding writes it beside that input; a sentence that the input itself belies stays away.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "step_production.h"

namespace velmora::ameli {
namespace absence_sentences_test {

struct Absence {
    const char* cle;
    int num;
    const char* phrase; // as the form prints it (its beginning)
    std::vector<QuestionKey> questions; // the toggles whose NON writes it
    std::set<std::string> contredite_par; // the typed inputs that say otherwise
    bool non_l_ecrit = false; // answered NON, the toggles write it beside those inputs
};

const std::vector<Absence>& absences()
{
    static const std::vector<Absence> all {
        {"avk",
         1,
         "Aucune difficulté motrice, cognitive ou sensorielle nécessitant une assistance.",
         {"difficulte"},
         {}},
        {"avk",
         3,
         "Aucun autre traitement ni automédication déclarés : pas d'interaction identifiée.",
         {"autres_traitements", "armoire"},
         {"liste_traitements", "liste_automedication"}},
        {"aod", 1, "Aucune activité à risque de choc ou de chute déclarée.", {"habitudes"}, {}},
        {"aod", 1, "Aucune difficulté motrice, cognitive ou sensorielle identifiée.", {"difficulte"}, {}},
        {"aod", 1, "Aucune automédication ni complément alimentaire déclaré", {"automedication"}, {}},
        {"aod", 3, "Aucune question ni remarque du patient.", {"questions"}, {"conclusions"}, true},
        {"aod",
         3,
         "Aucune interaction médicamenteuse repérée lors de cet entretien.",
         {"interaction_reperee"},
         {"alertes"},
         true},
        {"asthme", 1, "Pas de plan d'action écrit : à demander au prescripteur.", {"plan_action"}, {}},
        {"asthme", 1, "Aucun outil d'auto-surveillance utilisé.", {"peak_flow"}, {}},
        {"asthme", 1, "Aucune difficulté motrice, cognitive ou sensorielle identifiée.", {"difficulte"}, {}},
        {"asthme", 3, "Pas de question ni de remarque en fin d'entretien.", {"questions"}, {"conclusions"}},
        {"asthme", 3, "Aucun effet indésirable signalé avec le traitement de fond.", {"ei_fond", "ei_toux"}, {}},
        {"asthme", 3, "Aucun effet indésirable signalé avec le traitement de crise.", {"ei_crise"}, {}},
        {"asthme", 3, "Aucun autre traitement déclaré, automédication comprise.", {"autres_ttt"}, {}},
        {"asthme", 3, "Aucun autre traitement à confronter", {"autres_ttt", "bb_ains"}, {}},
    };
    return all;
}

// The context without any note: what is typed is the one input of the case.
StepFormData sans_saisie()
{
    StepFormData data = fixtures::full_context();
    for (const char* note : {"conclusions", "alertes", "actions", "echanges"}) {
        data.valeurs.erase(note);
    }
    data._ouverts.emplace();
    return data;
}

// Every text value of the step's forms written from `data`, the toggles unticked.
std::vector<std::string> textes_ecrits(const std::string& cle, int num, const StepFormData& data)
{
    fixtures::ProducedStep produced;
    fixtures::produce_step(produced, cle, num, data, {});
    std::vector<std::string> out;
    for (const std::filesystem::path& pdf : produced.paths) {
        for (const auto& [champ, valeur] : fixtures::field_values(pdf)) {
            out.push_back(valeur);
        }
    }
    return out;
}

bool ecrite(const std::vector<std::string>& textes, const std::string& phrase)
{
    return std::any_of(textes.begin(), textes.end(),
                       [&](const std::string& texte) { return texte.find(phrase) != std::string::npos; });
}

// `data` with `saisie` (a free input of `step` or a note) typed.
StepFormData avec_saisie(StepFormData data, const StepSpec& step, const std::string& saisie)
{
    const std::vector<QuestionKey> libres = fixtures::free_input_keys(step);
    const std::string texte = "Saisi par le pharmacien : " + saisie;
    if (std::find(libres.begin(), libres.end(), saisie) != libres.end()) {
        (*data._ouverts)[saisie] = texte;
    } else {
        data.valeurs[saisie] = texte;
    }
    return data;
}

TEST(AbsenceSentences, NoneIsWrittenBesideATypedInputThatSaysOtherwise)
{
    std::map<std::pair<std::string, int>, std::vector<const Absence*>> par_etape;
    for (const Absence& absence : absences()) {
        par_etape[{absence.cle, absence.num}].push_back(&absence);
    }
    for (const char* cle : {"avk", "aod", "asthme", "anticancer"}) {
        for (int num = 1; num <= 3; ++num) {
            const StepSpec step = fixtures::shipped_step(cle, num);
            const std::vector<const Absence*>& phrases = par_etape[{cle, num}];
            const std::string etape = std::string(cle) + " " + std::to_string(num);

            // Nothing typed: each sentence is written, and no other value says that nothing was found.
            const std::vector<std::string> vierge = textes_ecrits(cle, num, sans_saisie());
            for (const Absence* absence : phrases) {
                EXPECT_TRUE(ecrite(vierge, absence->phrase)) << etape << " : " << absence->phrase;
            }
            for (const std::string& texte : vierge) {
                if (texte.starts_with("Aucun") || texte.starts_with("Pas d")) {
                    EXPECT_TRUE(
                        std::any_of(phrases.begin(), phrases.end(),
                                    [&](const Absence* a) { return texte.find(a->phrase) != std::string::npos; }))
                        << etape << " writes a sentence of absence the table lacks: " << texte;
                }
            }

            std::vector<std::string> saisies = fixtures::free_input_keys(step);
            for (const std::string& note : fixtures::notes_du_type(cle)) {
                saisies.push_back(note);
            }
            for (const std::string& saisie : saisies) {
                const StepFormData data = avec_saisie(sans_saisie(), step, saisie);
                const std::vector<std::string> ecrits = textes_ecrits(cle, num, data);
                for (const Absence* absence : phrases) {
                    const bool contredite = absence->contredite_par.contains(saisie);
                    EXPECT_EQ(ecrite(ecrits, absence->phrase), !contredite)
                        << etape << ", " << saisie << " typed: " << absence->phrase;
                    if (!contredite) {
                        continue;
                    }
                    StepFormData non = data;
                    non._ouinon.emplace();
                    for (const QuestionKey& question : absence->questions) {
                        (*non._ouinon)[question] = false;
                    }
                    EXPECT_EQ(ecrite(textes_ecrits(cle, num, non), absence->phrase), absence->non_l_ecrit)
                        << etape << ", " << saisie << " typed, answered NON: " << absence->phrase;
                }
            }
        }
    }
}

} // namespace absence_sentences_test
} // namespace velmora::ameli
