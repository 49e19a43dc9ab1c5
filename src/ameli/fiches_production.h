#pragma once

// Writing the official forms of a step: the values of each form merged from their sources in a fixed order of
// precedence, and each form written as a filled copy of its template, one form's failure never stopping the
// others.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ameli/ameli_pdf.h"
#include "ameli/ameli_types.h"
#include "ameli/fiches_identite.h"

namespace velmora::ameli {

class AmeliFiches;

// Turns a name (or nothing) into a part of a file name; the interview sheets' cleaner gives "anonyme" for
// nothing.
using NameCleaner = std::function<std::string(const std::optional<std::string>&)>;

// Writes one form (template, destination, values, margins) and answers what it wrote.
using FormWriter = std::function<RemplirResult(const std::filesystem::path&, const std::filesystem::path&,
                                               const FormValues&, const std::optional<Margins>&)>;

struct ProductionOptions {
    Maintenant maintenant = maintenant_local;
    // ameli_pdf's remplir when empty.
    FormWriter remplir{};
};

// The values of one form: identity, then Girerd, then (reserved fields dropped) the step module's own values
// that are neither nothing nor empty, then the typed complements. A module's value never goes to a field of the
// patient's identity that it does not reserve (`_identite_patient`): a name, a birth date or an address on an
// official form is the one the pharmacist gave, even where a step's rule for dates or zones matches its name.
FormValues _valeurs(const AmeliFiches& fiches, const FormId& fiche, const StepFormData& data, const StepSpec& step,
                    const Maintenant& maintenant = maintenant_local);

// "AMELI_{f}_E{n}_{nom}_{prenom}_{ts}.pdf".
std::string nom_fichier_ameli(const FormId& fiche, int num, const StepFormData& data, const NameCleaner& sanitize,
                              const QDateTime& date);

// Writes every form of the step into `out_dir` (created) and returns the paths written, in the step's order.
std::vector<std::filesystem::path> produire(const AmeliFiches& fiches, const StepFormData& data,
                                            const std::filesystem::path& out_dir, const std::string& cle, int num,
                                            const StepSpec& step, const NameCleaner& sanitize,
                                            const ProductionOptions& options = {});

} // namespace velmora::ameli
