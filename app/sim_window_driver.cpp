#include "app/sim_window_driver.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include "core/exception_barrier.h"

namespace velmora::app {

std::string sim_picture_name(int sequence, std::string_view class_name)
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
    return number + "-" + name + ".png";
}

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
    const std::string name = sim_picture_name(++pictures_, window->metaObject()->className());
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

bool SimWindowDriver::perform(const QString& line)
{
    if (!line.startsWith(QLatin1Char('\t'))) {
        if (!click_button(line)) {
            return false;
        }
        log_->info("[SIM] Clicked \"{}\"", line.toStdString());
        return true;
    }
    const QStringList words = line.mid(1).split(QLatin1Char('\t'));
    if (words.value(0) == QLatin1String(SIM_FAULT_COMMAND)) {
        log_->info("[SIM] Fault raised in the event loop");
        // Outside the driver's own barrier: what the program does with a fault of its own is what is played.
        QTimer::singleShot(0, qApp, [] { throw std::runtime_error(SIM_FAULT_MESSAGE); });
        return true;
    }
    if (words.value(0) == QLatin1String(SIM_TYPE_COMMAND) && words.size() == 3) {
        if (!type_into(words.at(1), words.at(2))) {
            return false;
        }
        log_->info("[SIM] Typed into \"{}\"", words.at(1).toStdString());
        return true;
    }
    log_->warn("[SIM] Unknown command \"{}\"", words.value(0).toStdString());
    return true;
}

bool SimWindowDriver::click_button(const QString& text)
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible()) {
            continue;
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || !button->isEnabled()) {
                continue;
            }
            const QList<QLabel*> labels = button->findChildren<QLabel*>();
            if (button->text() == text
                || std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) { return label->text() == text; })) {
                button->click();
                return true;
            }
        }
    }
    for (QWidget* window : windows) {
        if (window->isVisible() && window->isEnabled() && window->toolTip() == text) {
            // A press and a release on the spot, as a mouse click that does not move.
            const QPointF centre = QRectF(window->rect()).center();
            const QPointF global = window->mapToGlobal(centre);
            QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(window, &press);
            QApplication::sendEvent(window, &release);
            return true;
        }
    }
    return false;
}

bool SimWindowDriver::type_into(const QString& placeholder, const QString& text)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        for (QLineEdit* input : window->findChildren<QLineEdit*>()) {
            if (input->isVisible() && input->isEnabled() && input->placeholderText() == placeholder) {
                input->setText(text);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                QApplication::sendEvent(input, &press);
                return true;
            }
        }
    }
    return false;
}

} // namespace velmora::app
