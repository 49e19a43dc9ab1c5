#pragma once

// The official-form additions grafted on a built step panel: each question's checkbox replaced on screen by an
// OUI/NON toggle (or a one-line input for an open question, held to its question's bound by `saisie_bornee`,
// its counter beside it and its refusal note under it), kept hidden as the carrier of the answer; a folded help box
// under each question with help lines, opened by the answer that reveals a gap; the toggle an input details ("Si oui,
// lesquels") shown as the typed list makes it count; a reset that also brings the toggles back, empties the
// inputs and folds the help boxes. Runs on the GUI thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include "ameli/ameli_types.h"
#include "ameli/ui/oui_non.h"
#include "ameli/ui/step_panel_surface.h"

namespace velmora::ameli::ui {

// Grafts the toggles, inputs and help boxes of the step's questions and extends the panel's reset. Nothing
// changes when the step's items and the panel's checkboxes differ in number.
void convertir(StepPanelSurface& panel, const StepSpec& step);

// A new hidden help box showing the lines as bullets.
QLabel* _encadre_aide(const std::vector<std::string>& lignes, const OuiNon::Scale& s);

// The layout of the inner widget of the panel's first scroll area, or the panel's own layout.
QLayout* _lignes_du_corps(QWidget& panel);

// The index in the body layout of the row that holds `cb` directly, or nothing.
std::optional<int> _rang_de_la_ligne(QLayout& corps, const QCheckBox* cb);

// Ties a toggle to its checkbox (checked exactly for OUI) and help box (shown for the answer `aide_si` names:
// "non" for NON, anything else for OUI).
void _brancher(OuiNon& bascule, QCheckBox* cb, QLabel* aide, const std::string& aide_si);

// Shows on the toggle the answer it counts as once its detail input is read (`reponse::effective`): typing a
// list sets an untouched toggle to OUI, emptying it brings that toggle back to unanswered; an answer the
// pharmacist clicked stays.
void _lier_detail(OuiNon& bascule, QLineEdit& detail);

// Installs the extended reset: the panel's own, then the toggles back to unanswered silently, the open and
// complement inputs emptied, every amber help box hidden.
void _rendre_reinitialisable(StepPanelSurface& panel);

// The texts of the panel's open inputs by question key, for the answers of the step.
std::map<QuestionKey, std::string> textes_ouverts(const StepPanelSurface& panel);

} // namespace velmora::ameli::ui
