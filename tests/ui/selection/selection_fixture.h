#pragma once

// A ticket window wired to recording services: daemon work runs inline and every call to the rest of the
// program is kept, so the tests read what each ending printed, reported, counted and remembered.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QMetaObject>
#include <QTimer>

#include "core/clock.h"
#include "counter/model/visit_marks.h"
#include "ui/selection/advice_item_card.h"
#include "ui/selection/selection_dialog.h"

namespace velmora::ui::testing {

struct PrintCall {
    counter::CounterTicketContent content;
    std::string state;
};

struct CommentsCall {
    nlohmann::json ordonnance_id;
    std::vector<nlohmann::json> comments;
    bool printed = false;
};

struct SelectionRecorder {
    counter::PrinterValues printer{};
    std::vector<std::string> daemons;
    std::vector<PrintCall> prints;
    std::vector<counter::TicketFeedback> feedbacks;
    std::vector<CommentsCall> comments;
    TicketRunCounts counts{};
    int printer_dialogs = 0;
    std::optional<settings::WindowPosition> remembered{};
    std::vector<std::pair<int, int>> saved;
    ScreenAreas screens{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), true}};
    std::vector<SelectionDialog*> rating_installs;
    std::function<void(QWidget*)> on_printer_dialog{};
    core::ManualClock clock{};
    counter::VisitMarks marks{clock, counter::PassageSalt{}};

    SelectionServices services()
    {
        return SelectionServices{
            .printer_values = [this] { return printer; },
            .print_ticket = [this](const counter::CounterTicketContent& c, const std::string& s) {
                prints.push_back({c, s});
            },
            .send_feedback = [this](const counter::TicketFeedback& f) { feedbacks.push_back(f); },
            .send_comments = [this](const nlohmann::json& id, const std::vector<nlohmann::json>& c,
                                    bool printed) { comments.push_back({id, c, printed}); },
            .count_ticket_printed = [this] { ++counts.printed; return counts; },
            .count_ticket_ignored = [this] { ++counts.ignored; return counts; },
            .visit_marks = &marks,
            .est_moovcare = [](const nlohmann::json& e) {
                return e.value("category", std::string()) == "MOOVCARE_QR"
                    || e.value("category", std::string()).rfind("ACCOMP_ANTICANCER", 0) == 0;
            },
            .open_printer_settings = [this](QWidget* parent) {
                ++printer_dialogs;
                if (on_printer_dialog) {
                    on_printer_dialog(parent);
                }
            },
            .install_rating_rows = [this](SelectionDialog& d) { rating_installs.push_back(&d); },
            .position = PositionMemory{
                .load = [this] { return remembered; },
                .save = [this](int x, int y) { saved.emplace_back(x, y); },
            },
            .screens = [this] { return screens; },
            .start_daemon = [this](std::string name, std::function<void()> body) {
                daemons.push_back(std::move(name));
                body();
            },
        };
    }
};

inline nlohmann::json conseil(const std::string& texte, const std::string& medicament = "")
{
    nlohmann::json c = {{"texte", texte}};
    if (!medicament.empty()) {
        c["medicament"] = medicament;
    }
    return c;
}

inline nlohmann::json produit(const std::string& nom, const std::string& cip)
{
    return {{"produit_nom", nom}, {"produit_cip", cip}, {"contexte", "Rhume"}, {"phrase", "Pour la nuit"}};
}

inline nlohmann::json elig(const std::string& category, const std::string& label)
{
    return {{"category", category}, {"label", label}, {"member_id", "TI:1"}};
}

// Fires a timer's timeout as if its interval had run out.
inline void fire(QTimer* timer)
{
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// The card's text label (the first label that is not the comment mention).
inline QString card_title(const FeedbackItemCard* card)
{
    for (const QLabel* label : card->findChildren<QLabel*>()) {
        if (label != card->comment_mention()) {
            return label->text();
        }
    }
    return {};
}

inline void tick(FeedbackItemCard* card, bool on)
{
    card->cb()->setChecked(on);
}

} // namespace velmora::ui::testing
