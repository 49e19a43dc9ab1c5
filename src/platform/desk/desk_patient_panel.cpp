#include "platform/desk/desk_patient_panel.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include "platform/qt/qt_fonts.h"

namespace velmora::platform {

namespace {

constexpr int SCREEN_W = 1920;
constexpr int SCREEN_H = 1080;
// Where RarAzuvuv draws its patient panel, in screen pixels.
constexpr int PANEL_TEXT_X = 645;
constexpr int PANEL_FIRST_BASELINE = 227;
constexpr int PANEL_LINE_STEP = 45;
constexpr int PANEL_FONT_PX = 20;
// The field icon before a label, and the room it takes.
constexpr int ICON_SIZE = 14;
constexpr int ICON_ROOM = 22;

const QColor DESKTOP(90, 110, 140);
const QColor WINDOW(236, 240, 245);
const QColor INK(20, 20, 60);
const QColor ICON(70, 110, 170);
const QColor BADGE(205, 220, 240);

int age_on(const QDate& birth, const QDate& today)
{
    int age = today.year() - birth.year();
    if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) {
        --age;
    }
    return age;
}

QString qtext(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Draws the panel line by line, left to right; each piece starts where the previous one ended.
class PanelPen {
public:
    PanelPen(QPainter& painter, const PanelNoise& noise)
        : painter_(painter), noise_(noise), metrics_(painter.font()) { }

    void next_line()
    {
        baseline_ += PANEL_LINE_STEP;
        x_ = PANEL_TEXT_X;
    }

    void label_icon()
    {
        if (!noise_.label_icons) {
            return;
        }
        // What is left of the icon where the skin clips it: its thin right edge.
        painter_.fillRect(QRect(x_ + ICON_SIZE - 2, baseline_ - ICON_SIZE, 2, ICON_SIZE + 2), ICON);
        x_ += ICON_ROOM;
    }

    void text(const QString& piece)
    {
        painter_.drawText(QPoint(x_, baseline_), piece);
        x_ += metrics_.horizontalAdvance(piece);
    }

    // "Nom" with the last leg of its m covered by the window's colour.
    void worn_nom()
    {
        text(QStringLiteral("Nom"));
        const int m_width = metrics_.horizontalAdvance(QStringLiteral("m"));
        const int cut = x_ - m_width * 2 / 5;
        painter_.fillRect(QRect(cut, baseline_ - metrics_.ascent(), x_ - cut, metrics_.ascent() + metrics_.descent()),
                          WINDOW);
    }

    // A small triangle pointing down, a space away from what precedes it.
    void field_arrow()
    {
        x_ += metrics_.horizontalAdvance(QLatin1Char(' '));
        const int mid = baseline_ - metrics_.xHeight() / 2;
        const QPolygon arrow({QPoint(x_, mid - 3), QPoint(x_ + 10, mid - 3), QPoint(x_ + 5, mid + 3)});
        painter_.setBrush(INK);
        painter_.drawPolygon(arrow);
        painter_.setBrush(Qt::NoBrush);
        x_ += 10;
    }

    // "EP" on a tinted patch, followed by a space.
    void badge()
    {
        const int width = metrics_.horizontalAdvance(QStringLiteral("EP")) + 8;
        const QRect patch(x_, baseline_ - metrics_.ascent() - 2, width, metrics_.ascent() + metrics_.descent() + 4);
        painter_.fillRect(patch, BADGE);
        painter_.drawText(QPoint(x_ + 4, baseline_), QStringLiteral("EP"));
        x_ += width + metrics_.horizontalAdvance(QLatin1Char(' '));
    }

private:
    QPainter& painter_;
    const PanelNoise& noise_;
    QFontMetrics metrics_;
    int x_ = PANEL_TEXT_X;
    int baseline_ = PANEL_FIRST_BASELINE;
};

QString dob_text(const QDate& birth, const PanelNoise& noise)
{
    return birth.toString(noise.short_year ? QStringLiteral("dd/MM/yy") : QStringLiteral("dd/MM/yyyy"));
}

QString rank_and_age(const PanelPatient& patient, const QDate& today, const PanelNoise& noise)
{
    return QString::number(patient.rank) + (noise.glued_rank ? QString() : QStringLiteral(" "))
        + QString::number(age_on(patient.birth, today)) + QStringLiteral(" ans");
}

} // namespace

PanelNoise PanelNoise::all()
{
    return PanelNoise {.label_icons = true,
                       .field_arrow = true,
                       .badge = true,
                       .worn_label = true,
                       .short_year = true,
                       .glued_rank = true};
}

QImage billing_screen(const std::optional<PanelPatient>& patient, const QDate& today, const PanelNoise& noise)
{
    QImage screen(SCREEN_W, SCREEN_H, QImage::Format_RGB32);
    screen.fill(DESKTOP);
    QPainter painter(&screen);
    painter.fillRect(QRect(DESK_BILLING_WINDOW_RECT.left, DESK_BILLING_WINDOW_RECT.top,
                           DESK_BILLING_WINDOW_RECT.width(), DESK_BILLING_WINDOW_RECT.height()),
                     WINDOW);
    painter.setFont(open_font_file("arial.ttf", PANEL_FONT_PX));
    painter.setPen(INK);
    PanelPen pen(painter, noise);
    pen.text(QStringLiteral("Patient"));
    // Without a patient the window keeps its labels and fields, empty.
    pen.next_line();
    pen.label_icon();
    if (noise.worn_label) {
        pen.worn_nom();
        pen.text(QStringLiteral(" : ") + (patient ? qtext(patient->nom) : QString()));
    } else {
        pen.text(QStringLiteral("Nom : ") + (patient ? qtext(patient->nom) : QString()));
    }
    if (noise.field_arrow) {
        pen.field_arrow();
    }
    pen.next_line();
    pen.label_icon();
    pen.text(QStringLiteral("Prenom : "));
    if (patient) {
        if (noise.badge) {
            pen.badge();
        }
        pen.text(qtext(patient->prenom));
    }
    pen.next_line();
    pen.label_icon();
    if (!patient) {
        pen.text(QStringLiteral("Lien/Ne(e) :"));
        return screen;
    }
    pen.text(QStringLiteral("Lien/Ne(e) : ASSURE ") + dob_text(patient->birth, noise) + QLatin1Char(' ')
             + rank_and_age(*patient, today, noise));
    return screen;
}

} // namespace velmora::platform
