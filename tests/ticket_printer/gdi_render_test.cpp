// The image ticket: sizes, wrapping by measured width, the line list, QR images and the drawn pixels.
// Geometry is asserted with a fixed-advance measure; the real fonts are used where only the drawing matters.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/qr_matrix.h"
#include "platform/qt/qt_fonts.h"
#include "support/log_capture.h"
#include "ticket_printer/gdi.h"

namespace velmora::ticket_printer::gdi {
namespace gdi_render_test {

using nlohmann::json;

using velmora::testing::LogCapture;

// Whether exactly one line was logged at that level, starting with `prefix` and ending with `suffix`.
::testing::AssertionResult logged_once(const LogCapture& log, spdlog::level::level_enum level,
                                       const std::string& prefix, const std::string& suffix)
{
    const auto lines = log.messages_starting(level, prefix);
    // Both a missing line and a repeated one fail, and the count in the message tells which it
    // was.
    if (lines.size() != 1) {
        return ::testing::AssertionFailure() << lines.size() << " lines starting with " << prefix;
    }
    if (!lines[0].ends_with(suffix)) {
        return ::testing::AssertionFailure() << "line is " << lines[0];
    }
    return ::testing::AssertionSuccess();
}

// Every code point advances 10 pixels in the regular font, 11 in bold and 14 in big bold.
double fixed_advance(const QString& text, FontRole font)
{
    const double per_char = font == FontRole::Big ? 14.0 : font == FontRole::Bold ? 11.0 : 10.0;
    // Counts code points instead of UTF-16 units, so a character stored as a surrogate pair still
    // advances once.
    return per_char * static_cast<double>(text.toUcs4().size());
}

// Fixed so that the date line always reads "05/03/2025 09:07" and heights and pixels can be
// compared between renders.
const QDateTime NOW(QDate(2025, 3, 5), QTime(9, 7));

// Gives build_lines a predictable width measure, so wrapping in these tests doesn't depend on
// installed fonts. Scale is fixed at 1.0; a test that needs another width edits the returned
// metrics.
LayoutInputs fixed_inputs(int width_px = DEFAULT_WIDTH_PX, QrImageMaker qr = {})
{
    // An empty std::function tests as false. The replacement produces no image, the same answer as
    // a failed QR encoding.
    if (!qr) {
        qr = [](const std::string&, int) { return std::optional<QImage>{}; };
    }
    return LayoutInputs{
        .metrics = render_metrics(width_px, 1.0), .text_w = fixed_advance, .qr_image = qr, .now = NOW};
}

// Builds the expected entry for a comparison of text, font and centring in one go; the defaults
// describe an ordinary body line.
TextLine text(std::string s, FontRole font = FontRole::Regular, bool center = false)
{
    return TextLine{std::move(s), font, center};
}

// The text entries of a line list, separators as "---" and images as "[image WxH]".
std::vector<std::string> describe(const std::vector<LineEntry>& lines)
{
    std::vector<std::string> out;
    for (const LineEntry& entry : lines) {
        if (std::holds_alternative<Separator>(entry)) {
            out.emplace_back("---");
        } else if (const auto* item = std::get_if<ImageItem>(&entry)) {
            out.push_back("[image " + std::to_string(item->img.width()) + "x" + std::to_string(item->img.height())
                          + "]");
        } else {
            // With the other two alternatives handled above, this is a TextLine; a new kind of
            // entry would make std::get throw instead of being described wrongly.
            out.push_back(std::get<TextLine>(entry).text);
        }
    }
    return out;
}

// Both lookups are checked: a bad index or an entry that isn't text throws and fails the test.
const TextLine& text_at(const std::vector<LineEntry>& lines, std::size_t i)
{
    return std::get<TextLine>(lines.at(i));
}

QImage grey_square(int side)
{
    QImage img(side, side, QImage::Format_Grayscale8);
    img.fill(QColor(BLACK, BLACK, BLACK));
    return img;
}

// ---- sizes ------------------------------------------------------------------------------------------------

TEST(GdiMetrics, FollowWidthAndScale)
{
    struct Case {
        int width;
        double scale;
        // Expected pixel values. avail_w is the width less 8 pixels on either side, so 576 gives
        // 560 and 200 gives 184; neither it nor qr_target depends on the scale.
        int base, big, line_h, avail_w, sep_band, sep_rule, qr_target;
    };
    const Case cases[] = {
        {576, 1.0, 22, 31, 29, 560, 17, 8, 414},
        {576, 0.0, 22, 31, 29, 560, 17, 8, 414},
        {576, 5.0, 66, 95, 89, 560, 53, 26, 414},
        {576, 0.2, 11, 15, 14, 560, 8, 4, 414},
        {576, -1.0, 11, 15, 14, 560, 8, 4, 414},
        {200, 1.0, 10, 14, 13, 184, 7, 3, 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " scale " + std::to_string(c.scale));
        // Raw scales pass through scale_in_use first, as 0.0 means 1.0 and others are held between
        // 0.5 and 3.0. For 5.0 the base size is therefore 22 * 3 = 66, and for 0.2 or -1.0 it is
        // 11.
        const RenderMetrics m = render_metrics(c.width, scale_in_use(c.scale));
        EXPECT_EQ(m.base_size, c.base);
        EXPECT_EQ(m.big_size, c.big);
        EXPECT_EQ(m.line_h, c.line_h);
        EXPECT_EQ(m.avail_w, c.avail_w);
        EXPECT_EQ(m.sep_band, c.sep_band);
        EXPECT_EQ(m.sep_rule, c.sep_rule);
        EXPECT_EQ(m.qr_target, c.qr_target);
    }
}

TEST(GdiMetrics, LooseScaleValues)
{
    // Null, zero and the empty string all count as not set and give the default of 1.0.
    EXPECT_EQ(scale_in_use(json(nullptr)), 1.0);
    EXPECT_EQ(scale_in_use(json(0)), 1.0);
    EXPECT_EQ(scale_in_use(json("")), 1.0);
    // Numbers written as text are accepted and parsed.
    EXPECT_EQ(scale_in_use(json("1.5")), 1.5);
    EXPECT_EQ(scale_in_use(json(9)), 3.0);
    const RenderMetrics m = render_metrics(576, scale_in_use(json("1.5")));
    EXPECT_EQ(m.base_size, 33);
    EXPECT_EQ(m.big_size, 47);
    EXPECT_EQ(m.line_h, 44);
    // A value that is set but can't be read as a number is an error; it does not fall back to the
    // default.
    EXPECT_THROW(scale_in_use(json("grand")), std::invalid_argument);
    EXPECT_THROW(scale_in_use(json::array({1})), std::invalid_argument);
}

// ---- wrapping ---------------------------------------------------------------------------------------------

TEST(GdiWrap, CutsByMeasuredWidth)
{
    struct Case {
        // A single word is never split: the 20 letters of "unmotbienplusquelong" measure 200
        // pixels and still stay on one line. A tab doesn't separate words, while runs of spaces
        // collapse to one.
        QString text;
        // Put in front of each line and counted in its width. "  aaaa bbbb" is 11 code points, 110
        // pixels, so with the indent these words no longer share a line.
        QString indent;
        // The limit itself still fits: "aaaaa bbbb" is exactly 100 pixels. A blank line inside the
        // text is kept, a final line break adds none, and empty text gives one line holding just
        // the indent.
        std::vector<QString> lines;
    };
    // 10 pixels per code point and 100 pixels available: ten code points per line.
    const Case cases[] = {
        {"aaaaa bbbb", "", {"aaaaa bbbb"}},
        {"aaaaa bbbbb", "", {"aaaaa", "bbbbb"}},
        {"aaaa bbbb cccc", "", {"aaaa bbbb", "cccc"}},
        {"aaaa bbbb cccc", "  ", {"  aaaa", "  bbbb", "  cccc"}},
        {"ab unmotbienplusquelong cd", "", {"ab", "unmotbienplusquelong", "cd"}},
        {"a  b", "", {"a b"}},
        {"   a b   ", "", {"a b"}},
        {"a\tb c", "", {"a\tb c"}},
        {"A\n\nB", "", {"A", "", "B"}},
        {"a\r\nb\u2028c\x0b" "d", "", {"a", "b", "c", "d"}},
        {"fin\n", "", {"fin"}},
        {"", "", {""}},
        {"", "  ", {"  "}},
    };
    const auto width = [](const QString& s) { return fixed_advance(s, FontRole::Regular); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(wrap_text(c.text, c.indent, 100, width), c.lines);
    }
}

// ---- line list --------------------------------------------------------------------------------------------

TEST(GdiLines, EmptyTicketGivesFiveEntries)
{
    const RenderMetrics m = render_metrics(576, 1.0);
    // A default Ticket still has a heading, a date and a closing line, because the heading falls
    // back to a fixed text when branding is empty.
    const auto lines = build_lines(Ticket{}, fixed_inputs());
    ASSERT_EQ(describe(lines), (std::vector<std::string>{"PHARMACIE - CONSEIL", "---", "Date : 05/03/2025 09:07",
                                                         "---", "Merci de votre visite !"}));
    EXPECT_EQ(text_at(lines, 0), text("PHARMACIE - CONSEIL", FontRole::Big, true));
    EXPECT_EQ(text_at(lines, 2), text("Date : 05/03/2025 09:07"));
    EXPECT_EQ(text_at(lines, 4), text("Merci de votre visite !", FontRole::Regular, true));
    // 8 + 8 for the margins, 3 text lines of 29, 2 separators of 17 and 4 blank lines of 29 at the
    // end: 16 + 87 + 34 + 116 = 253.
    EXPECT_EQ(image_height(lines, m), 253);
}

TEST(GdiLines, TestTicketGivesNineEntries)
{
    const auto lines = build_lines(make_test_ticket(), fixed_inputs());
    ASSERT_EQ(describe(lines),
              (std::vector<std::string>{"PHARMACIE - CONSEIL", "---", "Date : 05/03/2025 09:07", "---",
                                        "NOS CONSEILS", "En lien avec : Test", "- Ceci est un conseil test.", "---",
                                        "Merci de votre visite !"}));
    EXPECT_EQ(text_at(lines, 4).font, FontRole::Bold);
    EXPECT_EQ(text_at(lines, 5).font, FontRole::Bold);
    EXPECT_EQ(text_at(lines, 6).font, FontRole::Regular);
    // Six text lines and three separators this time: 16 + 174 + 51 + 116 = 357.
    EXPECT_EQ(image_height(lines, render_metrics(576, 1.0)), 357);
}

TEST(GdiLines, HeaderFollowsBranding)
{
    struct Case {
        json branding;
        // The heading down to its separator. Names are upper-cased beyond ASCII, so "ß" becomes
        // "SS", and an address or phone without a pharmacy name is left out altogether.
        std::vector<std::string> head;
    };
    const Case cases[] = {
        {{{"ticket_pharmacy_name", "Pharmacie des Écoles"},
          {"ticket_pharmacy_address", "1 rue Haute"},
          {"ticket_pharmacy_phone", "01 02 03 04 05"}},
         {"PHARMACIE DES ÉCOLES", "1 rue Haute", "Tel : 01 02 03 04 05", "---"}},
        {{{"ticket_pharmacy_name", "Große Apotheke"}}, {"GROSSE APOTHEKE", "---"}},
        {{{"ticket_pharmacy_address", "1 rue Haute"}, {"ticket_pharmacy_phone", "0102"}},
         {"PHARMACIE - CONSEIL", "---"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.branding.dump());
        Ticket ticket;
        ticket.branding = c.branding;
        const auto lines = build_lines(ticket, fixed_inputs());
        auto described = describe(lines);
        // Cuts off the rest of the ticket. A list that is too short would be padded with empty
        // strings and still fail the comparison.
        described.resize(c.head.size());
        EXPECT_EQ(described, c.head);
        EXPECT_EQ(text_at(lines, 0).font, FontRole::Big);
        // Stops one short of the end, because the last head entry is a separator and text_at would
        // throw on it.
        for (std::size_t i = 0; i + 1 < c.head.size(); ++i) {
            EXPECT_TRUE(text_at(lines, i).center);
        }
    }
}

TEST(GdiLines, ProductsPrintTheirFieldsIndented)
{
    Ticket ticket;
    // The three records cover a full product, one without a name and one with a zero price.
    // "contexte" is never printed, the nameless product gets no dash, and a price of 0 gives no
    // price line.
    ticket.conseils_payant = {
        {{"produit_nom", "Sirop"},
         {"contexte", "jamais imprime"},
         {"ticket_origine", "Toux"},
         {"phrase", "Une cuillere matin et soir pendant cinq jours"},
         {"produit_posologie", "3 fois"},
         {"produit_prix", "12,50 €"}},
        {{"phrase", "Sans nom"}, {"produit_prix", 12.0}},
        {{"produit_nom", "Gratuit"}, {"produit_prix", 0}},
    };
    auto inputs = fixed_inputs();
    // "  Une cuillere matin et soir" takes 28 of the thirty, and adding " pendant" would need 36,
    // so the phrase wraps there and its second line repeats the indent.
    inputs.metrics.avail_w = 300; // thirty regular code points
    const auto lines = build_lines(ticket, inputs);
    const std::vector<std::string> expected = {
        "---", "PRODUITS CONSEILLES", "- Sirop", "  En lien avec : Toux", "  Une cuillere matin et soir",
        "  pendant cinq jours", "  Posologie : 3 fois", "  Prix : 12,50 EUR", "  Sans nom", "  Prix : 12.0",
        "- Gratuit", "---"};
    const auto all = describe(lines);
    ASSERT_GE(all.size(), 3 + expected.size());
    // The first three entries are the heading, a separator and the date, so the product block
    // starts at index 3.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.begin() + 3 + static_cast<long>(expected.size())),
              expected);
    // Index 5 is "- Sirop": the name is bold, while the fields below it are regular.
    EXPECT_EQ(text_at(lines, 5).font, FontRole::Bold);
    EXPECT_EQ(text_at(lines, 6).font, FontRole::Regular);
    EXPECT_FALSE(text_at(lines, 6).center);
}

TEST(GdiLines, BadProductRecordsAreErrors)
{
    Ticket not_a_mapping;
    // A record has to be an object; a bare string is rejected, not taken as the product's name.
    not_a_mapping.conseils_payant = {json("Sirop")};
    EXPECT_THROW(build_lines(not_a_mapping, fixed_inputs()), std::invalid_argument);

    Ticket numeric_phrase;
    // Prices may be numbers, but a phrase must be text: 42 is refused instead of being converted.
    numeric_phrase.conseils_payant = {{{"phrase", 42}}};
    EXPECT_THROW(build_lines(numeric_phrase, fixed_inputs()), std::invalid_argument);
}

TEST(GdiLines, MentionsAndEligibilities)
{
    Ticket ticket;
    ticket.branding = {{"ticket_eligibility_header", "À vérifier"}, {"ticket_eligibility_footer", "Parlez-en"}};
    // Curly quotes are printed as straight ones. An empty mention keeps its place as a blank line.
    ticket.mentions = {"“Bien agiter”", ""};
    // Unlike an empty mention, an eligibility with an empty label prints nothing.
    ticket.eligibilities = {{{"label", "Vaccin grippe"}}, {{"label", ""}}};
    const auto lines = build_lines(ticket, fixed_inputs());
    const std::vector<std::string> expected = {"---", "\"Bien agiter\"", "", "---", "À VÉRIFIER", "- Vaccin grippe",
                                               "Parlez-en", "---"};
    const auto all = describe(lines);
    ASSERT_GE(all.size(), 3 + expected.size());
    EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.begin() + 3 + static_cast<long>(expected.size())),
              expected);
    EXPECT_EQ(text_at(lines, 4), text("\"Bien agiter\"", FontRole::Bold));
    EXPECT_EQ(text_at(lines, 5), text("", FontRole::Bold));
    // The branding text "À vérifier" is upper-cased with its accents kept; the footer below is
    // printed as given.
    EXPECT_EQ(text_at(lines, 7), text("À VÉRIFIER", FontRole::Bold, true));
    EXPECT_EQ(text_at(lines, 8), text("- Vaccin grippe", FontRole::Bold));
    EXPECT_EQ(text_at(lines, 9), text("Parlez-en", FontRole::Regular, true));
}

