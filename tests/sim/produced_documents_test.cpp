// What the counter left on paper during a run, pictured under the step's name and never under its own file name.
#include "sim/produced_documents.h"

#include <algorithm>
#include <fstream>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "sim/counter_desk.h"

namespace produced_documents_test {

// Both ends are needed: a file still being written has the header without the mark, and another
// format may hold the mark without the header. No line break is needed after the mark, and empty
// content is not whole.
TEST(ProducedDocuments, APdfIsWholeOnlyWithItsHeaderAndItsEndOfFileMark)
{
    EXPECT_TRUE(velmora::sim::is_complete_pdf("%PDF-1.4\n...\n%%EOF\n"));
    EXPECT_TRUE(velmora::sim::is_complete_pdf("%PDF-1.7 x %%EOF"));
    EXPECT_FALSE(velmora::sim::is_complete_pdf("%PDF-1.4\n... still being written"));
    EXPECT_FALSE(velmora::sim::is_complete_pdf("PK\x03\x04 %%EOF"));
    EXPECT_FALSE(velmora::sim::is_complete_pdf(""));
}

// One object is asked three times, and what it remembers between calls is the point: a file taken
// once is not given again, and the numbers run on. PDFs and labels are counted apart, so the first
// call gives label-1 and pdf-1-1 (first PDF, first page), and the sheet completed later becomes
// pdf-2-1 under the second step's name.
TEST(ProducedDocuments, EachPageAndEachLabelIsPicturedOnceUnderTheStepThatProducedIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    QTemporaryDir dir;
    const std::filesystem::path root(dir.path().toStdString());
    const std::filesystem::path session = root / "session";
    // Beside the session and not in it, so the pictures written are not themselves among the files
    // of the session.
    const std::filesystem::path pictures = root / "pictures";
    std::filesystem::create_directories(session / "Public" / "Documents");
    std::filesystem::create_directories(session / "spool" / "Brother" / "gdi");
    std::filesystem::create_directories(pictures);
    velmora::sim::ProducedDocuments documents(session, pictures, {session / "runtime"});

    // A sheet named after the patient, and a sheet still half written.
    std::ofstream(session / "Public" / "Documents" / "DUPONT_Jeanne.pdf", std::ios::binary)
        << velmora::sim::scanned_prescription_pdf({QStringLiteral("une ligne")});
    // Without its end mark this sheet must be held back, neither pictured nor counted as seen: the
    // first call returns two documents out of three files.
    std::ofstream(session / "Public" / "Documents" / "partial.pdf", std::ios::binary) << "%PDF-1.4\n";
    // These bytes are no readable image, yet a picture is expected for them, so taking a label
    // must not depend on decoding it. Each temporary stream closes at the end of its statement,
    // which puts the bytes in the file before take_new looks.
    std::ofstream(session / "spool" / "Brother" / "gdi" / "1-1.png", std::ios::binary) << "png";
    const auto first = documents.take_new("opioids-sheet");
    ASSERT_EQ(first.size(), 2U);
    std::vector<std::string> names;
    for (const auto& produced : first) {
        for (const auto& picture : produced.pictures) {
            EXPECT_TRUE(std::filesystem::is_regular_file(picture)) << picture;
            names.push_back(picture.filename().string());
        }
        EXPECT_EQ(produced.what.find("DUPONT"), std::string::npos) << produced.what;
    }
    // Sorted because the order in which the files are found is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"opioids-sheet-label-1.png", "opioids-sheet-pdf-1-1.png"}));

    // Seen once; the half-written sheet once it is whole, under the step of that moment.
    std::ofstream(session / "Public" / "Documents" / "partial.pdf", std::ios::binary)
        << velmora::sim::scanned_prescription_pdf({});
    const auto second = documents.take_new("pregnancy-sheet");
    ASSERT_EQ(second.size(), 1U);
    ASSERT_EQ(second[0].pictures.size(), 1U);
    EXPECT_EQ(second[0].pictures[0].filename(), "pregnancy-sheet-pdf-2-1.png");
    EXPECT_TRUE(documents.take_new("later").empty());
}

// The scan dialog's prescription keeps a long line on its page: it wraps inside the margins instead of running off
// the right edge.
TEST(ProducedDocuments, AScannedPrescriptionsLongLineWrapsWithinItsPage)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("scan.pdf"));
    std::ofstream(pdf.toStdString(), std::ios::binary) << velmora::sim::scanned_prescription_pdf(
        {QStringLiteral("PARACETAMOL 1000MG CPR 8 : 1 cp si douleur, 3 par jour maximum, à 6 heures d'intervalle")});
    const QString prefix = dir.filePath(QStringLiteral("page"));
    // Waits for the program to end and gives its exit code. With -singlefile no page number is
    // added to the prefix, hence the plain "page.png" read below.
    ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                 QStringLiteral("-singlefile"), pdf, prefix}),
              0);
    const QImage page(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // Tells whether a dark pixel lies in the columns from `from` up to, but not including, `to`,
    // so the page's width can be passed as the end.
    const auto ink_in_columns = [&page](int from, int to) {
        for (int x = from; x < to; ++x) {
            for (int y = 0; y < page.height(); ++y) {
                if (qGray(page.pixel(x, y)) < 128) {
                    return true;
                }
            }
        }
        return false;
    };
    // Guards the margin check below, which a blank page would pass too. That check looks at 70
    // dots of the 80, leaving some slack for rounding and smoothed edges, and multiplies before
    // dividing because 70 / 874 alone is 0 in whole numbers: on a page 330 pixels wide, 23100 /
    // 874 gives the last 26 columns.
    EXPECT_TRUE(ink_in_columns(0, page.width() / 2));
    // The right margin (80 of the page's 874 dots) stays blank.
    EXPECT_FALSE(ink_in_columns(page.width() - page.width() * 70 / 874, page.width()));
}

} // namespace produced_documents_test
