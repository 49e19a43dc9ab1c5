// The prescription-scan windows fed served and read-off values of any length (product names, the server's notice,
// a doubt on a posology, a printer's name): each shown plain and cut, the whole in its tooltip, the window keeping
// its size.

#include <memory>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/served_values.h"
#include "trevalix/ui/alert_card.h"
#include "trevalix/ui/posologie_panel.h"
#include "trevalix/ui/qr_notice.h"

namespace velmora::trevalix::ui::served_values_test {

using nlohmann::json;
using velmora::testing::long_served;

TEST(PrescriptionScanWindows, ServedValuesOfAnyLengthAreShownCutAndPlainAndTheWindowKeepsItsSize)
{
    const ScaleFunction scale = [](double px) { return static_cast<int>(px * 0.9); };
    velmora::testing::expect_served_windows({
        {"basket alert",
         [scale] {
             return std::make_unique<OrdoAlertCard>(
                 json {{"scanned_label", long_served("IBU")},
                       {"expected", json::array({long_served("PARACETAMOL"), long_served("AMOXICILLINE")})}},
                 scale, 0);
         },
         {scale(CARD_WIDTH), 600},
         3,
         3},
        {"QR notice",
         [scale] {
             return std::make_unique<QrNoticeWidget>(QrNotice {long_served("QR"), long_served("Scannez")}, scale, 0);
         },
         {scale(LARGEUR * ECHELLE), 600},
         2,
         2},
        {"POSOLOGIE tab",
         [scale] {
             auto panel = std::make_unique<PosologiePanel>(scale);
             panel->set_vue({{"mode", "ordonnance"},
                             {"lignes",
                              {{{"key", "O1"},
                                {"cip", "O1"},
                                {"source", "ordonnance"},
                                {"label", "MED"},
                                {"posologie", ""},
                                {"a_verifier", long_served("1 ou 2 cp ?")}}}},
                             {"boites", {{{"key", "K1"}, {"label", long_served("BOITE")}}}}});
             panel->btn_boites()->click();
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the folded list's rows
             panel->set_printer_status(QString::fromStdString(long_served("TD-2130N")), true);
             // The doubt read on the prescription is the row's warning tooltip: shown as text, not markup.
             const PosologieLineRow* row = panel->rows().at(0);
             const QString doubt = velmora::testing::shown_tooltip(*row->alerte());
             EXPECT_TRUE(doubt.contains(QStringLiteral("<img src='file:///etc/passwd'>"))) << doubt.toStdString();
             EXPECT_LE(doubt.size(), velmora::ui::TOOLTIP_MAX_CHARS + 1);
             return panel;
         },
         {scale(400), scale(500)},
         2,
         2},
    });
}

} // namespace velmora::trevalix::ui::served_values_test
