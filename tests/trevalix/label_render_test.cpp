#include "trevalix/label_render.h"

#include <cmath>

#include <gtest/gtest.h>

#include "trevalix/label_text_fit.h"

namespace velmora::trevalix::label_render_test {

// Must stay too long for six lines at 8 pt, since the roll case below expects it to be cut there.
// Its first 20 bytes are also relied on by the soiled-text case.
const std::string LONG_POSOLOGY =
    "1 comprimé matin et soir pendant 7 jours à prendre au cours des repas avec un grand verre d'eau sans "
    "le croquer ni l'écraser et ne pas dépasser trois comprimés par jour sauf avis contraire du médecin traitant "
    "ou du pharmacien de garde en cas de douleur persistante ou de fièvre élevée pendant plus de trois jours";

// Compares with WHITE exactly, so even a faint antialiased pixel counts as ink.
bool all_white(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) != WHITE) {
                return false;
            }
        }
    }
    return true;
}

// The darkest row band's vertical extent: [first, last] rows with ink.
std::pair<int, int> inked_rows(const QImage& image)
{
    // Both stay -1 when no pixel is dark enough, so a blank image gives {-1, -1}.
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                first = first < 0 ? y : first;
                last = y;
                // One dark pixel settles the row; this leaves the column loop only, and the scan
                // goes on with the next row.
                break;
            }
        }
    }
    return {first, last};
}

// Characters of average width in one default line, rounded down. The 324 is the default geometry's
// usable width, so it has to change along with the default margins or width.
int chars_per_line()
{
    const TextMeasure measure;
    return static_cast<int>(324 / average_char_width(measure, label_font_pt(8, 203, false)));
}

TEST(LabelGeometryAndFonts, DefaultGeometryAndLineCounts)
{
    // The side inset is 12 pixels of padding plus 2 of margin, so 352 - 2 × 14 leaves 324 across,
    // and 136 - 2 × 2 leaves 132 down.
    EXPECT_EQ(label_geometry(LabelLayout{}), (LabelGeometry{203, 352, 136, 2, 14, 324, 132}));
    // 132 / 26 gives five whole lines. A roll has no height to divide and gets eight; margins
    // larger than the label give zero, not a negative count.
    EXPECT_EQ(total_lines(), 5);
    EXPECT_EQ(total_lines(LabelLayout{.height_mm = std::nullopt}), 8);
    EXPECT_EQ(total_lines(LabelLayout{.height_mm = 1.0, .margin_mm = 4.0}), 0);
    // 2 mm is 16 pixels, less than the two insets of 14, so the width is held at 1.
    EXPECT_EQ(label_geometry(LabelLayout{.width_mm = 2.0}).avail_w, 1);
    const std::pair<int, int> heights[] = {{10, 12}, {23, 26}, {30, 34}, {50, 57}};
    for (const auto& [px, expected] : heights) {
        EXPECT_EQ(line_height_px(px), expected) << px;
    }
    // Patient and medicine take two of the five lines. Header and telephone take two more on a
    // fixed label, leaving one, but on a roll they leave the posology's six untouched.
    EXPECT_EQ(posologie_capacity(), chars_per_line() * 3);
    EXPECT_EQ(posologie_capacity(LabelLayout{.height_mm = std::nullopt, .show_pharmacie = true, .show_telephone = true}),
              chars_per_line() * 6);
    EXPECT_EQ(posologie_capacity(LabelLayout{.show_pharmacie = true, .show_telephone = true}), chars_per_line());
}

