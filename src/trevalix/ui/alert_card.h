#pragma once

// The basket alert cards at the top right of the primary screen: one small card per alert, naming the problem,
// the product scanned and up to four prescribed products, with four one-click answers. A card never takes the
// focus, plays no sound and closes itself after 45 s. The stack holds at most three cards, newest on top; when
// more arrive the oldest close without a signal. Labels are plain text.

#include <functional>
#include <string>
#include <vector>

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "trevalix/ui/scale.h"

namespace velmora::trevalix::ui {

inline constexpr int MAX_CARDS = 3;
inline constexpr int MARGIN = 12;
inline constexpr int DEFAULT_TIMEOUT_MS = 45000;
inline constexpr int CARD_WIDTH = 360;

struct FeedbackChoice {
    const char* key;
    const char* label;
};
inline constexpr FeedbackChoice FEEDBACKS[4] = {
    {"alerte_justifiee", "Alerte justifiée"},
    {"produit_bien_sur_ordo", "Bien sur l'ordonnance"},
    {"ajout_volontaire_hors_ordo", "Ajout volontaire"},
    {"changement_dosage_volontaire", "Dosage voulu"},
};

// "⚠ " and the title of the alert's verdict ("Alerte panier" for any other).
QString alert_title(const nlohmann::json& alert);

class OrdoAlertCard final : public QWidget {
    Q_OBJECT

public:
    OrdoAlertCard(nlohmann::json alert, ScaleFunction scale, int timeout_ms = DEFAULT_TIMEOUT_MS,
                  QWidget* parent = nullptr);

    const nlohmann::json& alert() const { return alert_; }
    bool gone() const { return gone_; }
    QString title_text() const;
    // The texts of the chip rows, in order ("SCANNÉ" then "PRESCRIT" rows).
    QStringList chip_texts() const;

    void click_feedback(const std::string& verdict);
    void dismiss();

Q_SIGNALS:
    void feedback(const QString& verdict, const nlohmann::json& alert);
    void closed(OrdoAlertCard* card);

private:
    const nlohmann::json alert_;
    const ScaleFunction s_;
    bool gone_ = false;
    QStringList chips_;
    QString title_;
};

class AlertStack final : public QObject {
    Q_OBJECT

public:
    using Feedback = std::function<void(const std::string& verdict, const nlohmann::json& alert)>;

    AlertStack(ScaleFunction scale, Feedback on_feedback, int timeout_ms = DEFAULT_TIMEOUT_MS,
               int max_cards = MAX_CARDS, QObject* parent = nullptr);
    ~AlertStack() override;

    // A new card for the alert; `on_closed` runs when that card is dismissed.
    OrdoAlertCard* show_alert(const nlohmann::json& alert);
    void close_all();
    int count() const { return static_cast<int>(cards_.size()); }
    std::vector<OrdoAlertCard*> cards() const;
    void set_feedback(Feedback on_feedback) { on_feedback_ = std::move(on_feedback); }

private:
    void on_closed(OrdoAlertCard* card);
    void layout();

    const ScaleFunction s_;
    Feedback on_feedback_;
    const int timeout_ms_;
    const int max_;
    std::vector<QPointer<OrdoAlertCard>> cards_;
};

} // namespace velmora::trevalix::ui
