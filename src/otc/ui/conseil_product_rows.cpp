#include "otc/ui/conseil_product_rows.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QStyle>
#include <QVBoxLayout>

#include "core/entry_kind.h"
#include "core/files.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "otc/conseil_ticket.h"
#include "platform/private_temp.h"
#include "ticket_printer/gdi_render.h"
#include "ui/shell/plain_label.h"

namespace velmora::otc {

using nlohmann::json;

namespace {

QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}

void draw_check_mark(const std::filesystem::path& path, int taille)
{
    QImage mark(taille, taille, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    {
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white);
        pen.setWidthF(std::max(1.6, taille / 7.5));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        const double t = taille;
        const QPolygonF line({QPointF(0.24 * t, 0.52 * t), QPointF(0.43 * t, 0.70 * t), QPointF(0.77 * t, 0.32 * t)});
        painter.drawPolyline(line);
    }
    // Written whole or not at all, through the replacing write: another counter program may be reading it at the
    // same moment, and a link planted at its name is replaced, never written through.
    QByteArray png;
    QBuffer buffer(&png);
    if (buffer.open(QIODevice::WriteOnly) && mark.save(&buffer, "PNG")) {
        // In the program's private temporary folder, its root.
        core::write_file_atomic(core::file_below(path, 0), std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    }
}

} // namespace

ScaleFn unscaled()
{
    return [](double size) { return static_cast<int>(size); };
}

QString palette_colour(const json& palette, const char* key)
{
    return palette.is_object() ? qtext(core::string_or_empty(palette, key)) : QString();
}

QString ligne_detail(const json& produit)
{
    QStringList parts;
    const std::string laboratoire = core::py_text_unless_none(core::member_or_null(produit, "laboratoire"));
    if (!laboratoire.empty()) {
        parts << qtext(laboratoire);
    }
    const std::string prix = format_prix(core::member_or_null(produit, "prix_ttc"));
    if (!prix.empty()) {
        parts << qtext(prix);
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

LigneProduit::LigneProduit(const json& produit, const json& palette, const ScaleFn& s)
    : code_(produit.is_object() ? core::member_or_null(produit, "code") : json(nullptr))
{
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("Ligne"));
    setStyleSheet(QStringLiteral("QFrame#Ligne{background:white;border:1px solid %1;border-radius:%2px;}")
                      .arg(palette_colour(palette, "border"))
                      .arg(s(8)));

    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(s(10), s(7), s(10), s(7));
    lay->setSpacing(s(9));

    case_box_ = new QCheckBox(this);
    case_box_->setChecked(true);
    connect(case_box_, &QCheckBox::toggled, this, [this](bool) { Q_EMIT toggled(); });
    lay->addWidget(case_box_, 0, Qt::AlignTop);

    auto* colonne = new QVBoxLayout();
    colonne->setSpacing(s(1));
    const json nom = produit.is_object() ? core::member_or_null(produit, "nom") : json(nullptr);
    nom_ = _libelle(qtext(core::py_text_unless_none(nom)), s(13), true,
                    palette_colour(palette, "text"), s);
    colonne->addWidget(nom_);
    const QString detail = produit.is_object() ? ligne_detail(produit) : QString();
    if (!detail.isEmpty()) {
        detail_ = _libelle(detail, s(11), false, palette_colour(palette, "muted"), s);
        colonne->addWidget(detail_);
    }
    lay->addLayout(colonne, 1);
}

QLabel* LigneProduit::_libelle(const QString& texte, int px, bool gras, const QString& couleur, const ScaleFn& s)
{
    // Product names and makers come from the server: shown as they are, never read as markup, and cut with the
    // whole in the tooltip. The row wraps a full medicine label (its form and packaging) over several lines, so the
    // cut is a sentence's.
    auto* label = new ui::CardValueLabel(texte, ui::CARD_SENTENCE_MAX_BYTES);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(px);
    font.setBold(gras);
    label->setFont(font);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel{color:%1;background:transparent;border:none;padding:0;margin:0;"
                                        "font-family:'Segoe UI';font-size:%2px;font-weight:%3;}")
                             .arg(couleur)
                             .arg(px)
                             .arg(gras ? 700 : 400));
    const int largeur = s(244);
    label->setFixedWidth(largeur);
    label->ensurePolished();
    const QRect bounds = QFontMetrics(label->font())
                             .boundingRect(QRect(0, 0, static_cast<int>(0.88 * largeur), 10000), Qt::TextWordWrap,
                                           label->text());
    label->setMinimumHeight(std::max(bounds.height(), label->heightForWidth(largeur)) + s(2));
    return label;
}

void LigneProduit::mousePressEvent(QMouseEvent* event)
{
    case_box_->toggle();
    event->accept();
}

QString _style_cases(const json& pal, const ScaleFn& s)
{
    const QString coche = _image_coche(s(16));
    const QString accent = palette_colour(pal, "accent");
    return QStringLiteral("QCheckBox{spacing:%1px;color:%2;}").arg(s(8)).arg(palette_colour(pal, "text"))
        + QStringLiteral("QCheckBox::indicator{width:%1px;height:%1px;border-radius:%2px;"
                         "border:1.5px solid #b8c4ca;background:white;}")
              .arg(s(16))
              .arg(s(4))
        + QStringLiteral("QCheckBox::indicator:hover{border-color:%1;}").arg(accent)
        + QStringLiteral("QCheckBox::indicator:checked{background:%1;border:1.5px solid %1;image:url(%2);}")
              .arg(accent, coche)
        + QStringLiteral("QCheckBox::indicator:disabled{background:#f1f4f5;border-color:#dde3e6;}")
        + QStringLiteral("QCheckBox:disabled{color:%1;}").arg(palette_colour(pal, "muted"));
}

QString _image_coche(int taille, const std::string& temp_root)
{
    const std::optional<std::filesystem::path> folder
        = platform::private_temp_folder(core::path_from_utf8(temp_root), "velmora");
    if (!folder) {
        return {};
    }
    const std::filesystem::path image
        = *folder / core::path_from_utf8("velmora_coche_" + std::to_string(taille) + ".png");
    const QString path = QString::fromStdString(core::utf8_of_path(image));
    if (core::entry_kind(image) == core::EntryKind::missing) {
        draw_check_mark(image, taille);
    }
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString _image_coche(int taille)
{
    return _image_coche(taille, QDir::tempPath().toStdString());
}

QPixmap _image_apercu(const ticket_printer::Ticket& ticket, int largeur, double dpr, std::optional<QDateTime> now)
{
    const int physique = static_cast<int>(std::max(200LL, core::round_half_even_int(largeur * dpr)));
    const QImage rendered
        = ticket_printer::gdi::render(ticket, physique, 1.0, std::move(now)).convertToFormat(QImage::Format_Grayscale8);
    if (rendered.isNull()) {
        throw std::runtime_error("rendu du ticket vide");
    }
    // One byte per pixel, rows packed without padding, then a copy that owns its pixels.
    const int width = rendered.width();
    const int height = rendered.height();
    std::vector<uchar> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::copy_n(rendered.constScanLine(y), width, bytes.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    const QImage grey = QImage(bytes.data(), width, height, width, QImage::Format_Grayscale8).copy();
    QPixmap pixmap = QPixmap::fromImage(grey);
    if (pixmap.isNull()) {
        throw std::runtime_error("aperçu du ticket impossible");
    }
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace velmora::otc
