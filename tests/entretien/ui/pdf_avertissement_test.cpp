/*
 * Checks the warning shown when a saved PDF could not be opened: its title, its wording, the path
 * it names and its stay-on-top flag.
 */
#include "entretien/ui/pdf_avertissement.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace velmora::entretien {
namespace pdf_avertissement_test {

TEST(SignalerPdfNonOuvert, ModalWarningOnTopWithThePath)
{
    QString title;
    QString text;
    QString informative;
    bool on_top = false;
    // Queued before the call because the modal box holds that call until it is closed: the timer
    // fires in the box's own event loop, copies what it shows, then accepts it so that the test
    // can go on.
    QTimer::singleShot(0, [&] {
        auto* const box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        informative = box->informativeText();
        on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        box->accept();
    });
    _signaler_pdf_non_ouvert(R"(C:\Users\Public\Documents\OVELA\TROD angine\x.pdf)", nullptr);
    EXPECT_EQ(title, QStringLiteral("PDF enregistré"));
    EXPECT_EQ(text, QStringLiteral("Le PDF est bien enregistré, mais aucun lecteur PDF n'a pu l'ouvrir sur ce poste."));
    EXPECT_EQ(informative, QStringLiteral("C:\\Users\\Public\\Documents\\OVELA\\TROD angine\\x.pdf\n\nLe dossier vient "
                                          "de s'ouvrir : clic droit sur le fichier, puis « Ouvrir avec »."));
    EXPECT_TRUE(on_top);
}

} // namespace pdf_avertissement_test
} // namespace velmora::entretien