TEST(GdiLines, QrBlocksFollowTheClosingText)
{
    Ticket ticket;
    // The message of this block must not appear, because its image can be made.
    ticket.qr = QrBlock{.url = "https://a.example/1", .title = "Titre", .subtitle = "Sous-titre", .message = "non"};
    // With no URL the maker isn't called and the message is printed. The second extra block has a
    // URL that yields no image, so the URL itself is printed as text.
    ticket.qr_extra = {QrBlock{.url = "", .title = "", .subtitle = "", .message = "QR indisponible"},
                       QrBlock{.url = "https://b.example/2", .title = "", .subtitle = "", .message = ""}};
    // Records each request, which shows that the block without a URL never reaches the maker.
    std::vector<std::pair<std::string, int>> asked;
    const QrImageMaker maker = [&asked](const std::string& url, int target) -> std::optional<QImage> {
        asked.emplace_back(url, target);
        if (url == "https://a.example/1") {
            return grey_square(40);
        }
        return std::nullopt;
    };
    const auto inputs = fixed_inputs(576, maker);
    const auto lines = build_lines(ticket, inputs);
    const auto all = describe(lines);
    const std::vector<std::string> tail = {"Merci de votre visite !", "Titre", "Sous-titre", "[image 40x40]",
                                           "QR indisponible", "https://b.example/2"};
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<long>(tail.size()), all.end()), tail);
    // Both requests carry the 414-pixel target that goes with a width of 576.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{"https://a.example/1", 414},
                                                               {"https://b.example/2", 414}}));
    // Indices count back from the end, so the checks don't depend on what precedes the QR blocks;
    // the image sits at n - 3, which text_at can't read.
    const std::size_t n = lines.size();
    EXPECT_EQ(text_at(lines, n - 5), text("Titre", FontRole::Bold, true));
    EXPECT_EQ(text_at(lines, n - 4), text("Sous-titre", FontRole::Regular, true));
    EXPECT_EQ(text_at(lines, n - 2), text("QR indisponible", FontRole::Regular, true));
    EXPECT_EQ(text_at(lines, n - 1), text("https://b.example/2", FontRole::Regular, true));
    // Seven text lines and two separators; the image adds its height and one blank line.
    const RenderMetrics m = inputs.metrics;
    // n - 3 leaves the text lines once the two separators and the image are taken off. With n = 10
    // the height is 16 + 116 + 203 + 34 + 40 + 29 = 438.
    EXPECT_EQ(image_height(lines, m), 2 * MARGIN_PX + 4 * m.line_h + (n - 3) * m.line_h + 2 * m.sep_band + 40 + m.line_h);
}

