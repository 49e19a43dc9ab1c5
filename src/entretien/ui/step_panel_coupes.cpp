// The warnings under the notes texts: how much of each the official forms would cut, recomputed from the step's
// own values as the pharmacist types anything those values read.

#include "entretien/ui/step_panel.h"

#include <QLabel>
#include <QLineEdit>

#include "ameli/ameli_fiches.h"
#include "ameli/notes_coupees.h"
#include "ameli/ui/oui_non.h"
#include "core/text_cap.h"
#include "entretien/entretien_log.h"

namespace velmora::entretien {

// Hooks the cut warnings to the text fields and the official form's open and yes/no inputs. Only
// widgets that exist at this moment are connected, so it must run after those inputs have been
// added to the panel. Each call adds new connections: a second call would recompute twice per
// edit.
void StepPanel::_surveiller_coupes()
{
    const auto update = [this] { _update_coupes(); };
    for (const auto& [field_key, edit] : _field_edits) {
        connect(edit, &QLineEdit::textChanged, this, update);
    }
    if (StepPanelSurface::_ouverts) {
        for (const auto& [cle, input] : *StepPanelSurface::_ouverts) {
            if (input) {
                connect(input.data(), &QLineEdit::textChanged, this, update);
            }
        }
    }
    if (StepPanelSurface::_ouinon) {
        for (const auto& [cle, toggle] : *StepPanelSurface::_ouinon) {
            if (toggle) {
                connect(toggle.data(), &ameli::ui::OuiNon::changed, this, update);
            }
        }
    }
}

void StepPanel::_update_coupes()
{
    // An empty map is the fallback for a step without an official form and for a failed
    // computation. Either way the loop below hides each warning, so a count from earlier values
    // never stays on screen.
    std::map<std::string, int> coupes;
    // The order of the tests matters: officielle is dereferenced only once has_ameli() has held.
    if (_services.ameli != nullptr && _step.has_ameli() && _step.officielle->_module) {
        std::vector<std::string> cles;
        for (const auto& [text_key, box] : _txt) {
            cles.push_back(text_key);
        }
        try {
            coupes = ameli::caracteres_coupes(*_step.officielle, _services.ameli->catalogue(), collect().engine, cles);
        } catch (const std::exception& error) {
            log()->warn("[AMELI] longueur des notes non vérifiée : {}", core::capped_for_log(error.what()));
        }
    }
    for (const auto& [text_key, label] : _coupes) {
        const auto it = coupes.find(text_key);
        if (it != coupes.end() && it->second > 0) {
            label->setText(QString::fromStdString(ameli::avertissement_coupe(it->second)));
            label->show();
        } else {
            label->clear();
            label->hide();
        }
    }
}

} // namespace velmora::entretien
