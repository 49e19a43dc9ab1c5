#pragma once

// The 1-to-5 relevance rating under each advice card of the end-of-sale ticket window: five note buttons, a
// status and a "Réessayer" button. Clicking the chosen note again withdraws the rating (sent as note 0); the
// status says "Note enregistrée" or "Avis retiré" only once the server has acknowledged. All rows of a window
// share the window's RatingClient, which sends their ratings in order; every row hears every result and keeps
// only the one of its own latest submission. GUI thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "otc/conseil_rating.h"
#include "otc/ui/conseil_product_rows.h"

class QLabel;
class QPushButton;

namespace velmora::otc {

class ConseilRatingRow : public QWidget {
    Q_OBJECT

public:
    // `kind` is "gratuit" or "payant", `index` the card's position among its type's cards. Without a scale,
    // sizes are used unscaled.
    ConseilRatingRow(RatingClient* client, QString kind, int index, ScaleFn scale = {}, QWidget* parent = nullptr);

    const QString& kind() const { return kind_; }
    int index() const { return index_; }
    int note() const { return note_; }
    QPushButton* button(int note) const { return buttons_.at(note); }
    QLabel* status() const { return status_; }
    QPushButton* retry() const { return retry_; }

Q_SIGNALS:
    // Each time the row sends a rating (a note, a withdrawal or a retry).
    void changed();

private:
    void _choose(int value);
    void _send();
    void _on_result(const QString& kind, int index, int sequence, int note, bool ok);

    RatingClient* const client_;
    const QString kind_;
    const int index_;
    int note_ = 0;
    // The sequence number of this row's latest submission; 0 before the first.
    int sequence_ = 0;
    bool failed_ = false;
    std::map<int, QPushButton*> buttons_;
    QLabel* status_ = nullptr;
    QPushButton* retry_ = nullptr;
};

// The window's advice cards as the rating rows need them.
struct CartesConseils {
    // The window: the client's Qt parent.
    QObject* fenetre = nullptr;
    // The identifier of the analysed basket, as the window received it.
    nlohmann::json ordonnance_id = nullptr;
    // The free-advice and product-recommendation cards, in display order; eligibility cards are never given.
    std::vector<QWidget*> gratuit{};
    std::vector<QWidget*> payant{};
    // Appends the row at the end of the card's own layout and remembers it as the card's rating row.
    std::function<void(QWidget* card, QWidget* row)> attacher{};
    // The window's user-activity slot.
    std::function<void()> interaction{};
};

// "<base_url without trailing '/'>/chat/api/rate-conseil/".
std::string rating_url(const std::string& base_url);

// Builds the window's client (a child of the window) and one row under each advice card, numbered from 0 per
// type, each row's `changed` reaching the window's activity slot. Answers the client.
RatingClient* installer_notes(const CartesConseils& cartes, const std::string& base_url, RatingPost post,
                              const nlohmann::json& num_pharma, const ScaleFn& scale);

} // namespace velmora::otc
