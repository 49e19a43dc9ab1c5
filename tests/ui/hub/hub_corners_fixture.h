#pragma once

// A GUI hub wired to recording stand-ins for the services its corner cards use: the run's visit marks on a
// manual clock, a print that runs inline on the "thread" starter, the statistics, the refusal records, the
// substitution store, clipboard and journal, and a prescription-scan controller that notes each re-placing of
// its QR notice with the floor it would read.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "counter/process/app_log.h"
#include "counter/model/visit_marks.h"
#include "counter/substitution/substitution_clipboard.h"
#include "support/log_capture.h"
#include "ui/hub/ui_controller.h"

namespace velmora::ui::testing {

struct PrintedTicket {
    counter::CounterTicketContent content;
    std::optional<std::string> print_state;
};

struct RefusalRecord {
    std::optional<std::string> patient_ref;
    std::string key;
    nlohmann::json block_days;
    bool refused = false;
    std::string source;
};

struct StatRecord {
    nlohmann::json items;
    std::string print_state;
};

struct JournalRecord {
    nlohmann::json trigger;
    std::string render;
};

class RecordingQrNotice final : public PrescriptionScanController {
public:
    explicit RecordingQrNotice(const UiController*& hub) : hub_(hub) {}
    void apply_flags(const nlohmann::json&) override {}
    void restack_qr() override
    {
        floors.push_back(hub_->top_right_floor());
        if (fail) {
            throw std::runtime_error("notice QR détruite");
        }
    }
    // The floor read at each re-placing, in order.
    std::vector<std::optional<int>> floors;
    bool fail = false;

private:
    const UiController*& hub_;
};

class HubCornersTest : public ::testing::Test {
protected:
    HubCornersTest()
    {
        hub_ptr = hub.get();
    }

    ~HubCornersTest() override
    {
        hub.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    HubServices services()
    {
        HubServices s;
        s.visit_marks = &marks;
        s.has_win32ui = true;
        s.ticket_printing_enabled = [this] { return printing_enabled; };
        s.print_ticket_safe = [this](const counter::CounterTicketContent& content,
                                     const std::optional<std::string>& state) {
            printed.push_back({content, state});
            return true;
        };
        s.count_ticket_printed = [this] { ++tickets_printed; };
        s.increment_stat = [this](const nlohmann::json& items, std::string_view state) {
            stats.push_back({items, std::string(state)});
        };
        s.record_refusal = [this](const std::optional<std::string>& ref, const std::string& key,
                                  const nlohmann::json& days, bool refused, const std::string& source) {
            refusals.push_back({ref, key, days, refused, source});
        };
        s.bilan_followup_block_days = [] { return 365LL; };
        s.substitution_display_ms = [](const nlohmann::json&) { return 15000; };
        s.substitution_clipboard_enabled = [this](const nlohmann::json&) { return clipboard_on; };
        s.substitution_copy_target = &counter::_substitution_copy_target;
        s.copy_barcode_to_clipboard = [this](const nlohmann::json& code) {
            copied.push_back(code);
            return code.is_string() ? code.get<std::string>() : std::string();
        };
        s.journal_record = [this](const nlohmann::json& trigger, std::string_view render) {
            journal.push_back({trigger, std::string(render)});
        };
        s.logos.kill_switch = [] { return QStringLiteral("1"); };
        // Cascade popups appear only when a test asks for it.
        s.cascade_schedule = [](int, QObject*, std::function<void()>) {};
        s.run_detached = [this](std::string name, std::function<void()> body) {
            threads_started.push_back(std::move(name));
            body();
        };
        return s;
    }

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    int s(double px) const { return display.s(px); }

    // The bottom-right anchor y of a card of that height.
    int anchor_y(int height) const { return available().bottom() - height - s(84); }

    static QPushButton* button_named(QWidget& w, const QString& text)
    {
        for (auto* b : w.findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }

    static std::vector<QPushButton*> refusal_toggles(QWidget& w)
    {
        std::vector<QPushButton*> out;
        for (auto* b : w.findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Refus") || b->text() == QStringLiteral("Refusé ✓")) {
                out.push_back(b);
            }
        }
        return out;
    }

    core::ManualClock clock;
    counter::VisitMarks marks{clock};
    counter::DisplayScale display;
    bool printing_enabled = true;
    bool clipboard_on = false;
    std::vector<PrintedTicket> printed;
    int tickets_printed = 0;
    std::vector<StatRecord> stats;
    std::vector<RefusalRecord> refusals;
    std::vector<nlohmann::json> copied;
    std::vector<JournalRecord> journal;
    std::vector<std::string> threads_started;
    const UiController* hub_ptr = nullptr;
    // Owned as the program owns the controller: the hub only observes it.
    std::shared_ptr<RecordingQrNotice> qr_owner = std::make_shared<RecordingQrNotice>(hub_ptr);
    RecordingQrNotice& qr = *qr_owner;
    velmora::testing::LogCapture log{counter::APP_LOGGER_NAME};
    std::unique_ptr<UiController> hub = std::make_unique<UiController>(
        UiControllerOptions{.display = &display, .services = services()});
};

} // namespace velmora::ui::testing
