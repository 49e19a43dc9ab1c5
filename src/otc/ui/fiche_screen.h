#pragma once

// The advice sheet screen of the consultation page: referral, point-of-care tests, warnings, gateways, one card
// per section with its product blocks, the sales argument, the ticket line and the reference-data status, then
// the footer (thumbs, "Para →", "Nouvelle", "🖨 Ticket"). Its widgets and operations belong to the page
// (otc/ui/consultation_page.h); this header holds its texts and the small pieces it is made of.

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "otc/otc_fiche.h"

class QWidget;

namespace velmora::otc {

inline constexpr const char* TEXTE_TROD_INDISPONIBLE = "Onglet ENTRETIEN indisponible sur ce poste.";

// "🖨 Ticket (n)" with at least one retained product, "🖨 Ticket" with none.
QString texte_bouton_ticket(std::size_t retenus);

// The sales argument as plain text: each line numbered from 1, lines joined by line feeds.
QString texte_argumentaire(const std::vector<std::string>& lignes);

// "Ticket : « <texte> »", plain text.
QString texte_mention(const std::string& texte);

// The excluded products: "Écarté : " then "<type> (<raison>)" joined by " ; ".
QString texte_ecartes(const std::vector<OtcExcluded>& ecartes);

// Carries the thumbs row's ratingChanged(int) to a callback. Child of the thumbs widget, so it lives and dies
// with it.
class RelaisPouces : public QObject {
    Q_OBJECT

public:
    RelaisPouces(std::function<void(int)> rappel, QObject* parent);

public Q_SLOTS:
    void relayer(int note);

private:
    std::function<void(int)> _rappel;
};

// Connects the host's thumbs widget, which must have the signal ratingChanged(int), to `rappel`; throws
// std::runtime_error when it has no such signal.
void brancher_pouces(QWidget* pouces, std::function<void(int)> rappel);

} // namespace velmora::otc