// ---- QR images --------------------------------------------------------------------------------------------

TEST(GdiQr, ModuleSideFitsTheTarget)
{
    struct Case {
        int modules;
        int target;
        // The target divided by the module count, cut to a whole number, but never below 3. 414 /
        // 45 gives 9; 414 / 139 would give 2 and is raised to 3.
        int module_px;
        // Half of the space left over, rounded down: 45 modules of 9 pixels are 405 wide, and (576
        // - 405) / 2 = 85.5 gives 85.
        int x_at_576;
    };
    const Case cases[] = {
        {45, 414, 9, 85}, {25, 414, 16, 88}, {49, 414, 8, 92}, {138, 414, 3, 81}, {139, 414, 3, 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modules);
        EXPECT_EQ(qr_module_px(c.modules, c.target), c.module_px);
        EXPECT_EQ(centred_x(576, c.modules * c.module_px), c.x_at_576);
    }
    EXPECT_EQ(qr_module_px(49, 144), 3); // 147 pixels, wider than the 144-pixel target
}

TEST(GdiQr, MatrixDrawnWithWholeModules)
{
    // A 41-module symbol with a 2-module quiet zone: 45 modules, 9 pixels each at the 414-pixel target.
    const int symbol = 41;
    // The matrix holds just the symbol, row by row; the quiet zone is added by QrMatrix and is not
    // part of this vector.
    std::vector<bool> dark(symbol * symbol);
    for (std::size_t i = 0; i < dark.size(); ++i) {
        // An arbitrary but repeatable mix of dark and light modules. Drawing needs no decodable
        // symbol, only a known colour for each module.
        dark[i] = (i * 7 + i / 3) % 5 < 2;
    }
    const core::QrMatrix matrix(6, 2, symbol, dark);
    const QImage img = qr_image_from_matrix(matrix, 414);
    ASSERT_EQ(img.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(img.size(), QSize(405, 405));
    for (int y = 0; y < 405; ++y) {
        for (int x = 0; x < 405; ++x) {
            // Integer division maps each run of 9 pixels to one module, so x = 0 to 404 covers
            // modules 0 to 44, quiet zone included. Any blurring or shift at a module edge would
            // fail.
            const int expected = matrix.dark(x / 9, y / 9) ? BLACK : WHITE;
            ASSERT_EQ(img.pixelColor(x, y).red(), expected) << x << "," << y;
        }
    }
}

TEST(GdiQr, RealUrlAndTooLongUrl)
{
    // Encoded with the same 2-module quiet zone that make_qr_image draws, so the two sizes can be
    // compared.
    const core::QrMatrix matrix = core::encode_qr(std::string(TEST_QR_URL), 2);
    const std::optional<QImage> img = make_qr_image(std::string(TEST_QR_URL), 414);
    ASSERT_TRUE(img.has_value());
    const int module_px = qr_module_px(matrix.size(), 414);
    EXPECT_EQ(img->size(), QSize(matrix.size() * module_px, matrix.size() * module_px));
    EXPECT_EQ(img->pixelColor(module_px * 2, module_px * 2).red(), BLACK); // finder pattern corner
    // One pixel up and to the left of the symbol's corner, which pins the width of the quiet zone
    // exactly.
    EXPECT_EQ(img->pixelColor(module_px * 2 - 1, module_px * 2 - 1).red(), WHITE); // quiet zone

    const LogCapture log;
    // Lowercase text needs byte mode, where the largest QR symbol holds 2953 bytes, so 4000 can't
    // be encoded. The failure comes back as an empty optional with a debug line, not as an
    // exception.
    EXPECT_FALSE(make_qr_image(std::string(4000, 'x'), 414).has_value());
    EXPECT_TRUE(logged_once(log, spdlog::level::debug, "[GDI] QR encoder unavailable (QR code: data too long",
                            ") — QR rendered as text URL"));
}

// ---- drawing ----------------------------------------------------------------------------------------------

bool row_has_ink(const QImage& img, int y, int x0, int x1)
{
    for (int x = x0; x < x1; ++x) {
        // Half intensity is the threshold, so faint antialiased edges of glyphs don't count as
        // ink.
        if (img.pixelColor(x, y).red() < 128) {
            return true;
        }
    }
    return false;
}

// Leftmost and rightmost inked columns in the rows [y0, y1), or (-1, -1).
std::pair<int, int> ink_columns(const QImage& img, int y0, int y1)
{
    // -1 marks that no ink has been found yet, which can't be confused with column 0.
    int left = -1;
    int right = -1;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixelColor(x, y).red() < 128) {
                // The first hit has to replace the -1, since std::min would keep it for good.
                left = left < 0 ? x : std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

class GdiDraw : public ::testing::Test {
protected:
    // The three members depend on each other in this order: fonts are loaded at the base size, and
    // the measure is built from those fonts. Reordering the declarations would use a member before
    // it is initialised.
    RenderMetrics metrics = render_metrics(576, 1.0);
    FontSet fonts = detail::load_fonts(metrics.base_size, platform::default_font_folders());
    TextMeasure measure = detail::probe_measure(fonts);
};

TEST_F(GdiDraw, SeparatorsAndImagesLandOnTheirPixels)
{
    // No text entries, so every inked pixel can be predicted without knowing a font.
    const std::vector<LineEntry> lines = {Separator{}, ImageItem{grey_square(405)}, Separator{}};
    const QImage img = detail::draw_lines(lines, metrics, fonts, measure);
    ASSERT_EQ(img.format(), QImage::Format_Grayscale8);
    // Top margin, separator band, image, the blank line after an image, second band, four blank
    // lines at the end and bottom margin: 600 rows.
    ASSERT_EQ(img.size(), QSize(576, 8 + 17 + 405 + 29 + 17 + 116 + 8));
    // The first rule: 8 pixels into its band, from x = 8 to x = 568 inclusive.
    const int rule_y = 8 + 8;
    EXPECT_EQ(img.pixelColor(7, rule_y).red(), WHITE);
    EXPECT_EQ(img.pixelColor(8, rule_y).red(), BLACK);
    EXPECT_EQ(img.pixelColor(568, rule_y).red(), BLACK);
    EXPECT_EQ(img.pixelColor(569, rule_y).red(), WHITE);
    // Together with the row below, this shows that the rule is a single pixel thick.
    EXPECT_FALSE(row_has_ink(img, rule_y - 1, 0, 576));
    EXPECT_FALSE(row_has_ink(img, rule_y + 1, 0, 576));
    // The image at x = 85 below the band, then 29 blank rows before the next band's rule.
    const int top = 8 + 17;
    // The right end is inclusive, so a square 405 wide that starts at 85 ends at 489.
    EXPECT_EQ(ink_columns(img, top, top + 405), std::make_pair(85, 85 + 404));
    EXPECT_FALSE(row_has_ink(img, top - 1, 0, 576));
    EXPECT_TRUE(row_has_ink(img, top, 0, 576));
    EXPECT_TRUE(row_has_ink(img, top + 404, 0, 576));
    // Covers the blank line after the image and the 8 rows of the next band above its rule; a rule
    // drawn too early would show up here.
    for (int y = top + 405; y < top + 405 + 29 + 8; ++y) {
        EXPECT_FALSE(row_has_ink(img, y, 0, 576)) << y;
    }
    EXPECT_TRUE(row_has_ink(img, top + 405 + 29 + 8, 0, 576));
}

TEST_F(GdiDraw, TextStaysInItsBandAndCentres)
{
    // Without spaces and far wider than the page; draw_lines takes the lines as they are and has
    // to cope with it.
    const std::string url = "https://example.org/" + std::string(120, 'w');
    const std::vector<LineEntry> lines = {text("Merci de votre visite !", FontRole::Regular, true),
                                          text("Gauche", FontRole::Bold), text(url, FontRole::Regular, true)};
    const QImage img = detail::draw_lines(lines, metrics, fonts, measure);
    const int band = metrics.line_h;

    const auto [left, right] = ink_columns(img, 8, 8 + band);
    ASSERT_GE(left, 0);
    // 575 - right is the gap on the right. The tolerance allows for the space that glyphs carry on
    // either side of their ink.
    EXPECT_LE(std::abs(left - (575 - right)), 4) << left << " " << right;
    const double width = measure(QString("Merci de votre visite !"), FontRole::Regular);
    // Ties the drawn position to the measure: centring must use the same width that wrapping works
    // with.
    EXPECT_NEAR(left, (576 - width) / 2, 3);

    const auto [left2, right2] = ink_columns(img, 8 + band, 8 + 2 * band);
    EXPECT_GE(left2, MARGIN_PX);
    EXPECT_LE(left2, MARGIN_PX + 3);
    // The short word must end in the left half, which rules out centring for a line that didn't
    // ask for it.
    EXPECT_LT(right2, 288);

    // A centred line wider than the page starts at the margin and runs to the right edge.
    const auto [left3, right3] = ink_columns(img, 8 + 2 * band, 8 + 3 * band);
    EXPECT_GE(left3, MARGIN_PX);
    EXPECT_LE(left3, MARGIN_PX + 3);
    EXPECT_GE(right3, 570);
    // Nothing is drawn in the margins above and below the text.
    for (int y : {0, 7, 8 + 3 * band, img.height() - 1}) {
        EXPECT_FALSE(row_has_ink(img, y, 0, 576)) << y;
    }
}

// ---- whole renders ----------------------------------------------------------------------------------------

TEST(GdiRender, SizesOfKnownTickets)
{
    const QImage empty = render(Ticket{}, 576, 1.0, NOW);
    EXPECT_EQ(empty.format(), QImage::Format_Grayscale8);
    // The same height as with the fixed-advance measure, since no line of the empty ticket wraps
    // in the real fonts either.
    EXPECT_EQ(empty.size(), QSize(576, 253));
    EXPECT_EQ(render(make_test_ticket(), 576, 1.0, NOW).size(), QSize(576, 357));
    // Three text lines and two separators at the smaller metrics, 121 rows in all; the heading
    // still has to fit on one line within 184 pixels.
    EXPECT_EQ(render(Ticket{}, 200, 1.0, NOW).size(), QSize(200, 8 + 8 + 3 * 13 + 2 * 7 + 4 * 13));
    EXPECT_THROW(render(Ticket{}, 0), std::invalid_argument);
}

TEST(GdiRender, QrCodePastedCentredAndExact)
{
    const Ticket ticket = make_test_ticket(nullptr, true);
    const QImage img = render(ticket, 576, 1.0, NOW);
    const core::QrMatrix matrix = core::encode_qr(std::string(TEST_QR_URL), 2);
    const int module_px = qr_module_px(matrix.size(), 414);
    const int side = matrix.size() * module_px;
    // Eight text lines and three separators above the image, which is followed by one blank line.
    const int expected_top = 8 + 8 * 29 + 3 * 17;
    ASSERT_EQ(img.size(), QSize(576, expected_top + side + 29 + 4 * 29 + 8));
    const int x0 = centred_x(576, side);
    // Compares each pixel of the pasted image, so resampling or an offset of a single pixel
    // between build_lines and the final drawing would be noticed.
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int expected = matrix.dark(x / module_px, y / module_px) ? BLACK : WHITE;
            ASSERT_EQ(img.pixelColor(x0 + x, expected_top + y).red(), expected) << x << "," << y;
        }
    }
}

