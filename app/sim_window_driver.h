#pragma once
// The simulated counter's view into the running program, off unless VELMORA_SIM_WINDOWS_DIR names a folder:
// every top-level window shown is saved there as a picture ("NNN-<class>.png", taken from the widget itself a
// moment after it shows), and each line appended to "clicks.txt" in that folder presses the visible button of
// that text, as the pharmacist would. Both are logged with the tag "[SIM]"; neither holds any patient text.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <spdlog/logger.h>

#include "platform/folders.h"

class QWidget;

namespace velmora::app {

inline constexpr const char* SIM_WINDOWS_DIR_ENV = "VELMORA_SIM_WINDOWS_DIR";
inline constexpr const char* SIM_CLICKS_FILE = "clicks.txt";
// Delay between a window's show event and its picture, so that its layout and style have settled.
inline constexpr int SIM_GRAB_DELAY_MS = 400;
// Poll of the clicks file, and how many polls a requested button may take to appear.
inline constexpr int SIM_CLICK_POLL_MS = 250;
inline constexpr int SIM_CLICK_ATTEMPTS = 40;

// The picture's file name: a three-digit sequence number and the widget's class without namespace.
std::string sim_picture_name(int sequence, std::string_view class_name);

class SimWindowDriver final : public QObject {
public:
    SimWindowDriver(std::filesystem::path folder, std::shared_ptr<spdlog::logger> log);
    ~SimWindowDriver() override;
    SimWindowDriver(const SimWindowDriver&) = delete;
    SimWindowDriver& operator=(const SimWindowDriver&) = delete;

    // Built only when the variable names a folder (created when missing); nothing otherwise.
    static std::unique_ptr<SimWindowDriver> from_environment(const platform::EnvironmentLookup& environment,
                                                             std::shared_ptr<spdlog::logger> log);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save_picture(const QPointer<QWidget>& window);
    void poll_clicks();
    bool click_button(const QString& text);

    const std::filesystem::path folder_;
    const std::shared_ptr<spdlog::logger> log_;
    int pictures_ = 0;
    std::size_t lines_done_ = 0;
    std::optional<QString> pending_click_{};
    int pending_attempts_ = 0;
    QTimer click_timer_{};
};

} // namespace velmora::app
