#include "ticket_printer/escpos.h"

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

namespace velmora::ticket_printer::escpos {
namespace escpos_test {

using nlohmann::json;

std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const auto part : parts) {
        out.append(part);
    }
    return out;
}

std::string sep(int cols = DEFAULT_COLS) {
    return std::string(static_cast<std::size_t>(cols), '-') + "\n";
}

const QDateTime NOW(QDate(2024, 3, 5), QTime(9, 7));
const std::string DATE_LINE = "Date : 05/03/2024 09:07\n";

// Records what it is asked to print and stands for the QR code with a marker.
struct FakeQr {
    std::vector<std::pair<std::string, int>> calls;
    QrEncoder encoder() {
        return [this](std::string_view url, int module_size) {
            calls.emplace_back(std::string(url), module_size);
            return "<QR " + std::string(url) + ">";
        };
    }
};

// The bytes between the date line and the closing separator of a rendered ticket.
std::string body(const std::string& bytes, int cols = DEFAULT_COLS) {
    const auto start = bytes.find(DATE_LINE);
    const auto end = bytes.rfind(sep(cols) + std::string(ALIGN_C));
    if (start == std::string::npos || end == std::string::npos || end < start) {
        ADD_FAILURE() << "no date line or closing separator";
        return {};
    }
    return bytes.substr(start + DATE_LINE.size(), end - start - DATE_LINE.size());
}

TEST(EscposColumns, ColumnsForPaperWidth) {
    const std::vector<std::pair<std::optional<double>, int>> cases = {
        {std::nullopt, 42}, {0.0, 42}, {-5.0, 42}, {120.0, 42}, {210.0, 42}, {45.0, 24}, {46.0, 24},
        {48.0, 25},         {58.0, 30}, {72.0, 37}, {76.0, 39},  {80.0, 42},  {82.5, 43}, {119.9, 62},
    };
    for (const auto& [width, cols] : cases) {
        EXPECT_EQ(cols_for_width(width), cols) << (width ? *width : -1.0);
    }
}

TEST(EscposQrBlock, FiveCommandsWithClampedModuleSizeAndLength) {
    EXPECT_EQ(qr_block("abc"), std::string("\x1d\x28\x6b\x04\x00\x31\x41\x32\x00"
                                           "\x1d\x28\x6b\x03\x00\x31\x43\x04"
                                           "\x1d\x28\x6b\x03\x00\x31\x45\x31"
                                           "\x1d\x28\x6b\x06\x00\x31\x50\x30"
                                           "abc"
                                           "\x1d\x28\x6b\x03\x00\x31\x51\x30",
                                           9 + 8 + 8 + 8 + 3 + 8));
    EXPECT_EQ(qr_block("abc", 0).substr(9, 8), std::string("\x1d\x28\x6b\x03\x00\x31\x43\x01", 8));
    EXPECT_EQ(qr_block("abc", 20).substr(9, 8), std::string("\x1d\x28\x6b\x03\x00\x31\x43\x10", 8));

    const std::string url(300, 'u');
    const std::string block = qr_block(url, 6);
    EXPECT_EQ(block.substr(25, 8), std::string("\x1d\x28\x6b\x2f\x01\x31\x50\x30", 8));
    EXPECT_EQ(block.substr(33, 300), url);
    EXPECT_EQ(block.size(), 33u + 300u + 8u);
    // The URL goes as its UTF-8 bytes, not in code page 850.
    EXPECT_EQ(qr_block("é").substr(33, 2), "é");
}

TEST(EscposQrBlock, DataLongerThanAnyQrSymbolIsRefusedBeforeItsLengthWraps)
{
    // The largest symbol's data: its length goes whole in the store command's two bytes.
    const std::string largest(2953, 'u');
    EXPECT_EQ(qr_block(largest).substr(25, 8), std::string("\x1d\x28\x6b\x8c\x0b\x31\x50\x30", 8));

    // 65,533 bytes and more once wrapped the length to a few bytes, the rest of the link then read as text and
    // commands ("\x1dV0" cuts the paper).
    std::string served = "https://bilan.example/qr?k=" + std::string("\x1dV0");
    served.resize(65533, 'a');
    for (const std::string& url : {std::string(2954, 'u'), served}) {
        EXPECT_THROW(qr_block(url), RenderError) << url.size();
    }
    Ticket ticket;
    ticket.qr = QrBlock {.url = served, .title = "Bilan", .subtitle = "", .message = ""};
    EXPECT_THROW(render(ticket, DEFAULT_COLS, NOW), RenderError);
}