TEST(LabelGeometryAndFonts, TextsAreNormalisedAndFittedByWidth)
{
    EXPECT_EQ(normalized_label_text(" a\t\u00a0 b\n c  "), "a b c");
    EXPECT_EQ(normalized_label_text("e\u0301"), QString::fromUtf8("é"));

    const TextMeasure measure;
    const QFont font = label_font(23, false);
    const QString words = "un deux trois quatre cinq";
    // Wide enough for three words with the ellipsis but not for a fourth, so whole words are
    // dropped from the end.
    const int three = static_cast<int>(measure.width(QString::fromUtf8("un deux trois…"), font)) + 1;
    EXPECT_EQ(ellipsize(measure, words, font, three), QString::fromUtf8("un deux trois…"));
    // The ellipsis is added even to text that fits, so a caller should use this only once it knows
    // something was cut. It is also returned when it is itself too wide.
    EXPECT_EQ(ellipsize(measure, "un", font, 1000), QString::fromUtf8("un…"));
    EXPECT_EQ(ellipsize(measure, "abcdef", font, 1), QString::fromUtf8("…"));

    // A word wider than the line is split between characters with no hyphen. Only the space at a
    // break disappears, hence the join without it.
    const QStringList cut = wrap_text(measure, "abcdefghij ab", font, static_cast<int>(measure.width("abcd", font)));
    ASSERT_GE(cut.size(), 3);
    EXPECT_EQ(cut.join(""), "abcdefghijab");
    EXPECT_TRUE(wrap_text(measure, "   ", font, 100).isEmpty());

    const FittedLines empty = fit_lines(measure, "", font, 100, 0);
    EXPECT_TRUE(empty.lines.isEmpty());
    EXPECT_FALSE(empty.truncated);
    EXPECT_TRUE(fit_lines(measure, "x", font, 100, 0).truncated);
    const int two_words = static_cast<int>(std::ceil(measure.width("aa bb", font)));
    const FittedLines exact = fit_lines(measure, "aa bb cc", font, two_words, 2);
    EXPECT_EQ(exact.lines, QStringList({"aa bb", "cc"}));
    EXPECT_FALSE(exact.truncated);
    // The text left over forces an ellipsis onto the last line, and "aa bb…" no longer fits, so
    // "bb" goes too.
    const FittedLines one = fit_lines(measure, "aa bb cc", font, two_words, 1);
    EXPECT_EQ(one.lines, QStringList({QString::fromUtf8("aa…")}));
    EXPECT_TRUE(one.truncated);

    // The size steps down from 14 pt until the whole text fits, here at 10. If the largest size is
    // below the smallest, as with 6 and 8, the smallest wins.
    const FittedLine shrunk = fit_one_line(measure, "NOM PRENOM", true, 14, 6, 
                                           static_cast<int>(std::ceil(measure.width("NOM PRENOM", label_font_pt(10, 203, true)))), 203);
    EXPECT_EQ(shrunk.pt, 10);
    EXPECT_EQ(shrunk.text, "NOM PRENOM");
    EXPECT_EQ(fit_one_line(measure, "NOM", true, 6, 8, 1000, 203).pt, 8);
}

TEST(LabelRender, ControlAndBidirectionalCharactersAreDroppedBeforeTheLabelIsMeasuredOrDrawn)
{
    // Read off a prescription or typed: a right-to-left override would draw the rest backwards, a NUL or a run of
    // controls would be measured (and wrapped) as glyphs that are then not what the label says.
    const std::string rlo = "\u202E";
    // Built by count because a "\0" literal would convert to an empty string.
    const std::string nul(1, '\0');
    const std::string bells(12, '\a');
    // Controls vanish without leaving a gap, but a tab is white space and becomes a single space.
    EXPECT_EQ(normalized_label_text("DUPONT" + rlo + " Marie" + nul + "\tX"), "DUPONT Marie X");
    EXPECT_EQ(normalized_label_text(rlo + nul + "\t"), "");

    const LabelSpec clean {"DUPONT Marie",      "DOLIPRANE 500 mg", LONG_POSOLOGY,
                           "Pharmacie du Port", "01 02 03 04 05",   "01/02/2025"};
    LabelSpec soiled = clean;
    soiled.patient = rlo + "DUPONT" + nul + " Marie" + bells;
    soiled.medicament = "DOLI" + bells + "PRANE" + rlo + "\t500 mg";
    // The offset is in bytes: "1 comprimé matin et" takes 20 because é is two in UTF-8, so the
    // rest starts at " soir".
    soiled.posologie = "1 comprimé" + nul + bells + bells + " matin" + rlo + "\tet" + LONG_POSOLOGY.substr(20);
    soiled.pharmacie = "Pharmacie" + bells + " du Port" + rlo;
    soiled.telephone = "01 02" + nul + " 03 04 05";
    for (const LabelLayout& layout :
         {LabelLayout {.show_pharmacie = true, .show_telephone = true}, LabelLayout {.height_mm = std::nullopt}}) {
        const RenderedLabel expected = render_label(clean, layout);
        const RenderedLabel printed = render_label(soiled, layout);
        EXPECT_EQ(printed.info, expected.info);
        EXPECT_TRUE(printed.image == expected.image) << "the label differs from the one of the clean texts";
    }
}

TEST(LabelRender, EmptyLabelsAreWhiteAtTheirSize)
{
    const RenderedLabel fixed = render_label({});
    EXPECT_EQ(fixed.image.size(), QSize(352, 136));
    EXPECT_EQ(fixed.image.format(), QImage::Format_Grayscale8);
    EXPECT_TRUE(all_white(fixed.image));
    // With no patient or medicine, all five lines count towards the capacity.
    EXPECT_EQ(fixed.info, (RenderInfo{8, false, false, false, 0, 17.0, chars_per_line() * 5}));

    const RenderedLabel roll = render_label({}, LabelLayout{.height_mm = std::nullopt});
    // An empty roll keeps one line: 26 + 2 × 2 = 30 pixels, or 3.75 mm, reported as 3.8.
    EXPECT_EQ(roll.image.size(), QSize(352, 30));
    EXPECT_EQ(roll.info.height_mm, 3.8);
}