TEST(GdiRender, MissingFontsFallBackWithTheSameSpacing)
{
    // An empty folder makes the lookup fail wherever the test runs, whatever fonts are installed
    // there.
    const QTemporaryDir no_fonts;
    ASSERT_TRUE(no_fonts.isValid());
    RenderOptions options;
    options.now = NOW;
    options.font_folders = {no_fonts.path().toStdString()};

    const LogCapture log;
    const QImage fallback = render(make_test_ticket(), options);
    // Line height comes from the metrics and not from the loaded font, so the fallback leaves the
    // layout height unchanged.
    EXPECT_EQ(fallback.size(), QSize(576, 357));
    EXPECT_TRUE(logged_once(log, spdlog::level::warn, "[GDI] system fonts unavailable (", ") — fallback default"));
    EXPECT_TRUE(row_has_ink(fallback, 8 + 29 + 8, 0, 576)); // the first rule is still drawn

    const FontSet fonts = detail::load_fonts(22, options.font_folders);
    // All three roles share the one built-in font, so bold and big text lose their distinction but
    // still print.
    EXPECT_EQ(fonts.regular, platform::builtin_bitmap_font());
    EXPECT_EQ(fonts.bold, fonts.regular);
    EXPECT_EQ(fonts.big, fonts.regular);
}

