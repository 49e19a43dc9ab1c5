#pragma once

// What the prescription-scan controller shows on the counter's screen, implemented by its widget half: the basket
// alert cards at the top right, the violet QR notice placed below them, the boxes of a scan not kept and of a
// capture that could not start, and the POSOLOGIE tab (its own controller is built once, from the services the
// controller hands it). Called on the GUI thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "trevalix/posologie_services.h"
#include "trevalix/qr_notification.h"

namespace velmora::trevalix {

// One card's place on the screen.
struct CardBox {
    bool visible = false;
    int y = 0;
    int height = 0;
};

using FeedbackHandler = std::function<void(const std::string& verdict, const nlohmann::json& alert)>;

class TrevalixScreen {
public:
    virtual ~TrevalixScreen() = default;

    // ---- alert cards ----
    // The card's answers go to `on_feedback`; `on_closed` runs when the card is dismissed.
    virtual void show_alert(const nlohmann::json& alert, std::function<void()> on_closed) = 0;
    virtual void close_all_alerts() = 0;
    // The cards held, oldest first.
    virtual std::vector<CardBox> alert_cards() const = 0;
    virtual void set_feedback_handler(FeedbackHandler on_feedback) = 0;

    // ---- QR notice (at most one open) ----
    // Opens the notice, closing any other first; `on_closed(clicked)` runs once when it closes, `clicked` when
    // the pharmacist closed it.
    virtual void open_qr(const QrNotice& notice, std::function<void(bool clicked)> on_closed) = 0;
    virtual void close_qr() = 0;
    virtual bool qr_open() const = 0;
    // Moves the open notice just below `floor`, or to its own top-right place.
    virtual void place_qr(std::optional<int> floor) = 0;

    // ---- a scan the counter could not keep ----
    // Tells the pharmacist, in `text`, that a scanned prescription was not kept and why; without waiting for
    // an answer.
    virtual void show_scan_refused(const std::string& text) = 0;

    // ---- a capture that could not start ----
    // Tells the pharmacist, in `text`, that the scans of this workstation are not captured, why, and what to do;
    // without waiting for an answer.
    virtual void show_capture_refused(const std::string& text) = 0;

    // ---- POSOLOGIE tab ----
    // Builds the tab's controller over these services, its edge tab hidden; called once.
    virtual void posologie_build(PosologieServices services) = 0;
    virtual void posologie_start() = 0;
    virtual void posologie_hide() = 0;
    virtual void posologie_refresh(bool notify) = 0;
    virtual void posologie_reset() = 0;
    virtual bool posologie_panel_visible() const = 0;
};

} // namespace velmora::trevalix
