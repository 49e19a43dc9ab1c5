#pragma once

// How the program reaches the renewal widgets: the client behind the interview controller's TavelleComptoir
// (its menu entry shows while the service is open), the enrolment panel's factory, and the bag card the hub opens.

#include <memory>

#include <QString>
#include <nlohmann/json.hpp>

#include "entretien/ui/interview_panel.h"
#include "renewal/comptoir.h"
#include "renewal/ui/renouvellement_panel.h"
#include "renewal/ui/sac_carte.h"

class QWidget;

namespace velmora::renewal {

class TavelleComptoirClient final : public entretien::TavelleComptoir {
public:
    explicit TavelleComptoirClient(std::shared_ptr<const Comptoir> comptoir);
    bool actif() const override;
    const std::shared_ptr<const Comptoir>& comptoir() const { return comptoir_; }

private:
    const std::shared_ptr<const Comptoir> comptoir_;
};

// `factories` with its `renouvellement` member set: the panel of the client behind a TavelleComptoirClient (none
// for any other object).
entretien::InterviewPanelFactories avec_panneau_renouvellement(entretien::InterviewPanelFactories factories,
                                                               RenouvServices services = {});

// A new bag card for (fingerprint, card content {titre, texte, bouton}), shown at the top right; it deletes
// itself once closed.
QWidget* ouvrir_sac_carte(const std::shared_ptr<const Comptoir>& comptoir, const QString& ref,
                          const nlohmann::json& contenu, SacCarteOptions options = {});

} // namespace velmora::renewal
