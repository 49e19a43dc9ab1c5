#pragma once

// The controller's screen made of widgets: the alert stack, at most one QR notice placed below the cards, the boxes
// that say a scan was not kept and that the capture could not start (one of each at a time, left open while the
// counter goes on, their text plain), and the POSOLOGIE tab's controller once it is built (before that every call
// on the tab does nothing).

#include <functional>
#include <memory>

#include <QMessageBox>
#include <QPointer>

#include "trevalix/controller_screen.h"
#include "trevalix/ui/alert_card.h"
#include "trevalix/ui/posologie_controller.h"
#include "trevalix/ui/qr_notice.h"

namespace velmora::trevalix::ui {

// What the POSOLOGIE tab takes of the host besides the services the prescription-scan controller hands it.
struct PosologieHostWidgets {
    std::function<QWidget*()> neighbor_handle_getter{};
};

class ScreenWidgets final : public TrevalixScreen {
public:
    explicit ScreenWidgets(ScaleFunction scale = {}, PosologieHostWidgets posologie = {});
    ~ScreenWidgets() override;

    void show_alert(const nlohmann::json& alert, std::function<void()> on_closed) override;
    void close_all_alerts() override;
    std::vector<CardBox> alert_cards() const override;
    void set_feedback_handler(FeedbackHandler on_feedback) override;

    void open_qr(const QrNotice& notice, std::function<void(bool clicked)> on_closed) override;
    void close_qr() override;
    bool qr_open() const override;
    void place_qr(std::optional<int> floor) override;

    void show_scan_refused(const std::string& text) override;
    void show_capture_refused(const std::string& text) override;

    void posologie_build(PosologieServices services) override;
    void posologie_start() override;
    void posologie_hide() override;
    void posologie_refresh(bool notify) override;
    void posologie_reset() override;
    bool posologie_panel_visible() const override;
    // The POSOLOGIE edge tab, null before the tab is built.
    QWidget* posologie_handle() const;
    PosologieController* posologie() const { return posologie_.get(); }

    AlertStack& stack() { return stack_; }
    QrNoticeWidget* qr() const { return qr_.data(); }
    // The open box of a scan not kept, or null.
    QMessageBox* scan_refused_box() const { return scan_refused_.data(); }
    // The open box of a capture that could not start, or null.
    QMessageBox* capture_refused_box() const { return capture_refused_.data(); }

private:
    const ScaleFunction scale_;
    const PosologieHostWidgets posologie_host_;
    AlertStack stack_;
    std::unique_ptr<PosologieController> posologie_;
    QPointer<QrNoticeWidget> qr_;
    QPointer<QMessageBox> scan_refused_;
    QPointer<QMessageBox> capture_refused_;
};

} // namespace velmora::trevalix::ui
