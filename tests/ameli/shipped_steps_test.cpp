// Every step module of the program written through the engine into the shipped stand-in forms and catalogue:
// what the forms say of the patient, and whether every field a module names or writes is on its form.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ameli/ameli_etape_aod_e3.h"
#include "ameli/ameli_pdf.h"
#include "ameli/fiches_production.h"
#include "ameli_fixtures.h"
#include "step_production.h"

namespace velmora::ameli {
namespace shipped_steps_test {

struct ModuleStep {
    const char* cle;
    int num;
};

constexpr ModuleStep STEPS[]
    = {{"avk", 1},    {"avk", 2},    {"avk", 3},    {"aod", 1},        {"aod", 2},        {"aod", 3},
       {"asthme", 1}, {"asthme", 2}, {"asthme", 3}, {"anticancer", 1}, {"anticancer", 2}, {"anticancer", 3}};

const std::string NOM = "DURAND";
const std::string PRENOM = "Zoé";
const std::string NAISSANCE = "02/07/1951";
const std::string NIR = "2 51 07 75 123 456 78";
const std::string ADRESSE = "3 place du Marché, 12345 Exempleville";

// What each identity field of the forms must read, by its name on the form.
const std::map<std::string, std::string> IDENTITY_FIELDS{
    {"Nom", NOM},
    {"001 Nom ", NOM},
    {"Prénom", PRENOM},
    {"002 Prenom ", PRENOM},
    {"Date de naissance", NAISSANCE},
    {"N° immatriculation", NIR},
    {"003 NIR ", NIR},
    {"Adresse", ADRESSE},
};

std::string label(const ModuleStep& s)
{
    return std::string(s.cle) + " " + std::to_string(s.num);
}

// One identity and every text the steps read, the six Girerd answers given, every typed input filled: each rule
// of each module has something to write, the date rules of the exchange with the prescriber included.
StepFormData full_data(const StepSpec& step)
{
    StepFormData data;
    data.valeurs = {{"nom", NOM},
                    {"prenom", PRENOM},
                    {"naissance", NAISSANCE},
                    {"num_secu", NIR},
                    {"adresse", ADRESSE},
                    {"age", "73"},
                    {"molecule", "warfarine"},
                    {"prescripteur", "Dr Exemple"},
                    {"medecin", "Dr Exemple"},
                    {"pharmacien", "Mme Officine"},
                    {"alertes", "Saignement de nez"},
                    {"actions", "Carnet remis"},
                    {"conclusions", "A revoir dans un mois"}};
    data.date = QDateTime(QDate(2025, 3, 14), QTime(10, 15));
    data.scored = std::vector<std::optional<bool>>{false, true, false, false, true, false};
    data.billing_code = "AKI";
    std::map<QuestionKey, std::string> typed;
    for (const StepItems& group : step._ouinon) {
        for (const StepItemRef& item : group) {
            if (item->ouvert) {
                typed[item->cle] = "note 12 du pharmacien";
            }
        }
    }
    data._ouverts = typed;
    return data;
}

std::vector<QuestionKey> every_key(const StepSpec& step)
{
    std::vector<QuestionKey> keys;
    for (const StepItems& group : step._ouinon) {
        for (const StepItemRef& item : group) {
            keys.push_back(item->cle);
        }
    }
    return keys;
}

std::filesystem::path template_of(const FormId& fiche)
{
    return fixtures::shipped_ameli() / "fiches" / (fiche + ".pdf");
}

// With every question answered yes (the prescriber contacted, so the exchange's date is written), each identity
// field of every form reads back as given: a step's own rules never overwrite the patient's identity.
TEST(ShippedSteps, EveryFormKeepsThePatientsIdentity)
{
    for (const ModuleStep& s : STEPS) {
        const StepSpec step = fixtures::shipped_step(s.cle, s.num);
        fixtures::ProducedStep produced;
        fixtures::produce_step(produced, s.cle, s.num, full_data(step), every_key(step));
        ASSERT_EQ(produced.paths.size(), step._ameli.size()) << label(s);
        for (std::size_t i = 0; i < produced.paths.size(); ++i) {
            const FormId& fiche = *step._ameli[i].fiche;
            const std::set<std::string> names = fixtures::field_names(template_of(fiche));
            const std::map<std::string, std::string> read = fixtures::field_values(produced.paths[i]);
            ASSERT_TRUE(names.contains("Nom") || names.contains("001 Nom ")) << fiche;
            for (const auto& [field, expected] : IDENTITY_FIELDS) {
                if (names.contains(field)) {
                    EXPECT_EQ(read.contains(field) ? read.at(field) : "<vide>", expected)
                        << label(s) << " / " << fiche << " / " << field;
                }
            }
        }
    }
}

// A form's field names as the modules compare them: without case, accents or doubled blanks, apostrophes
// straight.
std::set<std::string> compared_names(const FormId& fiche)
{
    std::set<std::string> out;
    for (const std::string& name : fixtures::field_names(template_of(fiche))) {
        out.insert(cle_nom_lisible(name));
    }
    return out;
}

// Every field a module names in its questions is on the form it names (or, for a question without its form, on
// one of the step's forms), and every value the engine writes, with every answer yes and then every answer no,
// finds its field on the stand-in template.
TEST(ShippedSteps, EveryFieldAModuleNamesOrWritesIsOnItsForm)
{
    std::map<FormId, std::set<std::string>> names_of;
    const auto on_form = [&names_of](const FormId& fiche, const std::string& champ) {
        if (!names_of.contains(fiche)) {
            names_of[fiche] = compared_names(fiche);
        }
        return names_of.at(fiche).contains(cle_nom_lisible(champ));
    };
    for (const ModuleStep& s : STEPS) {
        const StepSpec step = fixtures::shipped_step(s.cle, s.num);
        for (const StepItems& group : step._ouinon) {
            for (const StepItemRef& item : group) {
                if (!item->champ || item->champ->empty()) {
                    continue;
                }
                bool found = !item->fiche.empty() && on_form(item->fiche, *item->champ);
                for (const FormEntry& entry : step._ameli) {
                    found = found || (item->fiche.empty() && on_form(*entry.fiche, *item->champ));
                }
                EXPECT_TRUE(found) << label(s) << " / " << item->cle << " -> " << *item->champ;
            }
        }
        for (const bool yes : {true, false}) {
            std::map<std::string, std::vector<std::string>> missing;
            ProductionOptions options;
            options.remplir = [&missing](const std::filesystem::path& source, const std::filesystem::path& destination,
                                         const FormValues& valeurs, const std::optional<Margins>& marges) {
                RemplirResult result = remplir(source, destination, valeurs, marges);
                if (!result.ignores.empty()) {
                    missing[source.string()] = result.ignores;
                }
                return result;
            };
            fixtures::ProducedStep produced;
            fixtures::produce_step(produced, s.cle, s.num, full_data(step),
                                   yes ? every_key(step) : std::vector<QuestionKey>{}, options);
            EXPECT_EQ(produced.paths.size(), step._ameli.size()) << label(s);
            for (const auto& [form, names] : missing) {
                for (const std::string& name : names) {
                    ADD_FAILURE() << label(s) << (yes ? " (yes)" : " (no)") << " / " << form << " has no field "
                                  << name;
                }
            }
        }
    }
}

} // namespace shipped_steps_test
} // namespace velmora::ameli
