#pragma once

// The administrative complements: data some forms ask for that neither the context nor the step's questions
// provide (social-security number, regime, address, ...), typed by the pharmacist and written last.

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ameli/ameli_types.h"

namespace velmora::ameli {

class AmeliFiches;

struct ComplementRow {
    const char* cle;
    const char* libelle;
    const char* motif;
    const char* exemple;
    int longueur_max; // the most characters typed: every field the complement feeds prints that many whole
};

// The ten complements, in the order of the inputs and of their application.
extern const std::array<ComplementRow, 10> COMPLEMENTS;

// The complements the step needs: a row is needed when a text field of one of the step's forms matches it, no
// question of the step feeds that field, and its key is not among the known keys.
std::vector<ComplementNeed> complements_a_saisir(const AmeliFiches& fiches, const StepSpec& step,
                                                 const std::string& cle, const std::set<std::string>& contexte_connu);

// The typed complements as values of one form: an input blank to the eye (blanks and invisible characters
// alone) writes nothing; an address or a hospital department over two fields or more is spread one
// comma-separated piece per field.
FormValues _valeurs_complements(const std::optional<std::map<std::string, std::string>>& saisies,
                                const std::optional<std::vector<ComplementNeed>>& besoins, const FormId& fiche);

} // namespace velmora::ameli
