#pragma once

// One turn of a chat conversation: the pharmacist's question as a teal bubble of plain white text, everything
// the assistant side shows as a white bubble of rendered markup. Under an answer that cites sources, a text
// button unfolds the numbered list of those sources; their links open in the default browser, http and https
// ones only. The bubble sets no width of its own: its row fixes it. GUI thread only.

#include <memory>

#include <QFrame>
#include <QString>

#include <nlohmann/json.hpp>

#include "chat/ui/conseil_palette.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace velmora::platform {
class UrlOpener;
}

namespace velmora::ui {

inline constexpr const char* SOURCES_SHOW_TEXT = "\u25b8 Afficher les sources";
inline constexpr const char* SOURCES_HIDE_TEXT = "\u25be Masquer les sources";

// What a bubble is built with besides its message.
struct BubbleLook {
    ChatScale scale{};
    // The opener of source links; none: links are not opened.
    std::shared_ptr<platform::UrlOpener> url_opener{};
};

class OvelaMessageBubble : public QFrame {
    Q_OBJECT

public:
    OvelaMessageBubble(const QString& text, bool is_user, const nlohmann::ordered_json& sources = nullptr,
                       BubbleLook look = {}, QWidget* parent = nullptr);

    QLabel* message_label() const { return _label; }
    // Null when the bubble has no sources block.
    QToolButton* sources_button() const { return _sources_button; }
    QLabel* sources_box() const { return _sources_box; }

private:
    void _add_sources(QVBoxLayout* lay, const nlohmann::ordered_json& sources);
    int _px(double size) const;

    const BubbleLook _look;
    QLabel* _label = nullptr;
    QToolButton* _sources_button = nullptr;
    QLabel* _sources_box = nullptr;
};

// Opens a source link through `opener` when it is an http or https address; any other link, or a failure of the
// browser, is logged "[OVELA] lien de source non ouvert : <reason>" and nothing else happens.
void open_source_link(platform::UrlOpener* opener, const QString& url);

} // namespace velmora::ui