TEST(GdiRender, FontsComeFromTheStandInFiles)
{
    const FontSet fonts = detail::load_fonts(22, platform::default_font_folders());
    EXPECT_EQ(fonts.regular.pixelSize(), 22);
    EXPECT_EQ(fonts.bold.pixelSize(), 22);
    // The big font takes the big_size that goes with a base size of 22.
    EXPECT_EQ(fonts.big.pixelSize(), 31);
    EXPECT_LT(fonts.regular.weight(), fonts.bold.weight());
    EXPECT_EQ(fonts.big.weight(), fonts.bold.weight());
    const TextMeasure measure = detail::probe_measure(fonts);
    // The roles must measure differently with real fonts; equal widths would suggest that one file
    // had been loaded for all of them.
    EXPECT_GT(measure("Merci", FontRole::Bold), measure("Merci", FontRole::Regular));
    EXPECT_GT(measure("Merci", FontRole::Big), measure("Merci", FontRole::Bold));
}

TEST(GdiRender, ConcurrentRendersAgree)
{
    Ticket ticket = make_test_ticket(nullptr, true);
    // Long enough to wrap, so the threads also run the text measuring at the same time and not
    // just the drawing.
    ticket.mentions = {"Un texte assez long pour passer sur plusieurs lignes du ticket imprime en magasin"};
    const QImage reference = render(ticket, 576, 1.0, NOW);
    // std::launch::async forces a separate thread; the default policy could defer the work until
    // get() and hide a conflict. Capturing by reference is sound because both results are
    // collected before ticket goes out of scope.
    auto first = std::async(std::launch::async, [&] { return render(ticket, 576, 1.0, NOW); });
    auto second = std::async(std::launch::async, [&] { return render(ticket, 576, 1.0, NOW); });
    // QImage equality compares the contents, so a single differing pixel fails the test.
    EXPECT_EQ(first.get(), reference);
    EXPECT_EQ(second.get(), reference);
}

