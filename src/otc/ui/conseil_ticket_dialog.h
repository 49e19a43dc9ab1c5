#pragma once

// The window in which the pharmacist prepares the customer ticket of an advice answer: products to tick on the
// left with three content boxes (advice, a phrase under each product, prices), the ticket exactly as it will
// print on the right, redrawn at every change. "Imprimer" remembers the content boxes in the option file,
// hands the built ticket and the print summary to the owner through `printRequested`, and closes; "Annuler",
// the close button and Escape close without saving or emitting anything. It neither prints nor talks to a
// server, and reads no setting of the host: branding, palette, scale and option path come in. GUI thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QDialog>
#include <QPixmap>

#include <nlohmann/json.hpp>

#include "otc/conseil_ticket.h"
#include "otc/ui/conseil_product_rows.h"
#include "ticket_printer/model.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace velmora::otc {

// The default palette: the advice assistant's six colours.
nlohmann::json palette_defaut();

// Draws the preview of a ticket (ticket, width in logical pixels, device pixel ratio).
using ApercuFn = std::function<QPixmap(const ticket_printer::Ticket&, int, double)>;

struct ConseilTicketDialogOptions {
    // The customer ticket block; null or empty counts as an empty block.
    nlohmann::json ticket = nullptr;
    // The ticket header and footer settings (ticket_*), copied.
    nlohmann::json branding = nullptr;
    // Overlays the default palette key by key.
    nlohmann::json palette = nullptr;
    // Empty: sizes unscaled.
    ScaleFn scale{};
    // Empty: the default option file.
    std::filesystem::path chemin_options{};
    // Empty: _image_apercu.
    ApercuFn apercu{};
};

class ConseilTicketDialog : public QDialog {
    Q_OBJECT

public:
    explicit ConseilTicketDialog(ConseilTicketDialogOptions options, QWidget* parent = nullptr);

    // The codes of the ticked rows, in the block's order (null for a product without code).
    std::vector<nlohmann::json> codes_choisis() const;
    // The boxes as they stand; a disabled box reads unticked.
    TicketOptions options() const;
    // The ticket of the current choices.
    ticket_printer::Ticket ticket() const;

    // The tallest the product list grows before it scrolls: s(300).
    static int HAUTEUR_LISTE_MAX(const ScaleFn& s);

    const std::vector<LigneProduit*>& lignes() const { return _lignes; }
    QCheckBox* case_conseils() const { return _case_conseils; }
    QCheckBox* case_phrases() const { return _case_phrases; }
    QCheckBox* case_prix() const { return _case_prix; }
    QPushButton* btn_imprimer() const { return _btn_imprimer; }
    QPushButton* btn_annuler() const { return btn_annuler_; }
    QLabel* apercu() const { return _apercu; }
    // Null when the block has no products.
    QScrollArea* defile() const { return defile_; }
    const nlohmann::json& pal() const { return _pal; }

Q_SIGNALS:
    // Once, on "Imprimer", before the dialog closes: the ticket and the print summary.
    void printRequested(const velmora::ticket_printer::Ticket& ticket, const nlohmann::ordered_json& resume);

private:
    QLabel* _section(const QString& texte);
    QCheckBox* _case(const QString& texte, bool cle_active, bool actif);
    void _rafraichir();
    void _imprimer();

    const nlohmann::json _ticket;
    const nlohmann::json _branding;
    const nlohmann::json _pal;
    const ScaleFn _s;
    const std::filesystem::path _chemin_options;
    const TicketOptions _options;
    const ApercuFn apercu_fn_;
    std::vector<LigneProduit*> _lignes;
    QCheckBox* _case_conseils = nullptr;
    QCheckBox* _case_phrases = nullptr;
    QCheckBox* _case_prix = nullptr;
    QPushButton* _btn_imprimer = nullptr;
    QPushButton* btn_annuler_ = nullptr;
    QLabel* _apercu = nullptr;
    QScrollArea* defile_ = nullptr;
};

} // namespace velmora::otc
