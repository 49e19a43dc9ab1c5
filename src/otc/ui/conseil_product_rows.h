#pragma once

// Building blocks of the customer ticket dialog: one framed row per product of the ticket block (check box,
// name in bold, laboratory and price under it; a press anywhere on the row ticks or unticks it), the rounded
// teal check-box style sheet with its check-mark image, and the preview, which is the image ticket itself drawn
// at the displayed width in physical pixels. GUI thread only.

#include <functional>
#include <string>

#include <optional>

#include <QDateTime>
#include <QFrame>
#include <QPixmap>
#include <QString>

#include <nlohmann/json.hpp>

#include "ticket_printer/model.h"

class QCheckBox;
class QLabel;
class QMouseEvent;

namespace velmora::otc {

// Design size in pixels to on-screen size in pixels.
using ScaleFn = std::function<int(double)>;

// The integer part of the size, unscaled: the scale of a widget that is given none.
ScaleFn unscaled();

// The colour of `key` in the palette, or an empty text.
QString palette_colour(const nlohmann::json& palette, const char* key);

class LigneProduit : public QFrame {
    Q_OBJECT

public:
    // `produit` is one entry of the block's products (code, nom, laboratoire, prix_ttc are read); the row
    // starts ticked and has emitted nothing.
    LigneProduit(const nlohmann::json& produit, const nlohmann::json& palette, const ScaleFn& s);

    // The product's code as the block holds it; null when it has none.
    const nlohmann::json& code() const { return code_; }
    QCheckBox* case_() const { return case_box_; }
    // The name label and the second line (null when there is none).
    QLabel* nom_label() const { return nom_; }
    QLabel* detail_label() const { return detail_; }

    // A word-wrapping label of a served value, plain and cut to a sentence's length (the whole in its tooltip when
    // cut), of fixed width s(244), at least as tall as its text wrapped at 88 % of that width.
    static QLabel* _libelle(const QString& texte, int px, bool gras, const QString& couleur, const ScaleFn& s);

Q_SIGNALS:
    // After each change of the check box, whatever the cause.
    void toggled();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    const nlohmann::json code_;
    QCheckBox* case_box_ = nullptr;
    QLabel* nom_ = nullptr;
    QLabel* detail_ = nullptr;
};

// "Laboratoire · 12,50 €", either part alone, or empty.
QString ligne_detail(const nlohmann::json& produit);

// The check-box style sheet of the dialog (and of the OTC consultation's boxes).
QString _style_cases(const nlohmann::json& pal, const ScaleFn& s);

// The path ("/" separators) of the white check mark of `taille` pixels, "velmora_coche_<taille>.png" in this
// user's private folder under the temporary folder; drawn once, then reused as it stands. Empty when no
// private folder can be had (the ticked boxes then show no mark).
QString _image_coche(int taille);
// The same under another temporary folder.
QString _image_coche(int taille, const std::string& temp_root);

// The ticket rendered by the image back-end at max(200, round-half-even(largeur x dpr)) physical pixels,
// shown `largeur` logical pixels wide at that device pixel ratio; the ticket's date is `now` (nothing: the
// current time). Whatever fails reaches the caller.
QPixmap _image_apercu(const ticket_printer::Ticket& ticket, int largeur, double dpr = 1.0,
                      std::optional<QDateTime> now = {});

} // namespace velmora::otc