TEST(EscposRender, EmptyTicket) {
    const std::string expected =
        cat({INIT, CP850, ALIGN_C, BOLD_ON, DBL_H, "PHARMACIE - CONSEIL\n", NORMAL, BOLD_OFF, ALIGN_L, sep(),
             DATE_LINE, sep(), ALIGN_C, "Merci de votre visite !\n", ALIGN_L, FEED, CUT});
    EXPECT_EQ(render(Ticket{}, DEFAULT_COLS, NOW), expected);
}

TEST(EscposRender, WholeTicketByteForByte) {
    Ticket ticket;
    ticket.branding = {
        {"ticket_pharmacy_name", "  Pharmacie des Écoles "},
        {"ticket_pharmacy_address", "3 rue de la Paix, 75002 Paris"},
        {"ticket_pharmacy_phone", "01 23 45 67 89"},
        {"ticket_footer_message", "À bientôt !"},
        {"ticket_eligibility_footer", "Parlez-en à votre pharmacien"},
    };
    ticket.conseils_gratuit = {json{{"texte", "Buvez beaucoup d’eau."}, {"medicament", "Doliprane"}},
                               json("Reposez-vous.")};
    ticket.conseils_payant = {json{{"contexte", "Rhume"},
                                   {"produit_nom", "Sérum physiologique"},
                                   {"phrase", "Pour le nez"},
                                   {"produit_posologie", "2 fois par jour"},
                                   {"produit_prix", "12,50 €"},
                                   {"ticket_origine", "Rhume"}}};
    ticket.mentions = {"Consultez un médecin."};
    ticket.eligibilities = {json{{"category", "VACCINE_DTP"}, {"label", "Rappel dTcaP"}, {"age", 44}}};
    ticket.qr = QrBlock{.url = "https://example.org/b", .title = "Votre bilan", .subtitle = "Scannez-moi",
                        .message = "non imprime"};
    ticket.qr_extra = {std::nullopt, QrBlock{.url = "", .title = "", .subtitle = "", .message = "QR indisponible"}};

    const std::string expected = cat({
        INIT, CP850, ALIGN_C,
        BOLD_ON, DBL_H, "PHARMACIE DES \x90" "COLES\n", NORMAL, BOLD_OFF,
        "3 rue de la Paix, 75002 Paris\n",
        "Tel : 01 23 45 67 89\n",
        ALIGN_L, sep(), DATE_LINE,
        sep(), BOLD_ON, "NOS CONSEILS\n", BOLD_OFF,
        "- Reposez-vous.\n",
        BOLD_ON, "En lien avec : Doliprane\n", BOLD_OFF,
        "- Buvez beaucoup d'eau.\n",
        sep(), BOLD_ON, "PRODUITS CONSEILLES\n", BOLD_OFF,
        BOLD_ON, "- S\x82rum physiologique\n", BOLD_OFF,
        "  En lien avec : Rhume\n",
        "  Pour le nez\n",
        "  Posologie : 2 fois par jour\n",
        "  Prix : 12,50 EUR\n",
        sep(), BOLD_ON, "Consultez un m\x82" "decin.\n", BOLD_OFF,
        sep(), ALIGN_C, BOLD_ON, "A VOTRE ATTENTION\n", BOLD_OFF, ALIGN_L,
        BOLD_ON, "- Rappel dTcaP (44 ans)\n", BOLD_OFF,
        ALIGN_C, "Parlez-en \x85 votre pharmacien\n", ALIGN_L,
        sep(), ALIGN_C, "\xb7 bient\x93t !\n", ALIGN_L,
        ALIGN_C, BOLD_ON, "Votre bilan\n", BOLD_OFF, "Scannez-moi\n", qr_block("https://example.org/b", 6), "\n",
        ALIGN_L,
        ALIGN_C, "QR indisponible\n", "\n", ALIGN_L,
        FEED, CUT,
    });
    EXPECT_EQ(render(ticket, DEFAULT_COLS, NOW), expected);
}

