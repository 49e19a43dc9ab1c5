#pragma once

// The POSOLOGIE panel's status displays as texts: the banner under the identity, the header title, the
// "Tout imprimer" button, the name warning's tooltip and the statistics counted when a print goes out despite a
// warning. Pure: the panel recomputes them from its rows at every refresh.

#include <vector>

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "trevalix/ui/scale.h"

namespace velmora::trevalix::ui {

// The banner text; empty hides the banner.
QString texte_bandeau(const QString& mode, bool lecture, int n_ordo, int manque, int n_panier);

// What the banner counts of one displayed line.
struct BannerLine {
    QString source;
    // The posology, trimmed.
    QString posologie;
};

// The banner for the lines shown, in the view's mode: prescription lines, those still without posology, box lines.
QString banner_for_lines(const QString& mode, bool lecture, const std::vector<BannerLine>& lines);

// The header title (rich text) for `n` displayed lines.
QString title_html(int n, const ScaleFunction& scale);

// "Tout imprimer (n)", or "Tout imprimer" when no line is printable.
QString tout_imprimer_text(int n_printable);

// The patients read on the prescriptions as "NOM Prénom", joined with " / ".
QString noms_lus(const nlohmann::json& patients_ordo);

// The name warning's tooltip when the label's name matches none of the prescriptions.
QString name_warning_tooltip(const nlohmann::json& patients_ordo);

// Whether the label's name mismatches the prescriptions' (an undetermined comparison is no mismatch).
bool nom_discordant(const nlohmann::json& patients_ordo, const QString& nom, const QString& prenom);

// The statistics of one print action: "poso_doute_imprime" when a printed line is still doubtful, then
// "poso_patient_discordant" when the name mismatches.
QStringList print_warning_events(bool any_doubtful, bool name_mismatch);

} // namespace velmora::trevalix::ui
