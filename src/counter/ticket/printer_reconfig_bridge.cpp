#include "counter/ticket/printer_reconfig_bridge.h"

#include <utility>

#include <QThread>

#include "core/exception_barrier.h"
#include "core/gui_handoff.h"
#include "core/log.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

PrinterReconfigBridge::PrinterReconfigBridge(PrinterSettingsDialog dialog, double wait_seconds, QObject* parent)
    : QObject(parent)
    , dialog_(std::move(dialog))
    , wait_seconds_(wait_seconds)
{
    connect(this, &PrinterReconfigBridge::ask, this, &PrinterReconfigBridge::on_ask);
}

bool PrinterReconfigBridge::request()
{
    evt_.clear();
    accepted_ = false;
    if (QThread::currentThread() == thread()) {
        Q_EMIT ask();
    } else {
        core::post_to_gui(this, [this] { Q_EMIT ask(); });
    }
    if (!evt_.wait(wait_seconds_)) {
        return false;
    }
    return accepted_;
}

void PrinterReconfigBridge::on_ask()
{
    bool accepted = false;
    core::run_fail_open(core::logger(APP_LOGGER_NAME), spdlog::level::warn, [&] { accepted = dialog_ && dialog_(); },
                        "[PRINT] printer settings dialog failed: {}");
    accepted_ = accepted;
    evt_.set();
}

std::shared_ptr<PrinterReconfigBridge> make_printer_reconfig_bridge(PrinterSettingsDialog dialog, double wait_seconds)
{
    return std::shared_ptr<PrinterReconfigBridge>(
        new PrinterReconfigBridge(std::move(dialog), wait_seconds), [](PrinterReconfigBridge* bridge) {
            if (QThread::currentThread() == bridge->thread()) {
                delete bridge;
            } else {
                bridge->deleteLater();
            }
        });
}

void ReconfigBridgeSlot::install(std::shared_ptr<PrinterReconfigBridge> bridge)
{
    const std::lock_guard lock(mutex_);
    bridge_ = std::move(bridge);
}

std::shared_ptr<PrinterReconfigBridge> ReconfigBridgeSlot::bridge() const
{
    const std::lock_guard lock(mutex_);
    return bridge_;
}

bool request_printer_reconfiguration(const ReconfigBridgeSlot& slot)
{
    const std::shared_ptr<PrinterReconfigBridge> bridge = slot.bridge();
    return bridge && bridge->request();
}

} // namespace velmora::counter
