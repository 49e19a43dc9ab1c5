#include "counter/substitution/substitution_clipboard.h"

#include <stdexcept>
#include <vector>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include "core/exception_barrier.h"
#include "core/text_cap.h"
#include "core/values.h"
#include "counter/process/app_log.h"

namespace velmora::counter {

ClipboardWriter qt_clipboard_writer()
{
    return [](const QString& text) {
        auto* const application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (application == nullptr) {
            throw std::runtime_error("no GUI application");
        }
        if (QThread::currentThread() != application->thread()) {
            throw std::runtime_error("not on the GUI thread");
        }
        QClipboard* const clipboard = QGuiApplication::clipboard();
        if (clipboard == nullptr) {
            throw std::runtime_error("no clipboard");
        }
        clipboard->setText(text);
    };
}

std::string _normalize_barcode(const nlohmann::json& code)
{
    const QString text = QString::fromStdString(core::py_text_if_truthy(code));
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits.append(c);
        }
    }
    // Counted in characters: every decimal digit, of any script, is one QChar.
    return digits.size() == 13 ? digits.toStdString() : std::string();
}

nlohmann::json _substitution_copy_target(const nlohmann::json& trigger)
{
    std::vector<const nlohmann::json*> candidates;
    const nlohmann::json& listed = core::member_or_null(trigger, "candidates");
    if (listed.is_array()) {
        for (const auto& candidate : listed) {
            if (candidate.is_object()) {
                candidates.push_back(&candidate);
            }
        }
    }
    if (candidates.empty()) {
        return nlohmann::json::object();
    }
    bool contract = false;
    for (const nlohmann::json* candidate : candidates) {
        contract = contract || core::truthy(core::member_or_null(*candidate, "action"));
    }
    if (contract) {
        for (const nlohmann::json* candidate : candidates) {
            if (core::member_or_null(*candidate, "action") == "propose") {
                return *candidate;
            }
        }
        return nlohmann::json::object();
    }
    for (const nlohmann::json* candidate : candidates) {
        if (core::truthy(core::member_or_null(*candidate, "preferred"))) {
            return *candidate;
        }
    }
    return *candidates.front();
}

std::string _copy_barcode_to_clipboard(const nlohmann::json& code, const ClipboardWriter& writer)
{
    const std::string barcode = _normalize_barcode(code);
    if (barcode.empty()) {
        return {};
    }
    const std::optional<std::string> failure = core::failure_text_of([&] {
        if (!writer) {
            throw std::runtime_error("no clipboard");
        }
        writer(QString::fromStdString(barcode));
    });
    if (failure) {
        app_log()->warn("[SUBSTITUTION] Copie presse-papiers impossible: {}", core::capped_for_log(*failure));
        return {};
    }
    return barcode;
}

std::string _copy_barcode_to_clipboard(const nlohmann::json& code)
{
    return _copy_barcode_to_clipboard(code, qt_clipboard_writer());
}

} // namespace velmora::counter
