#include "ui/ui_controller.h"

#include <cmath>
#include <exception>

#include <QApplication>

#include "core/exception_barrier.h"
#include "core/log.h"
#include "core/values.h"
#include "main/app_log.h"
#include "ui/app_stylesheet.h"

namespace velmora::ui {
namespace {

constexpr double FONT_SCALE_CHANGE_THRESHOLD = 0.001;

std::shared_ptr<spdlog::logger> hub_log()
{
    return core::logger(counter::APP_LOGGER_NAME);
}

const char* shown_or_hidden(bool visible)
{
    return visible ? "affichée" : "masquée";
}

void register_payload_types()
{
    qRegisterMetaType<nlohmann::json>("nlohmann::json");
    qRegisterMetaType<nlohmann::ordered_json>("nlohmann::ordered_json");
}

} // namespace

double bounded_font_scale(double fs)
{
    return core::clamp_value(fs, counter::FONT_SCALE_MIN, counter::FONT_SCALE_MAX);
}

bool font_scale_changes(double current, double bounded)
{
    return !(std::abs(bounded - current) < FONT_SCALE_CHANGE_THRESHOLD);
}

UiController::UiController(UiControllerOptions options)
    : QObject(nullptr)
    , _app(options.app)
    , _display(options.display)
    , _stylesheet(options.stylesheet ? std::move(options.stylesheet) : StyleSheetBuilder(&qt_stylesheet))
    , _session(std::move(options.session))
{
    register_payload_types();
    // Automatic connections: a slot runs on the GUI thread, queued when a worker emits.
    connect(this, &UiController::applyFontScale, this, &UiController::_apply_font_scale);
    connect(this, &UiController::ovelaVisibilityChanged, this, &UiController::_on_ovela_visibility);
    connect(this, &UiController::entretienVisibilityChanged, this, &UiController::_on_entretien_visibility);
    connect(this, &UiController::conseilVisibilityChanged, this, &UiController::_on_conseil_visibility);
    connect(this, &UiController::trevalixFlagsChanged, this, &UiController::_on_trevalix_flags);
}

UiController::~UiController() = default;

void UiController::set_session(std::shared_ptr<counter::ScanSession> session)
{
    _session = std::move(session);
}

void UiController::set_ovela(EdgeHandleController* ovela)
{
    _ovela = ovela;
}

void UiController::set_entretien(InterviewTabController* entretien)
{
    _entretien = entretien;
}

void UiController::set_conseil(EdgeHandleController* conseil)
{
    _conseil = conseil;
}

void UiController::set_trevalix(PrescriptionScanController* trevalix)
{
    _trevalix = trevalix;
}

std::shared_ptr<counter::ScanSession> UiController::session() const
{
    return _session;
}

void UiController::show_flow(const nlohmann::ordered_json& payload)
{
    Q_EMIT showFlow(payload);
}

void UiController::show_eligibilities_only(const std::string& ordonnance_id, const nlohmann::json& eligibilities,
                                           bool force_print, int force_print_delay_seconds)
{
    Q_EMIT showEligibilitiesOnly(QString::fromStdString(ordonnance_id), eligibilities, force_print,
                               force_print_delay_seconds);
}

void UiController::show_eligibility_notif(const nlohmann::json& items, const nlohmann::json& patient_ref)
{
    Q_EMIT showEligibilityNotif(items, patient_ref);
}

void UiController::show_substitution_notif(const nlohmann::json& trigger)
{
    Q_EMIT showSubstitutionNotif(trigger);
}

void UiController::apply_font_scale(double scale)
{
    Q_EMIT applyFontScale(scale);
}

void UiController::_on_ovela_visibility(bool visible)
{
    if (_ovela == nullptr) {
        return;
    }
    core::run_guarded("UiController._on_ovela_visibility", [&] {
        if (visible) {
            _ovela->start();
            hub_log()->info("[OVELA] Poignée affichée (réglage serveur)");
        } else {
            _ovela->hide();
            hub_log()->info("[OVELA] Poignée masquée (réglage serveur)");
        }
    }, hub_log());
}

void UiController::_on_conseil_visibility(bool visible)
{
    if (_conseil == nullptr) {
        return;
    }
    core::run_guarded("UiController._on_conseil_visibility", [&] {
        if (visible) {
            _conseil->start();
            hub_log()->info("[CONSEIL] Poignée affichée (réglage serveur)");
        } else {
            _conseil->hide();
            hub_log()->info("[CONSEIL] Poignée masquée (réglage serveur)");
        }
    }, hub_log());
}

void UiController::_on_entretien_visibility(bool visible)
{
    if (_entretien == nullptr) {
        return;
    }
    core::run_guarded("UiController._on_entretien_visibility", [&] {
        _entretien->set_enabled(visible);
        hub_log()->info("[ENTRETIEN] Poignée {} (réglage serveur)", shown_or_hidden(visible));
    }, hub_log());
}

void UiController::_on_trevalix_flags(const nlohmann::json& flags)
{
    if (_trevalix == nullptr) {
        return;
    }
    try {
        _trevalix->apply_flags(flags);
    } catch (const std::exception& error) {
        hub_log()->warn("[TREVALIX] drapeaux non appliqués : {}", error.what());
    } catch (...) {
        hub_log()->warn("[TREVALIX] drapeaux non appliqués : {}", "unknown error");
    }
}

void UiController::_apply_font_scale(double fs)
{
    if (_display == nullptr || !std::isfinite(fs)) {
        return;
    }
    const double bounded = bounded_font_scale(fs);
    if (!font_scale_changes(_display->font_scale(), bounded)) {
        return;
    }
    _display->set_font_scale(bounded);
    if (_app != nullptr) {
        core::run_guarded("UiController._apply_font_scale",
                          [&] { _app->setStyleSheet(_stylesheet(bounded)); }, hub_log());
    }
}

} // namespace velmora::ui
