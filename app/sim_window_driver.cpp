#include "app/sim_window_driver.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>

#include "core/exception_barrier.h"

namespace velmora::app {

std::string sim_picture_name(int sequence, std::string_view class_name, std::string_view step)
{
    const auto cut = class_name.rfind("::");
    std::string name(cut == std::string_view::npos ? class_name : class_name.substr(cut + 2));
    if (name.empty()) {
        name = "Window";
    }
    std::string number = std::to_string(sequence);
    if (number.size() < 3) {
        number.insert(0, 3 - number.size(), '0');
    }
    std::string step_part;
    for (const char c : step) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
            step_part += c;
        }
    }
    return number + "-" + (step_part.empty() ? "" : step_part + "-") + name + ".png";
}

QString sim_readable_text(const QString& text)
{
    QString readable;
    readable.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        readable += text.at(i);
    }
    return readable;
}

namespace {

// Whether the widget answers to that name: its object name or its accessible name.
bool named(const QWidget& widget, const QString& name)
{
    return !name.isEmpty() && (widget.objectName() == name || widget.accessibleName() == name);
}

bool button_reads(const QAbstractButton& button, const QString& text)
{
    if (sim_readable_text(button.text()) == text || named(button, text)) {
        return true;
    }
    const QList<QLabel*> labels = button.findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) { return label->text() == text; });
}

// How many levels up from `widget` the nearest ancestor holding a visible label (or a button) containing `near`
// is; INT_MAX when none.
int distance_to_label(const QWidget& widget, const QString& near)
{
    int distance = 0;
    for (const QWidget* ancestor = widget.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        ++distance;
        for (const QLabel* label : ancestor->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(near)) {
                return distance;
            }
        }
        if (ancestor->isWindow()) {
            break;
        }
    }
    return std::numeric_limits<int>::max();
}

QList<QWidget*> visible_windows()
{
    QList<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            windows.push_back(window);
        }
    }
    // The active window first (a modal box above all), so that its button wins over one of the same text below.
    std::stable_partition(windows.begin(), windows.end(),
                          [](const QWidget* window) { return window == QApplication::activeModalWidget(); });
    return windows;
}

// Presses the button from an event of its own: a modal box it opens then runs its loop outside the poll.
void press_later(QAbstractButton* button)
{
    QTimer::singleShot(0, button, [button] { button->click(); });
}

} // namespace