TEST(LabelRender, PosologyTakesTheRoomTheFixedBlocksLeave)
{
    const LabelSpec patient_and_medicine{"DUPONT Marie", "DOLIPRANE 500 mg", LONG_POSOLOGY, "", "", "01/02/2025"};
    const RenderedLabel full = render_label(patient_and_medicine);
    EXPECT_EQ(full.info.lines, 3);
    EXPECT_TRUE(full.info.truncated);
    EXPECT_TRUE(full.info.posologie_truncated);
    EXPECT_FALSE(full.info.medicament_truncated);

    LabelSpec two_line_medicine = patient_and_medicine;
    two_line_medicine.medicament = "AMOXICILLINE ACIDE CLAVULANIQUE BIOGARAN 1 g/125 mg poudre pour suspension";
    EXPECT_EQ(render_label(two_line_medicine).info.lines, 2);
    EXPECT_EQ(render_label({.posologie = LONG_POSOLOGY}).info.lines, 5);

    LabelSpec three_line_medicine = patient_and_medicine;
    // A medicine too long for its share is cut and flagged on its own, and the short posology
    // still gets a line.
    three_line_medicine.medicament = LONG_POSOLOGY;
    three_line_medicine.posologie = "1 cp";
    const RenderInfo cut_medicine = render_label(three_line_medicine).info;
    EXPECT_TRUE(cut_medicine.truncated);
    EXPECT_TRUE(cut_medicine.medicament_truncated);
    EXPECT_FALSE(cut_medicine.posologie_truncated);

    // One patient line, one medicine line and six of posology make 8 × 26 + 4 = 212 pixels.
    const RenderedLabel roll = render_label(patient_and_medicine, LabelLayout{.height_mm = std::nullopt});
    EXPECT_EQ(roll.info.lines, 6);
    EXPECT_EQ(roll.image.height(), 212);
    EXPECT_EQ(roll.info.height_mm, 26.5);
    EXPECT_TRUE(roll.info.posologie_truncated);

    // 14 pt on the default geometry: a patient line and a two-line medicine take 135 of the 132 pixels.
    const LabelLayout large{.font_pt_max = 14, .font_pt_min = 14};
    // With no line left, the posology is not drawn at all, and this is reported as truncation.
    const RenderInfo crowded = render_label(two_line_medicine, large).info;
    EXPECT_EQ(crowded.lines, 0);
    EXPECT_TRUE(crowded.posologie_truncated);
    EXPECT_EQ(crowded.max_chars_estimate, 0);
}

TEST(LabelRender, RightHandTextIsThePageMarkerOrTheDateWhenThereIsRoom)
{
    // Looks for ink in the first line's band at the right, ending at 338, where the 14-pixel inset
    // begins. The patient must be short enough not to reach x = 250.
    const auto right_ink = [](const LabelSpec& spec, const LabelLayout& layout = {}) {
        const QImage image = render_label(spec, layout).image;
        for (int y = 0; y < 30; ++y) {
            for (int x = 250; x < 338; ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    return true;
                }
            }
        }
        return false;
    };
    const LabelSpec dated{.patient = "DUPONT", .date = "01/02/2025"};
    EXPECT_TRUE(right_ink(dated));
    EXPECT_FALSE(right_ink(dated, LabelLayout{.show_date = false}));
    EXPECT_TRUE(right_ink({.date = "01/02/2025"}));
    LabelSpec wide = dated;
    wide.patient = "MMMMMMMMMMMMMM MMMMMMM";
    const RenderedLabel dropped = render_label(wide);
    EXPECT_FALSE(dropped.info.truncated);
    // The marker replaces the date: rendering "1/2" differs from rendering the date.
    LabelSpec paged = dated;
    paged.page = "1/2";
    EXPECT_NE(render_label(paged).image, render_label(dated).image);
    paged.date.clear();
    // Once a page marker is set, the date has no effect on the image, whether empty or "x".
    EXPECT_EQ(render_label(paged).image, render_label({.patient = "DUPONT", .date = "x", .page = "1/2"}).image);
}

TEST(LabelRender, HeaderOnTopAndTelephoneOnTheBottomMargin)
{
    const LabelLayout both{.show_pharmacie = true, .show_telephone = true};
    const LabelSpec spec{.patient = "DUPONT", .medicament = "DOLIPRANE", .posologie = LONG_POSOLOGY,
                         .pharmacie = "Pharmacie du Centre", .telephone = "01 23 45 67 89"};
    const RenderedLabel label = render_label(spec, both);
    EXPECT_EQ(label.info.lines, 1);
    const auto [first, last] = inked_rows(label.image);
    // The first ink lies within the top line and the last within the bottom one, without entering
    // the 2-pixel margin.
    EXPECT_LT(first, 2 + 26);
    EXPECT_GT(last, 136 - 2 - 26);
    EXPECT_LE(last, 136 - 2);
}

} // namespace velmora::trevalix::label_render_test
