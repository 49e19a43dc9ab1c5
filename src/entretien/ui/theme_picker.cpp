#include "entretien/ui/theme_picker.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "entretien/chronic_catalogue.h"
#include "entretien/ui/chooser.h"
#include "entretien/ui/step_panel.h"

namespace velmora::entretien {

namespace theme_picker_detail {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QLabel* badge_label(const char* text, const char* background, const char* colour, const Scale& s)
{
    auto* badge = new QLabel(QString::fromUtf8(text));
    badge->setTextFormat(Qt::PlainText);
    badge->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:%3px;padding:1px %4px;font-size:%5px;"
                                        "font-weight:700;")
                             .arg(QLatin1String(background), QLatin1String(colour))
                             .arg(s(6))
                             .arg(s(6))
                             .arg(s(9)));
    return badge;
}

} // namespace theme_picker_detail

ThemePicker::ThemePicker(std::string key, int num, const std::set<std::string>& recommended,
                         const std::set<std::string>& covered, Scale scale, OnOpen on_open,
                         std::shared_ptr<PanelMessages> messages, QWidget* parent)
    : QWidget(parent),
      _key(std::move(key)),
      _num(num),
      _s(detail::scale_or_ident(std::move(scale))),
      _on_open(std::move(on_open)),
      _messages(messages ? std::move(messages) : boites_qt()),
      _pal(pal_by_key(_key))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(_s(W));
    _build(recommended, covered);
}

void ThemePicker::_build(const std::set<std::string>& recommended, const std::set<std::string>& covered)
{
    namespace d = theme_picker_detail;
    const AccompanimentEntry& entry = interview_entry(_key);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame();
    card->setStyleSheet(QStringLiteral("QFrame{background:white;border-radius:%1px;}").arg(_s(14)));
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QFrame();
    header->setStyleSheet(QStringLiteral("QFrame{background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %1,stop:1 %2);"
                                         "border-top-left-radius:%3px;border-top-right-radius:%4px;}")
                              .arg(QString::fromUtf8(_pal.accent), QString::fromUtf8(_pal.accent2))
                              .arg(_s(14))
                              .arg(_s(14)));
    header->setFixedHeight(_s(58));
    auto* header_lines = new QVBoxLayout(header);
    header_lines->setContentsMargins(_s(16), _s(7), _s(12), _s(6));
    header_lines->setSpacing(0);
    auto* title = new QLabel(d::qs(entry.title) + QString::fromUtf8(" — choix des thèmes"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(
        QStringLiteral("color:white;font-size:%1px;font-weight:800;background:transparent;").arg(_s(14)));
    auto* subtitle = new QLabel(QString::fromUtf8("Entretien %1 · pré-cochés = non maîtrisés à l'évaluation").arg(_num));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setStyleSheet(
        QStringLiteral("color:rgba(255,255,255,0.9);font-size:%1px;background:transparent;").arg(_s(10)));
    header_lines->addWidget(title);
    header_lines->addWidget(subtitle);
    column->addWidget(header);

    auto* list = new QVBoxLayout();
    list->setContentsMargins(_s(14), _s(12), _s(14), _s(10));
    list->setSpacing(_s(8));
    const bool no_eval = recommended.empty() && covered.empty();
    for (const std::string& theme : entry.theme_order) {
        const bool is_covered = covered.contains(theme);
        const bool is_recommended = recommended.contains(theme);
        auto* row = new QHBoxLayout();
        row->setSpacing(_s(8));
        QCheckBox* const box = _mk_checkbox(_s, _pal);
        box->setChecked(!is_covered && (is_recommended || no_eval));
        row->addWidget(box, 0, Qt::AlignVCenter);
        auto* label = new QLabel(d::qs(entry.themes.at(theme).label));
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("font-size:%1px;color:#1e293b;font-weight:600;").arg(_s(12)));
        row->addWidget(label, 1);
        QLabel* badge = nullptr;
        if (is_recommended && !is_covered) {
            badge = d::badge_label("recommandé", "#fef3c7", "#92400e", _s);
        } else if (is_covered) {
            badge = d::badge_label("déjà fait", "#dcfce7", "#166534", _s);
        }
        if (badge != nullptr) {
            row->addWidget(badge);
            _badges.emplace(theme, badge);
        }
        list->addLayout(row);
        _checks.emplace(theme, box);
    }
    column->addLayout(list);

    _button = new QPushButton(QString::fromUtf8("Ouvrir l'entretien"));
    _button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:%2px;"
                                          "padding:%3px;font-weight:800;margin:%4px;}")
                               .arg(QString::fromUtf8(_pal.accent))
                               .arg(_s(8))
                               .arg(_s(9))
                               .arg(_s(12)));
    connect(_button, &QPushButton::clicked, this, [this] { _open(); });
    column->addWidget(_button);
}

void ThemePicker::show_next_to(QWidget* handle)
{
    resize(width(), sizeHint().height());
    detail::_place_next_to(this, handle, _s);
}

void ThemePicker::_open()
{
    std::vector<std::string> chosen;
    for (const std::string& theme : interview_entry(_key).theme_order) {
        if (const QCheckBox* box = check(theme); box != nullptr && box->isChecked()) {
            chosen.push_back(theme);
        }
    }
    if (chosen.empty()) {
        _messages->information(this, QString::fromUtf8("Thèmes"), QString::fromUtf8("Sélectionnez au moins un thème."));
        return;
    }
    close();
    if (_on_open) {
        _on_open(chosen);
    }
}

QCheckBox* ThemePicker::check(const std::string& theme) const
{
    const auto found = _checks.find(theme);
    return found == _checks.end() ? nullptr : found->second;
}

QString ThemePicker::badge(const std::string& theme) const
{
    const auto found = _badges.find(theme);
    return found == _badges.end() ? QString() : found->second->text();
}

} // namespace velmora::entretien
