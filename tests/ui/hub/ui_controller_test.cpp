#include "ui/hub/ui_controller.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "counter/process/app_log.h"

namespace velmora::ui {
namespace ui_controller_test {

using spdlog::level::info;
using spdlog::level::warn;

struct RecordingHandle final : EdgeHandleController {
    std::vector<std::string> calls;
    void start() override { calls.emplace_back("start"); }
    void hide() override { calls.emplace_back("hide"); }
};

struct RecordingInterviewTab final : InterviewTabController {
    std::vector<bool> calls;
    void set_enabled(bool enabled) override { calls.push_back(enabled); }
};

struct RecordingScan final : PrescriptionScanController {
    std::vector<nlohmann::json> applied;
    bool fail = false;
    void apply_flags(const nlohmann::json& flags) override
    {
        if (fail) {
            throw std::runtime_error("capture indisponible");
        }
        applied.push_back(flags);
    }
    void restack_qr() override {}
};

class UiControllerTest : public ::testing::Test {
protected:
    counter::DisplayScale display;
    std::vector<double> sheets_built;
    UiController hub{{.app = qApp,
                      .display = &display,
                      .stylesheet = [this](double scale) {
                          sheets_built.push_back(scale);
                          return QString("QWidget { font-size: %1px; }").arg(scale);
                      }}};
    velmora::testing::LogCapture log{counter::APP_LOGGER_NAME};
};

TEST_F(UiControllerTest, FontScaleIsBoundedAndAppliedOnlyOnARealChange)
{
    struct Case {
        double served;
        double expected_scale;
        bool restyled;
    };
    // Starting from 0.9, each served value in turn.
    const std::vector<Case> cases = {
        {0.9004, 0.9, false},
        {2.0, 1.2, true},
        {1.5, 1.2, false},
        {0.1, 0.7, true},
        {0.95, 0.95, true},
        {0.9505, 0.95, false},
    };
    for (const auto& c : cases) {
        const auto before = sheets_built.size();
        hub.applyFontScale(c.served);
        EXPECT_DOUBLE_EQ(display.font_scale(), c.expected_scale) << "served " << c.served;
        EXPECT_EQ(sheets_built.size() - before, c.restyled ? 1U : 0U) << "served " << c.served;
    }
    EXPECT_EQ(qApp->styleSheet(), QString("QWidget { font-size: %1px; }").arg(0.95));
}

TEST_F(UiControllerTest, FontScaleIgnoresANonNumber)
{
    hub.applyFontScale(std::nan(""));
    EXPECT_DOUBLE_EQ(display.font_scale(), counter::FONT_SCALE_DEFAULT);
    EXPECT_TRUE(sheets_built.empty());
}

TEST_F(UiControllerTest, SwitchesWithoutControllersDoNothing)
{
    hub.ovelaVisibilityChanged(true);
    hub.conseilVisibilityChanged(false);
    hub.entretienVisibilityChanged(true);
    hub.trevalixFlagsChanged({{"trevalix_enabled", true}});
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(UiControllerTest, SwitchesShowAndHideTheHandles)
{
    RecordingHandle ovela;
    RecordingHandle conseil;
    RecordingInterviewTab entretien;
    hub.set_ovela(&ovela);
    hub.set_conseil(&conseil);
    hub.set_entretien(&entretien);

    hub.ovelaVisibilityChanged(true);
    hub.ovelaVisibilityChanged(false);
    hub.conseilVisibilityChanged(true);
    hub.conseilVisibilityChanged(false);
    hub.entretienVisibilityChanged(true);
    hub.entretienVisibilityChanged(false);

    EXPECT_EQ(ovela.calls, (std::vector<std::string>{"start", "hide"}));
    EXPECT_EQ(conseil.calls, (std::vector<std::string>{"start", "hide"}));
    EXPECT_EQ(entretien.calls, (std::vector<bool>{true, false}));
    EXPECT_EQ(log.messages(info), (std::vector<std::string>{
                                      "[OVELA] Poignée affichée (réglage serveur)",
                                      "[OVELA] Poignée masquée (réglage serveur)",
                                      "[CONSEIL] Poignée affichée (réglage serveur)",
                                      "[CONSEIL] Poignée masquée (réglage serveur)",
                                      "[ENTRETIEN] Poignée affichée (réglage serveur)",
                                      "[ENTRETIEN] Poignée masquée (réglage serveur)",
                                  }));
}

TEST_F(UiControllerTest, FailedFlagApplicationIsLoggedOncePerSignalAndTheHubGoesOn)
{
    const auto owned = std::make_shared<RecordingScan>();
    RecordingScan& scan = *owned;
    hub.set_trevalix(owned);
    const nlohmann::json flags = {{"trevalix_enabled", true}, {"trevalix_qr_enabled", false}};
    hub.trevalixFlagsChanged(flags);
    ASSERT_EQ(scan.applied.size(), 1U);
    EXPECT_EQ(scan.applied.front(), flags);

    scan.fail = true;
    hub.trevalixFlagsChanged(flags);
    EXPECT_EQ(log.messages(warn),
              (std::vector<std::string>{"[TREVALIX] drapeaux non appliqués : capture indisponible"}));
    scan.fail = false;
    hub.trevalixFlagsChanged(flags);
    EXPECT_EQ(scan.applied.size(), 2U);
}

TEST_F(UiControllerTest, APrescriptionScanControllerResetByItsOwnerIsLeftAlone)
{
    auto owned = std::make_shared<RecordingScan>();
    const std::weak_ptr<RecordingScan> watched = owned;
    hub.set_trevalix(owned);
    // The shutdown resets the controller while the hub lives on, with flags and a restack still to come.
    owned.reset();
    ASSERT_TRUE(watched.expired()) << "the hub does not keep the controller alive";
    hub.trevalixFlagsChanged({{"trevalix_enabled", false}});
    hub.trevalix_flags_changed(nlohmann::ordered_json{{"trevalix_enabled", true}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.messages(warn).empty());
}

TEST_F(UiControllerTest, AWorkerEmissionRunsTheSlotOnTheGuiThread)
{
    RecordingHandle ovela;
    hub.set_ovela(&ovela);
    // A slot connected directly runs on the thread that emits: the bag card's signal too leaves from the GUI thread.
    std::vector<std::string> bag_cards_on_gui_thread;
    QObject receiver;
    QObject::connect(
        &hub, &UiController::showRenouvSac, &receiver,
        [&bag_cards_on_gui_thread, &receiver](const QString& ref, const nlohmann::json&) {
            if (QThread::currentThread() == receiver.thread()) {
                bag_cards_on_gui_thread.push_back(ref.toStdString());
            }
        },
        Qt::DirectConnection);
    std::thread worker([this] {
        hub.apply_font_scale(1.1);
        hub.ovelaVisibilityChanged(true);
        hub.show_renouv_sac("empreinte", {{"titre", "Sac prêt"}});
    });
    worker.join();
    // Queued: nothing has run before the GUI thread processes its events.
    EXPECT_TRUE(ovela.calls.empty());
    EXPECT_DOUBLE_EQ(display.font_scale(), counter::FONT_SCALE_DEFAULT);
    EXPECT_TRUE(bag_cards_on_gui_thread.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(ovela.calls, (std::vector<std::string>{"start"}));
    EXPECT_DOUBLE_EQ(display.font_scale(), 1.1);
    EXPECT_EQ(bag_cards_on_gui_thread, (std::vector<std::string> {"empreinte"}));
}

// The GUI thread applies what a worker hands over while that worker still runs (no join orders them), in the
// order it was sent.
TEST_F(UiControllerTest, AWorkersPayloadsReachTheSlotInOrderWhileTheWorkerRuns)
{
    const auto owned = std::make_shared<RecordingScan>();
    RecordingScan& scan = *owned;
    hub.set_trevalix(owned);
    std::thread worker([this] {
        for (int lot = 0; lot < 3; ++lot) {
            hub.trevalix_flags_changed(nlohmann::ordered_json{{"lot", lot}});
        }
    });
    const bool arrived = QTest::qWaitFor([&scan] { return scan.applied.size() == 3; }, 5000);
    worker.join();

    ASSERT_TRUE(arrived);
    EXPECT_EQ(scan.applied, (std::vector<nlohmann::json>{{{"lot", 0}}, {{"lot", 1}}, {{"lot", 2}}}));
}

} // namespace
} // namespace velmora::ui
