#pragma once

// Opens "Réglages du poste" from the counter program (the assistant panel's gear): the dialog is built with the
// running values of this moment, its saved number is applied through the glue while the dialog is still open,
// and it runs modally as a top-level window. GUI thread only.

#include <functional>

#include "counter/station/poste_glue.h"
#include "ui/poste/poste_settings_dialog.h"

namespace velmora::ui::poste {

// Runs the built dialog modally. Empty: exec().
using LancerDialogue = std::function<void(PosteSettingsDialog& dialogue)>;

void _open_poste_settings(counter::PosteGlue& glue, const LancerDialogue& lancer = {});

} // namespace velmora::ui::poste
