#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/printer/printer_dialog_fixture.h"
#include "ui/printer/ticket_branding_dialog.h"
#include "ui/enter_key_check.h"

namespace velmora::ui {
namespace ticket_branding_dialog_test {

using test::Prompt;
using test::RECEIPT;

class TicketBrandingTest : public test::PrinterDialogFixture {
protected:
    std::unique_ptr<TicketBrandingDialog> open()
    {
        return std::make_unique<TicketBrandingDialog>(config,
                                                      TicketBrandingServices {
                                                          .print_test_ticket =
                                                              [print = real_test_print(), finished = finished_prints] {
                                                                  auto result = print(RECEIPT, "escpos", 1.0);
                                                                  ++*finished;
                                                                  return result;
                                                              },
                                                          .information = boxes.prompts().information,
                                                          .warning = boxes.prompts().warning,
                                                      });
    }

    // Test tickets whose print has returned: the dialog prints on detached threads, which must be done before the
    // test ends and the process tears down the loggers they use.
    const std::shared_ptr<std::atomic<int>> finished_prints = std::make_shared<std::atomic<int>>(0);

    static void fill(TicketBrandingDialog& dialog, const QString& name, const QString& address, const QString& phone,
                     const QString& footer)
    {
        dialog.name_edit()->setText(name);
        dialog.addr_edit()->setText(address);
        dialog.phone_edit()->setText(phone);
        dialog.footer_edit()->setText(footer);
    }

    std::vector<std::string> stored_branding() const
    {
        const auto saved = stored();
        return {saved["ticket_pharmacy_name"], saved["ticket_pharmacy_address"], saved["ticket_pharmacy_phone"],
                saved["ticket_footer_message"]};
    }
};

TEST_F(TicketBrandingTest, SaveStoresTheTrimmedTextsAndLeavesTheOtherBrandingAlone)
{
    config.update([](settings::Settings& s) {
        s["ticket_qr_code_url"] = "https://qr.example/bilan";
        s["ticket_eligibility_header"] = "Vos droits";
    });
    const auto dialog = open();
    fill(*dialog, QStringLiteral("  Pharmacie du Port "), QStringLiteral("3 quai Duguay-Trouin, 35400 Saint-Malo\t"),
        QStringLiteral(" 02 99 40 00 00"), QString());

    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(boxes.shown, (std::vector<Prompt>{{"information", "Personnalisation", "Personnalisation du ticket enregistrée."}}));
    EXPECT_EQ(stored_branding(), (std::vector<std::string>{"Pharmacie du Port", "3 quai Duguay-Trouin, 35400 Saint-Malo",
                                     "02 99 40 00 00", ""}));
    EXPECT_EQ(stored()["ticket_qr_code_url"], "https://qr.example/bilan");
    EXPECT_EQ(stored()["ticket_eligibility_header"], "Vos droits");

    const auto reopened = open();
    EXPECT_EQ(reopened->name_edit()->text(), QStringLiteral("Pharmacie du Port"));
    EXPECT_EQ(reopened->phone_edit()->text(), QStringLiteral("02 99 40 00 00"));
    EXPECT_EQ(raw_jobs(RECEIPT), 0u) << "saving prints nothing";
}

TEST_F(TicketBrandingTest, MissingFileOpensEmptyAndSavingEmptyFieldsWritesTheKeys)
{
    const auto dialog = open();
    EXPECT_TRUE(dialog->name_edit()->text().isEmpty());
    EXPECT_TRUE(dialog->footer_edit()->text().isEmpty());
    EXPECT_EQ(dialog->footer_edit()->placeholderText(), QStringLiteral("Merci de votre visite !"));
    EXPECT_EQ(dialog->name_edit()->placeholderText(), QStringLiteral("ex: Pharmacie du Centre"));

    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

    ASSERT_TRUE(std::filesystem::exists(config_path()));
    EXPECT_EQ(stored_branding(), (std::vector<std::string>{"", "", "", ""}));
}

TEST_F(TicketBrandingTest, EachPreviewStoresAndPrintsATestTicketSilently)
{
    const auto dialog = open();
    fill(*dialog, QStringLiteral("Pharmacie des Halles"), QString(), QString(), QStringLiteral("A bientôt"));

    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(dialog->preview_button(), Qt::LeftButton);
    }
    dialog->reject();

    ASSERT_TRUE(QTest::qWaitFor([&] { return *finished_prints == 3; }, 30000));
    EXPECT_EQ(raw_jobs(RECEIPT), 3u);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(stored_branding(), (std::vector<std::string>{"Pharmacie des Halles", "", "", "A bientôt"}));
}

TEST_F(TicketBrandingTest, TextsThatCannotBeWrittenAreToldAndPrintNoTestTicket)
{
    const Prompt refused {"warning", "Personnalisation",
                          "Personnalisation du ticket non enregistrée — rien n'est changé."};
    const auto dialog = open();
    dialog->show();
    fill(*dialog, QStringLiteral("Pharmacie des Halles"), QString(), QString(), QString());
    disk_full = true;
    // A test ticket's worker holds a copy of the print call, and so of the counter, until it has printed.
    const long holders = finished_prints.use_count();

    QTest::mouseClick(dialog->preview_button(), Qt::LeftButton);
    QTest::mouseClick(dialog->save_button(), Qt::LeftButton);

    EXPECT_EQ(boxes.shown, (std::vector<Prompt> {refused, refused}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(std::filesystem::exists(config_path()));
    EXPECT_EQ(finished_prints.use_count(), holders) << "a test ticket of the texts stored before is printing";
    EXPECT_EQ(*finished_prints, 0) << "a test ticket of the texts stored before was printed";
}

TEST_F(TicketBrandingTest, EnterInAFieldPressesNoButton)
{
    const auto dialog = open();
    EXPECT_EQ(test::buttons_pressed_by_enter(*dialog, dialog->name_edit()), QStringList());
    EXPECT_EQ(test::buttons_pressed_by_enter(*dialog, dialog->footer_edit()), QStringList());
    EXPECT_EQ(*finished_prints, 0);
}

} // namespace
} // namespace velmora::ui
