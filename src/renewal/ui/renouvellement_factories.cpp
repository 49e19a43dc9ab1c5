#include "renewal/ui/renouvellement_factories.h"

namespace velmora::renewal {

TavelleComptoirClient::TavelleComptoirClient(std::shared_ptr<const Comptoir> comptoir)
    : comptoir_(std::move(comptoir))
{
}

bool TavelleComptoirClient::actif() const
{
    return comptoir_ && comptoir_->actif();
}

entretien::InterviewPanelFactories avec_panneau_renouvellement(entretien::InterviewPanelFactories factories,
                                                               RenouvServices services)
{
    factories.renouvellement = [services](std::shared_ptr<entretien::TavelleComptoir> tavelle,
                                          const entretien::PanelArgs& args) -> std::unique_ptr<entretien::InterviewPanel> {
        const auto client = std::dynamic_pointer_cast<TavelleComptoirClient>(tavelle);
        if (!client || !client->comptoir()) {
            return nullptr;
        }
        return std::make_unique<RenouvellementPanel>(client->comptoir(), args, services);
    };
    return factories;
}

QWidget* ouvrir_sac_carte(const std::shared_ptr<const Comptoir>& comptoir, const QString& ref,
                          const nlohmann::json& contenu, SacCarteOptions options)
{
    auto* carte = new SacCarte(comptoir, ref.toStdString(), CounterCard::from_json(contenu), std::move(options));
    carte->montrer();
    return carte;
}

} // namespace velmora::renewal
