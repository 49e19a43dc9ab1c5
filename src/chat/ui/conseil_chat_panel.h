#pragma once

// The advice chat panel that opens beside the CONSEIL tab: a card with a coloured header (drag it to move the
// panel, new conversation, close), a bar of two tabs and one page under it. "Conseillère para" is the advice
// chat: a message list, a one-line question field and a round send button; under each answer a thumbs row and,
// when the server prepared a customer ticket and the workstation can print, a Ticket button. "Consultation OTC"
// hosts the OTC consultation page, fed by the two sources it is given. The bubbles, the icons and the AI
// disclosure label are the assistant chat's own.
//
// The panel never talks to a server and never waits: it emits `sendRequested` and shows its waiting line until
// its owner calls `show_answer` or `show_error`. The window keeps one fixed size for both tabs. GUI thread only.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "otc/ui/consultation_page.h"
#include "chat/ui/conseil_palette.h"
#include "ui/shell/chat_panel_base.h"
// Declares the JSON values as Qt meta-types before the signals below use them.
#include "ui/shell/json_metatypes.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velmora::otc {
class BarreModes;
}

namespace velmora::ui {

struct ConseilChatPanelOptions {
    // Empty: sizes unscaled.
    ChatScale scale{};
    // The consultation's catalogue and sheet sources (called on the page's worker threads).
    otc::ChargerCatalogue charger_catalogue{};
    otc::DemanderFiche demander_fiche{};
    // How the consultation page runs its background work; empty: named detached threads.
    otc::LancerTache lancer{};
    // Empty: Qt's timers.
    std::shared_ptr<ChatTimers> timers{};
};

class ConseilChatPanel : public ChatPanelBase {
    Q_OBJECT

public:
    static constexpr int W = 380;
    static constexpr int H = 470;
    // The waiting line's texts, in turn.
    static const std::array<QString, 4> THINK_STEPS;
    // Dots tick, and the step timers (delay in ms, step index).
    static constexpr int DOTS_INTERVAL_MS = 400;
    static constexpr std::array<std::pair<int, int>, 3> STEP_DELAYS{{{2200, 1}, {7000, 2}, {30000, 3}}};
    static constexpr int SCROLL_DELAY_MS = 30;

    explicit ConseilChatPanel(ConseilChatPanelOptions options = {}, QWidget* parent = nullptr);
    ~ConseilChatPanel() override;

    // Whether the workstation can print a customer ticket now; asked at the moment it matters. Answers false
    // until the owner replaces it.
    std::function<bool()> print_available = [] { return false; };

    // ---- window (conseil_chat_panel.cpp)
    void focus_input();
    void set_ouvrir_trod(otc::OuvrirTrod ouvrir);
    void set_consultation_visible(bool visible);
    void show_next_to(const QWidget& handle);

    // ---- conversation (conseil_conversation.cpp)
    void show_answer(const QString& answer, const nlohmann::ordered_json& exchange_id = nullptr,
                     const nlohmann::ordered_json& ticket = nullptr);
    void show_error(const QString& msg);

    // What tests and the owner read.
    otc::BarreModes* modes() const { return _modes; }
    QStackedWidget* pile() const { return _pile; }
    QVBoxLayout* msg_lay() const { return _msg_lay; }
    QScrollArea* scroll() const { return _scroll; }
    QLineEdit* input() const { return _input; }
    QToolButton* btn_send() const { return _btn_send; }
    QToolButton* btn_new() const { return _btn_new; }
    QToolButton* btn_close() const { return _btn_close; }
    otc::ConsultationOtcPage* consultation() const { return _consultation; }
    QLabel* think_lbl() const { return _thinking.label(); }
    int think_step() const { return _thinking.step(); }

Q_SIGNALS:
    void newConversation();
    void closed();
    void feedbackRequested(const nlohmann::ordered_json& exchange_id, int rating);
    void printTicketRequested(const nlohmann::ordered_json& exchange_id, const nlohmann::ordered_json& ticket);

private:
    int _px(double size) const;
    void _changer_mode(int mode);
    void _vers_conseillere(const QString& question);
    void _on_close();

    void _inserer_actions(const nlohmann::ordered_json& exchange_id, const nlohmann::ordered_json& ticket);
    void _on_new();
    void _add_welcome();
    void _add_bubble(const QString& text, bool is_user);
    void _add_question(const QString& question) override;
    QString _thinking_style() const override;

    const ChatScale _s;
    otc::BarreModes* _modes = nullptr;
    QStackedWidget* _pile = nullptr;
    QWidget* _msg_container = nullptr;
    QToolButton* _btn_new = nullptr;
    QToolButton* _btn_close = nullptr;
    otc::ConsultationOtcPage* _consultation = nullptr;
};

// A user bubble's width: the text's advance in "Segoe UI" at s(14) pixels, plus 2 x s(13) + s(6), at most
// s(315).
int largeur_bulle_utilisateur(int advance, const ChatScale& scale);
// The panel's top-left corner beside the tab: level with the tab's middle, left of it by s(6), held inside the
// available area `area` with margins of s(8) (the top margin wins on too short an area).
QPoint position_panneau(const QRect& area, QSize panel, const QRect& handle, const ChatScale& scale);

} // namespace velmora::ui
