#pragma once

// The warning box shown when a written sheet could not be opened by any reader: the folder has just been
// opened with the file selected, and the box tells the pharmacist how to open it by hand. GUI thread only.

#include <string>

#include "entretien/pdf_ouverture.h"

class QObject;

namespace velmora::entretien {

// The modal box "PDF enregistré" over `parent` (a widget, else none), staying on top, with `path` in its
// informative text. Nothing happens without a Qt application; an error while showing it is ignored.
void _signaler_pdf_non_ouvert(const std::string& path, QObject* parent);

// The workstation's facilities with this box: what the panels hand open_path and print_path.
PdfOuvertureHooks pdf_hooks_poste_avec_boite();

} // namespace velmora::entretien