SimWindowDriver::SimWindowDriver(std::filesystem::path folder, std::shared_ptr<spdlog::logger> log)
    : folder_(std::move(folder)), log_(std::move(log))
{
    qApp->installEventFilter(this);
    click_timer_.setInterval(SIM_CLICK_POLL_MS);
    QObject::connect(&click_timer_, &QTimer::timeout, this, [this] {
        core::run_guarded("SimWindowDriver.poll_clicks", [this] { poll_clicks(); }, log_);
    });
    click_timer_.start();
    for (const char* const scheme : {"http", "https"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open_link");
    }
    log_->info("[SIM] Pictures of shown windows go to {}", folder_.string());
}

SimWindowDriver::~SimWindowDriver()
{
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
    for (const char* const scheme : {"http", "https"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

void SimWindowDriver::open_link(const QUrl& url)
{
    log_->info("[SIM] Link opened on {}", url.host().toStdString());
}

std::unique_ptr<SimWindowDriver> SimWindowDriver::from_environment(const platform::EnvironmentLookup& environment,
                                                                   std::shared_ptr<spdlog::logger> log)
{
    const auto value = environment ? environment(SIM_WINDOWS_DIR_ENV) : std::nullopt;
    if (!value || value->empty()) {
        return nullptr;
    }
    std::error_code error;
    std::filesystem::create_directories(*value, error);
    return std::make_unique<SimWindowDriver>(std::filesystem::path(*value), std::move(log));
}

bool SimWindowDriver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::ToolTip && type != Qt::Popup) {
            QTimer::singleShot(SIM_GRAB_DELAY_MS, this, [this, window = QPointer<QWidget>(widget)] {
                core::run_guarded("SimWindowDriver.save_picture", [&] { save_picture(window); }, log_);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void SimWindowDriver::save_picture(const QPointer<QWidget>& window)
{
    if (window.isNull() || !window->isVisible()) {
        return;
    }
    const std::string name = sim_picture_name(++pictures_, window->metaObject()->className(), current_step());
    const std::filesystem::path file = folder_ / name;
    if (window->grab().save(QString::fromStdString(file.string()), "PNG")) {
        log_->info("[SIM] Window shown: {} -> {}", window->metaObject()->className(), name);
    } else {
        log_->warn("[SIM] Window shown: {}, picture not saved", window->metaObject()->className());
    }
}

void SimWindowDriver::poll_clicks()
{
    if (pending_click_) {
        if (perform(*pending_click_)) {
            pending_click_.reset();
        } else if (++pending_attempts_ >= SIM_CLICK_ATTEMPTS) {
            log_->warn("[SIM] No visible button \"{}\"", pending_click_->toStdString());
            pending_click_.reset();
        }
        return;
    }
    std::ifstream in(folder_ / SIM_CLICKS_FILE);
    std::string line;
    std::size_t index = 0;
    while (std::getline(in, line)) {
        if (index++ < lines_done_ || line.empty()) {
            continue;
        }
        lines_done_ = index;
        pending_click_ = QString::fromStdString(line);
        pending_attempts_ = 0;
        return;
    }
}

std::string SimWindowDriver::current_step() const
{
    std::ifstream in(folder_ / SIM_STEP_FILE);
    std::string step;
    std::getline(in, step);
    return step;
}

bool SimWindowDriver::perform(const QString& line)
{
    if (!line.startsWith(QLatin1Char('\t'))) {
        if (!click_button(line, {})) {
            return false;
        }
        log_->info("[SIM] Clicked \"{}\"", line.toStdString());
        return true;
    }
    const QStringList words = line.mid(1).split(QLatin1Char('\t'));
    const QString command = words.value(0);
    if (command == QLatin1String(SIM_FAULT_COMMAND)) {
        log_->info("[SIM] Fault raised in the event loop");
        // Outside the driver's own barrier: what the program does with a fault of its own is what is played.
        QTimer::singleShot(0, qApp, [] { throw std::runtime_error(SIM_FAULT_MESSAGE); });
        return true;
    }
    if (command == QLatin1String(SIM_CLICK_COMMAND) && words.size() == 3) {
        if (!click_button(words.at(1), words.at(2))) {
            return false;
        }
        log_->info("[SIM] Clicked \"{}\" near \"{}\"", words.at(1).toStdString(), words.at(2).toStdString());
        return true;
    }
    if (command == QLatin1String(SIM_TYPE_COMMAND) && words.size() == 3) {
        if (!type_into(words.at(1), words.at(2))) {
            return false;
        }
        log_->info("[SIM] Typed into \"{}\"", words.at(1).toStdString());
        return true;
    }
    if (command == QLatin1String(SIM_CHOOSE_COMMAND) && words.size() == 3) {
        if (!choose_in(words.at(1), words.at(2))) {
            return false;
        }
        log_->info("[SIM] Chose \"{}\"", words.at(2).toStdString());
        return true;
    }
    log_->warn("[SIM] Unknown command \"{}\"", command.toStdString());
    return true;
}

bool SimWindowDriver::click_button(const QString& text, const QString& near)
{
    const QList<QWidget*> windows = visible_windows();
    QAbstractButton* best = nullptr;
    int best_distance = std::numeric_limits<int>::max();
    for (QWidget* window : windows) {
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->isEnabled() || !button_reads(*button, text)) {
                continue;
            }
            if (near.isEmpty()) {
                press_later(button);
                return true;
            }
            const int distance = distance_to_label(*button, near);
            if (distance < best_distance) {
                best = button;
                best_distance = distance;
            }
        }
    }
    if (best != nullptr) {
        press_later(best);
        return true;
    }
    if (!near.isEmpty()) {
        return false;
    }
    for (QWidget* window : windows) {
        if (window->isEnabled() && window->toolTip() == text) {
            QTimer::singleShot(0, window, [window] {
                // A press and a release on the spot, as a mouse click that does not move.
                const QPointF centre = QRectF(window->rect()).center();
                const QPointF global = window->mapToGlobal(centre);
                QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(window, &press);
                QApplication::sendEvent(window, &release);
            });
            return true;
        }
    }
    return false;
}

bool SimWindowDriver::type_into(const QString& field, const QString& text)
{
    for (QWidget* window : visible_windows()) {
        for (QLineEdit* input : window->findChildren<QLineEdit*>()) {
            if (input->isVisible() && input->isEnabled() && (input->placeholderText() == field || named(*input, field))) {
                input->setFocus();
                input->setText(text);
                QTimer::singleShot(0, input, [input] {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                    QApplication::sendEvent(input, &press);
                });
                return true;
            }
        }
        for (QPlainTextEdit* input : window->findChildren<QPlainTextEdit*>()) {
            if (input->isVisible() && input->isEnabled() && (input->placeholderText() == field || named(*input, field))) {
                input->setPlainText(text);
                return true;
            }
        }
        for (QTextEdit* input : window->findChildren<QTextEdit*>()) {
            if (input->isVisible() && input->isEnabled() && (input->placeholderText() == field || named(*input, field))) {
                input->setPlainText(text);
                return true;
            }
        }
    }
    return false;
}

bool SimWindowDriver::choose_in(const QString& field, const QString& item)
{
    const auto fits = [&field](const QWidget& widget, const QString& placeholder) {
        return field.isEmpty() || placeholder == field || named(widget, field);
    };
    for (QWidget* window : visible_windows()) {
        for (QComboBox* combo : window->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || !combo->isEnabled() || !fits(*combo, combo->placeholderText())) {
                continue;
            }
            const int index = combo->findText(item);
            if (index >= 0) {
                QTimer::singleShot(0, combo, [combo, index] {
                    combo->setCurrentIndex(index);
                    Q_EMIT combo->activated(index);
                });
                return true;
            }
        }
        for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || !view->isEnabled() || view->model() == nullptr || !fits(*view, {})) {
                continue;
            }
            const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, item, 1,
                                                               Qt::MatchExactly | Qt::MatchRecursive);
            if (found.isEmpty()) {
                continue;
            }
            const QPersistentModelIndex index(found.front());
            QTimer::singleShot(0, view, [view, index] {
                if (!index.isValid()) {
                    return;
                }
                view->scrollTo(index);
                view->setCurrentIndex(index);
                // A click on the item, as the mouse makes it: the views that act on a click act.
                const QPointF centre = QRectF(view->visualRect(index)).center();
                QWidget* viewport = view->viewport();
                const QPointF global = viewport->mapToGlobal(centre);
                QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(viewport, &press);
                QApplication::sendEvent(viewport, &release);
            });
            return true;
        }
    }
    return false;
}

} // namespace velmora::app
