#pragma once

// The assistant's chat window: a frameless, always-on-top tool window of fixed size showing one white card in
// three bands: a teal header (avatar, name and role, the workstation tools), the scrolling conversation, and an
// input bar (one-line question field, round send button, the AI notice). It never talks to the network: the
// controller calls its public operations and listens to its signals. Unlike the edge tab it may take the
// keyboard focus, since it only opens on the pharmacist's request. Sizes are fixed once, from the font scale in
// force when it is built. GUI thread only.
//
// The conversation (ovela_chat_display.cpp): every row goes just before the message column's final stretch, so
// messages stack from the top; while an answer is awaited the question field and the send button are disabled
// and a grey line tells what the assistant is doing ("Ovela réfléchit", then "Ovela consulte les sources" and
// "Ovela rédige la réponse", with 0 to 3 dots every 400 ms).

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <spdlog/logger.h>

#include "chat/ui/conseil_palette.h"
#include "ui/shell/chat_panel_base.h"
// Declares the JSON values as Qt meta-types, which the signals below carry.
#include "ui/shell/json_metatypes.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmora::platform {
class UrlOpener;
}

namespace velmora::ui {

inline constexpr const char* OVELA_WELCOME_TEXT
    = "Bonjour \U0001F44B Je suis **Ovela**. Posez-moi une question sur une posologie, une interaction, un effet "
      "ind\u00e9sirable, une indication ou une substitution.";
inline constexpr const char* OVELA_EMPTY_ANSWER = "(r\u00e9ponse vide)";
inline constexpr const char* OVELA_ERROR_PREFIX = "\u26a0 ";
inline constexpr const char* OVELA_SETTINGS_TOOLTIP = "R\u00e9glages du poste";
inline constexpr const char* OVELA_SETTINGS_TOOLTIP_NO_NUMBER
    = "R\u00e9glages du poste \u2014 num\u00e9ro de comptoir non d\u00e9fini";
inline constexpr const char* OVELA_INPUT_PLACEHOLDER = "Posez votre question\u2026";
inline constexpr int OVELA_QUESTION_MAX_LENGTH = 2000;

// Delays of the conversation, in milliseconds.
inline constexpr int OVELA_DOTS_PERIOD_MS = 400;
inline constexpr int OVELA_SCROLL_DELAY_MS = 30;
// (delay, step index) of the thinking line's steps.
inline constexpr std::array<std::pair<int, int>, 2> OVELA_THINK_SCHEDULE{{{2200, 1}, {7000, 2}}};

// The corner keys of the re-show menu, in the menu's order, with their entries.
inline constexpr std::array<std::pair<const char*, const char*>, 3> OVELA_RESHOW_ENTRIES{{
    {"Derni\u00e8re notif. en haut \u00e0 gauche", "top_left"},
    {"Derni\u00e8re notif. en haut \u00e0 droite", "top_right"},
    {"Derni\u00e8re notif. en bas \u00e0 droite", "bottom_right"},
}};

// What the panel uses of the program.
struct OvelaPanelServices {
    // Design pixels to screen pixels. Empty: sizes as written.
    ChatScale scale{};
    // The thinking line's and the scroll's timers. Empty: Qt's.
    std::shared_ptr<ChatTimers> timers{};
    // The folder of the shipped files, where the logo image is looked for.
    std::filesystem::path bundle_dir{};
    // The product's web site (the main server's base URL followed by "/chat/").
    std::string site_url{};
    // Opens the web site and the answers' source links. Empty: neither opens.
    std::shared_ptr<platform::UrlOpener> url_opener{};
    // The primary screen less its task bars. Empty: the primary screen's available geometry.
    std::function<QRect()> available_area{};
    // Empty: the application log.
    std::shared_ptr<spdlog::logger> log{};
};

// The panel's top-left corner beside a tab of geometry `handle` on the right screen edge: left of the tab by
// s(6), centred on it vertically, kept s(8) inside the area (the top bound wins on a short screen).
QPoint ovela_panel_position(const QRect& area, const QSize& panel, const QRect& handle, const ChatScale& scale);

// The width of a question's bubble: its text's one-line advance in "Segoe UI" at s(14) pixels plus
// 2 × s(13) + s(6), at most s(315).
int question_bubble_width(const QString& text, const ChatScale& scale);

class OvelaChatPanel : public ChatPanelBase {
    Q_OBJECT

public:
    static constexpr int W = 380;
    static constexpr int H = 470;
    static const std::array<QString, 3> THINK_STEPS;

    explicit OvelaChatPanel(OvelaPanelServices services = {}, QWidget* parent = nullptr);
    ~OvelaChatPanel() override;

    // ---- called by the controller ----
    void focus_input();
    void set_qr_button_visible(bool visible);
    // The gear with an amber dot and "numéro de comptoir non défini" while the number is missing (none or 0).
    void set_settings_dot(const std::optional<long long>& num_comptoir);
    // One assistant-side bubble; the waiting state is untouched.
    void show_notice(const QString& text);
    // Places the panel beside the tab and shows it.
    void show_next_to(const QWidget* handle);
    // Ends the wait and shows the answer, with its thumbs row when the exchange id is not null.
    void show_answer(const QString& answer, const nlohmann::ordered_json& sources = nullptr,
                     const nlohmann::ordered_json& exchange_id = nullptr);
    // Ends the wait and shows "⚠ " and the message.
    void show_error(const QString& msg);

    // ---- what tests look at ----
    QVBoxLayout* message_layout() const { return _msg_lay; }
    QScrollArea* scroll_area() const { return _scroll; }
    QLineEdit* input() const { return _input; }
    QToolButton* send_button() const { return _btn_send; }
    QToolButton* qr_button() const { return _btn_qr; }
    QToolButton* settings_button() const { return _btn_settings; }
    QToolButton* site_button() const { return _btn_site; }
    // The thinking line's label, null while none is shown.
    QLabel* thinking_label() const { return _thinking.label(); }

Q_SIGNALS:
    void newConversation();
    void closed();
    void feedbackRequested(const nlohmann::ordered_json& exchange_id, int rating);
    void reshowRequested(const QString& corner);
    void printQrRequested();
    void settingsRequested();

public Q_SLOTS:
    void _on_new();
    void _on_close();
    void _on_open_site();

private:
    void _build_header(QVBoxLayout* root);
    void _build_messages(QVBoxLayout* root);
    void _build_input_bar(QVBoxLayout* root);
    QToolButton* _header_button(const QIcon& icon, int icon_size, const char* tooltip);

    void _add_welcome();
    QWidget* _add_bubble(const QString& text, bool is_user, const nlohmann::ordered_json& sources = nullptr);
    void _add_question(const QString& question) override;
    QString _thinking_style() const override;
    int _px(double size) const;
    QString _px_text(double size) const;

    const OvelaPanelServices _services;
    QToolButton* _btn_qr = nullptr;
    QToolButton* _btn_settings = nullptr;
    QToolButton* _btn_site = nullptr;
    QWidget* _msg_container = nullptr;
};

} // namespace velmora::ui
