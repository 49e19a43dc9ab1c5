#include "ui/poste/open_poste_settings.h"

namespace velmora::ui::poste {

void _open_poste_settings(counter::PosteGlue& glue, const LancerDialogue& lancer)
{
    counter::PosteDialogInputs valeurs = glue.dialog_inputs();
    PosteSettingsDialog dialogue(QString::fromStdString(valeurs.num_pharma), QString::fromStdString(valeurs.hostname),
        QString::fromStdString(valeurs.version),
        PosteSettingsOptions{
            .comptoir = valeurs.comptoir,
            .pris = std::move(valeurs.pris),
            .scale = std::move(valeurs.scale),
            .imprimante = std::move(valeurs.imprimante),
        });
    QObject::connect(&dialogue, &PosteSettingsDialog::saved, &dialogue, [&glue, &dialogue](int numero) {
        if (!glue._apply_num_comptoir(numero)) {
            dialogue.signaler_non_enregistre();
        }
    });
    if (lancer) {
        lancer(dialogue);
    } else {
        dialogue.exec();
    }
}

} // namespace velmora::ui::poste