TEST(EscposRender, HeaderWithoutNameIgnoresAddressAndPhone) {
    Ticket ticket;
    ticket.branding = {{"ticket_pharmacy_address", "1 rue X"}, {"ticket_pharmacy_phone", "0102"}};
    const std::string out = render(ticket, DEFAULT_COLS, NOW);
    EXPECT_EQ(out.substr(0, out.find(ALIGN_L)),
              cat({INIT, CP850, ALIGN_C, BOLD_ON, DBL_H, "PHARMACIE - CONSEIL\n", NORMAL, BOLD_OFF}));
}

TEST(EscposRender, NameUpperCasedWithFullCaseMappingThenSanitised) {
    Ticket ticket;
    ticket.branding = {{"ticket_pharmacy_name", "Straße de l’œuvre ☺"}};
    const std::string out = render(ticket, DEFAULT_COLS, NOW);
    EXPECT_NE(out.find(cat({BOLD_ON, DBL_H, "STRASSE DE L'OEUVRE ?\n", NORMAL})), std::string::npos);
}

TEST(EscposRender, ControlBytesInAServedTextPrintAsBlanksNeverAsCommands) {
    Ticket ticket;
    // ESC @ would reset the printer, GS V cut the paper, DLE EOT query it: each is one blank on the ticket.
    ticket.branding = {{"ticket_pharmacy_name", "A\x1b@B\x1dV\x01" "C\x10\x04" "D\x7f"}};
    const std::string out = render(ticket, DEFAULT_COLS, NOW);
    EXPECT_NE(out.find(cat({BOLD_ON, DBL_H, "A @B V C  D \n", NORMAL})), std::string::npos) << out;
}

TEST(EscposRender, PrefixedValuesTakeTheirPythonTextForm) {
    Ticket ticket;
    ticket.conseils_payant = {json{{"produit_nom", 42}, {"produit_posologie", 1.5}, {"produit_prix", 12.0}},
                              json{{"produit_prix", 0}, {"phrase", 0}, {"produit_nom", ""}}};
    ticket.branding = {{"ticket_pharmacy_name", "P"}, {"ticket_pharmacy_phone", "0"}};
    const std::string out = render(ticket, DEFAULT_COLS, NOW);
    EXPECT_NE(out.find("Tel : 0\n"), std::string::npos);
    // The second entry has nothing non-empty: it prints nothing at all.
    EXPECT_EQ(body(out), cat({sep(), BOLD_ON, "PRODUITS CONSEILLES\n", BOLD_OFF, BOLD_ON, "- 42\n", BOLD_OFF,
                              "  Posologie : 1.5\n", "  Prix : 12.0\n"}));
}

TEST(EscposRender, WrappedBlocksKeepTheirIndentAndWidth) {
    Ticket ticket;
    const std::string words = "Appliquer une noisette de creme matin et soir sur une peau propre et seche";
    ticket.conseils_payant = {json{{"phrase", words}}};
    ticket.conseils_gratuit = {json{{"texte", words}}};
    const std::string out = body(render(ticket, DEFAULT_COLS, NOW));
    EXPECT_EQ(out, cat({sep(), BOLD_ON, "NOS CONSEILS\n", BOLD_OFF,
                        "- Appliquer une noisette de creme matin et\n",   // 42 columns
                        "soir sur une peau propre et seche\n",            // continuation at the margin
                        sep(), BOLD_ON, "PRODUITS CONSEILLES\n", BOLD_OFF,
                        "  Appliquer une noisette de creme matin et\n",   // 40 columns after the indent
                        "  soir sur une peau propre et seche\n"}));
}

TEST(EscposRender, LongWordsBlankTextsAndParagraphs) {
    Ticket ticket;
    ticket.mentions = {std::string(50, 'x'), "   ", "a\n\nb", "\t"};
    const std::string out = body(render(ticket, DEFAULT_COLS, NOW));
    EXPECT_EQ(out, cat({sep(), BOLD_ON, std::string(42, 'x') + "\n", std::string(8, 'x') + "\n", BOLD_OFF,
                        BOLD_ON, BOLD_OFF,                  // a blank block prints nothing between the two
                        BOLD_ON, "a\n", "\n", "b\n", BOLD_OFF, BOLD_ON, BOLD_OFF}));
}

