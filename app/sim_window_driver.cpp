#include "app/sim_window_driver.h"

#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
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
    log_->info("[SIM] Pictures of shown windows go to {}", folder_.string());
}

SimWindowDriver::~SimWindowDriver()
{
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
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
        if (click_button(*pending_click_)) {
            log_->info("[SIM] Clicked \"{}\"", pending_click_->toStdString());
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

bool SimWindowDriver::click_button(const QString& text)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->isEnabled() && button->text() == text) {
                button->click();
                return true;
            }
        }
    }
    return false;
}

} // namespace velmora::app
