#pragma once

// The prescription-scan controller, built once by the host on the GUI thread. `apply_flags` starts and stops the
// feature's parts with the server's six flags; the host reaches the sale through the contact points of the
// thread side (`core()`), which any thread may call; results, alerts, the server's kill switch and the changes of
// the sale come back to the GUI thread as queued messages, where the alert cards, the QR notice and the
// POSOLOGIE tab are shown through the widget half (`TrevalixScreen`). A one-second timer applies the purge that
// follows the patient's departure. `stop` (also run by the destructor) ends everything with the spool purged.

#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "trevalix/controller_core.h"
#include "trevalix/controller_screen.h"

namespace velmora::trevalix {

inline constexpr const char* TREVALIX_VERSION = "0.1.0";

class TrevalixController final : public QObject, private TrevalixGuiSink {
    Q_OBJECT

public:
    // `screen` is the widget half; required.
    TrevalixController(TrevalixOptions options, std::shared_ptr<TrevalixScreen> screen, QObject* parent = nullptr);
    ~TrevalixController() override;

    // The thread side, for the host's contact points and for threads: held by shared ownership.
    std::shared_ptr<TrevalixCore> core() const { return core_; }
    TrevalixFlags flags() const { return core_->flags(); }

    // The served flags (flag name -> value); nothing happens when the effective map is unchanged.
    void apply_flags(const nlohmann::json& served);
    // Ends the feature: the purge timer, the capture (spool purged), the QR notice. Any number of times.
    void stop();

    // Places the QR notice under the cards and the host's top-right notices.
    void restack_qr();
    void close_qr();

    // The one-second check of the deferred purge (the timer's handler).
    void verifier_reset_differe();

    // ---- the GUI thread's handling of what the thread side posts ----
    void result_received(const nlohmann::json& result) override;
    void alert_received(const nlohmann::json& alert) override;
    void server_disabled() override;
    void state_changed(bool reset) override;
    void qr_reset() override;
    void scan_refused(const std::string& text) override;
    void capture_refused(const std::string& text) override;

    bool server_killed() const { return server_killed_; }

private:
    void show_qr(const nlohmann::json& result);
    void report_shadow_alert(const nlohmann::json& alert);
    void on_alert_feedback(const std::string& verdict, const nlohmann::json& alert);
    void stop_capture();

    const std::shared_ptr<TrevalixCore> core_;
    const std::shared_ptr<TrevalixScreen> screen_;
    QTimer differe_timer_;
    bool server_killed_ = false;
    bool stopped_ = false;
    std::optional<double> ferme_at_;
};

} // namespace velmora::trevalix