TEST(EscposRender, ColumnCountDrivesSeparatorAndWrapping) {
    Ticket ticket;
    ticket.mentions = {"un deux trois quatre"};
    const std::string out = render(ticket, 10, NOW);
    EXPECT_EQ(body(out, 10), cat({sep(10), BOLD_ON, "un deux\n", "trois\n", "quatre\n", BOLD_OFF}));
    EXPECT_EQ(out.substr(out.size() - 6), cat({FEED, CUT}));
}

TEST(EscposRender, EligibilityHeaderFooterAndPhrases) {
    Ticket ticket;
    ticket.branding = {{"ticket_eligibility_header", "À noter"},
                       {"ticket_eligibility_texts",
                        {{"VACCINE_FLU", {{"self", "Vous pouvez être vacciné à {age} ans."}}}}}};
    ticket.eligibilities = {json{{"category", "VACCINE_FLU"}, {"label", "Grippe"}, {"age", 72}, {"is_self", true}},
                            json{{"category", "OTHER"}, {"label", ""}}};
    const std::string out = body(render(ticket, DEFAULT_COLS, NOW));
    // Empty footer: no footer line and no justification commands for it.
    EXPECT_EQ(out, cat({sep(), ALIGN_C, BOLD_ON, "\xb7 NOTER\n", BOLD_OFF, ALIGN_L, BOLD_ON,
                        "- Vous pouvez \x88tre vaccin\x82 \x85 72 ans.\n", BOLD_OFF}));
}

TEST(EscposRender, QrBlocksUseTheEncoderAtModuleSizeSix) {
    Ticket ticket;
    ticket.qr = QrBlock{.url = "https://a.example/q", .title = "", .subtitle = "", .message = "m"};
    ticket.qr_extra = {QrBlock{.url = "", .title = "T", .subtitle = "", .message = "Pas de QR"},
                       QrBlock{.url = "", .title = "", .subtitle = "", .message = ""}};
    FakeQr fake;
    const std::string out = render(ticket, DEFAULT_COLS, NOW, fake.encoder());
    const std::string closing = cat({sep(), ALIGN_C, "Merci de votre visite !\n", ALIGN_L});
    EXPECT_EQ(out.substr(out.find(closing) + closing.size()),
              cat({ALIGN_C, "<QR https://a.example/q>", "\n", ALIGN_L,
                   ALIGN_C, BOLD_ON, "T\n", BOLD_OFF, "Pas de QR\n", "\n", ALIGN_L, FEED, CUT}));
    EXPECT_EQ(fake.calls, (std::vector<std::pair<std::string, int>>{{"https://a.example/q", 6}}));
}

TEST(EscposRender, CurrentTimeWhenNoneGiven) {
    const QDateTime before = QDateTime::currentDateTime();
    const std::string out = render(Ticket{});
    const QDateTime after = QDateTime::currentDateTime();
    const auto line = [](const QDateTime& t) {
        return "Date : " + t.toString(QStringLiteral("dd/MM/yyyy HH:mm")).toStdString() + "\n";
    };
    EXPECT_TRUE(out.find(line(before)) != std::string::npos || out.find(line(after)) != std::string::npos);
}

TEST(EscposRender, FailuresLeaveNoOutput) {
    Ticket phrase_not_text;
    phrase_not_text.conseils_payant = {json{{"produit_nom", "X"}, {"phrase", 5}}};
    EXPECT_THROW(render(phrase_not_text, DEFAULT_COLS, NOW), RenderError);

    Ticket product_not_record;
    product_not_record.conseils_payant = {json("Doliprane")};
    EXPECT_THROW(render(product_not_record, DEFAULT_COLS, NOW), RenderError);

    Ticket with_qr;
    with_qr.qr = QrBlock{.url = "u", .title = "", .subtitle = "", .message = ""};
    const QrEncoder failing = [](std::string_view, int) -> std::string { throw std::runtime_error("encoder"); };
    EXPECT_THROW(render(with_qr, DEFAULT_COLS, NOW, failing), std::runtime_error);
}

} // namespace
} // namespace velmora::ticket_printer::escpos
