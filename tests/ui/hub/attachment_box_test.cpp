#include "ui/hub/attachment_box.h"

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "counter/hds/hds_resolution.h"
#include "support/log_capture.h"

namespace velmora::ui {
namespace attachment_box_test {

using nlohmann::json;
using spdlog::level::info;
using counter::ATTACHMENT_NO;
using counter::ATTACHMENT_TITLE;
using counter::ATTACHMENT_YES;

json resolution(const std::string& mode)
{
    return {{"mode", mode},
            {"patient_ref", std::string(64, 'b')},
            {"genre", mode == "auto" ? "nir" : "phon"},
            {"patient", {{"nom", "MARTIN"}, {"prenom", "Jean"}, {"naissance", "12/03/1985"}}}};
}

// Clicks the button of that text in the modal box once it is shown.
void click_when_shown(const QString& button_text)
{
    QTimer::singleShot(0, [button_text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == button_text) {
                button->click();
                return;
            }
        }
        box->reject();
        FAIL() << "no button " << button_text.toStdString();
    });
}

TEST(AttachmentBox, BoxOffersYesThenNoAndLogsTheDecisionWithoutIdentity)
{
    const auto box = make_attachment_box(resolution("confirmation"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), ATTACHMENT_TITLE);
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const auto buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(box->buttonRole(buttons[0]), QMessageBox::YesRole);
    EXPECT_EQ(buttons[0]->text(), ATTACHMENT_YES);
    EXPECT_EQ(box->buttonRole(buttons[1]), QMessageBox::NoRole);
    EXPECT_EQ(buttons[1]->text(), ATTACHMENT_NO);

    const velmora::testing::LogCapture log;
    click_when_shown(ATTACHMENT_YES);
    EXPECT_TRUE(demander_rattachement_dossier(resolution("confirmation")));
    click_when_shown(ATTACHMENT_NO);
    EXPECT_FALSE(demander_rattachement_dossier(resolution("confirmation")));
    EXPECT_EQ(log.messages(info), (std::vector<std::string>{"[HDS] rapprochement de dossier proposé (phon) : accepté",
                                                            "[HDS] rapprochement de dossier proposé (phon) : refusé"}));

    // Nothing to show: no box, a no.
    EXPECT_FALSE(demander_rattachement_dossier({{"mode", "confirmation"}, {"patient", json::object()}}));
    EXPECT_EQ(log.lines().size(), 2u);
}

// The served name is text: markup in it shows as written, never read.
TEST(AttachmentBox, TheServedIdentityShowsAsItIs)
{
    json served = resolution("confirmation");
    served["patient"] = {{"nom", "<b>MARTIN</b> & FILS"}, {"prenom", "Jean"}};
    const auto box = make_attachment_box(served);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("<b>MARTIN</b> & FILS Jean"))) << label->text().toStdString();
}

} // namespace
} // namespace velmora::ui
