#pragma once

// The values a form gets without asking anything: the patient's names, birth date and age, the physician, the
// pharmacist, the pharmacy, the interview date and the postal addresses spread over the address lines. Each
// value comes from one named key of the collected data, or from the clock for the date.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "ameli/ameli_types.h"

namespace velmora::ameli {

// The current local date and time; tests hand a fixed one.
using Maintenant = std::function<QDateTime()>;
QDateTime maintenant_local();

// The field name trimmed, without a leading order number ("003 NIR " gives "NIR").
std::string libelle_champ(const std::optional<std::string>& nom);

// Whether this Part can deduce the field's value: a text field that is an address line or matches a row of the
// identity table.
bool _identifie(const CatalogueField& c);

// Whether the field holds the patient's own identity: the names, birth date, insurance numbers and address
// lines. What the engine writes there is what the pharmacist gave; a step's rules never write there.
bool _identite_patient(const CatalogueField& c);

// The identity and address values of one form: each identity row's value on the first of its fields by code
// point, then the address lines.
FormValues _valeurs_identite(const std::vector<CatalogueField>& liste_champs, const StepFormData& data,
                             const Maintenant& maintenant = maintenant_local);

// The address lines alone: the patient's address over the lines not ending in "_2"/"_3", the pharmacy's over
// those that do (or the patient's over them when the form has no other line).
FormValues _adresses(const std::vector<CatalogueField>& liste_champs, const StepFormData& data);

// One address spread over the line fields, one comma-separated piece per line, the rest on the last line.
std::map<std::string, std::string> repartir(const std::vector<std::string>& cibles,
                                            const std::optional<std::string>& texte);

} // namespace velmora::ameli
