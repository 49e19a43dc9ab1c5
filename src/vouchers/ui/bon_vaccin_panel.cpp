#include "vouchers/ui/bon_vaccin_panel.h"

#include "entretien/documents_folders.h"
#include "vouchers/bon_vaccin_pdf.h"
#include "vouchers/prescripteur.h"

namespace velmora::vouchers {

BonVaccinPanel::BonVaccinPanel(const entretien::PanelArgs& args, BonServices services, QWidget* parent)
    : BonGrippePanel(
          args, services, description_bon_vaccin(),
          [chemin = services.prescripteur_path](const nlohmann::ordered_json& ctx, const QDate& aujourdhui) {
              const Prescripteur p = charger_prescripteur(chemin);
              return prefill_bon_vaccin(ctx, aujourdhui, p.prescripteur, p.identifiant);
          },
          [services = completer_bons(services)](const VoucherData& d, const QDateTime& maintenant) {
              sauver_prescripteur(d, services.prescripteur_path);
              const std::filesystem::path dossier =
                  entretien::dossier_ecriture(services.out_dir.value_or(entretien::default_output_dir_bon_vaccin()));
              return build_bon_vaccin_pdf(d, dossier, gabarit_bon_vaccin(services.dossier_ameli), maintenant);
          },
          parent)
{
}

} // namespace velmora::vouchers