// ---- font lookup ------------------------------------------------------------------------------------------

TEST(PlatformFonts, WindowsNamesResolveToStandIns)
{
    EXPECT_EQ(platform::font_stand_in("arial.ttf"), "LiberationSans-Regular.ttf");
    // File names are matched without regard to case.
    EXPECT_EQ(platform::font_stand_in("ARIALBD.TTF"), "LiberationSans-Bold.ttf");
    EXPECT_EQ(platform::font_stand_in("times.ttf"), std::nullopt);

    const QTemporaryDir first;
    const QTemporaryDir second;
    const std::filesystem::path a = first.path().toStdString();
    const std::filesystem::path b = second.path().toStdString();
    // Opening and closing is enough: resolve_font_file looks for the name and doesn't read the
    // contents.
    std::FILE* f = std::fopen((b / "LiberationSans-Bold.ttf").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(platform::resolve_font_file("arialbd.ttf", {a.string(), b.string()}),
              (b / "LiberationSans-Bold.ttf").string());
    EXPECT_EQ(platform::resolve_font_file("arial.ttf", {a.string(), b.string()}), std::nullopt);
    // A folder holding the Windows file itself wins over a later stand-in.
    f = std::fopen((a / "arialbd.ttf").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(platform::resolve_font_file("arialbd.ttf", {a.string(), b.string()}), (a / "arialbd.ttf").string());
    // An empty file is no font.
    EXPECT_THROW(platform::open_font_file("arialbd.ttf", 22, {a.string()}), platform::FontUnavailable);
    // A file that can't be found raises the same exception type as one that can't be used, so a
    // caller needs to handle just one.
    EXPECT_THROW(platform::open_font_file("arial.ttf", 22, {a.string()}), platform::FontUnavailable);
}

} // namespace
} // namespace velmora::ticket_printer::gdi
