// The shipped stand-in forms and vouchers as a reader sees them: every label apart from every box and every
// other label, each label above or beside its field, a field off the page without a label; every box group in
// its form's columns with the meaning of each box printed beside it, and the zones whose names mislead labelled
// by what the form prints there; every free input and typed complement bounded; and every text field, filled
// with the longest text its zone receives (a typed text at its input's bound), drawn whole inside its box at a
// readable size.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ameli/ameli_apparence.h"
#include "ameli/ameli_etape_aod_e3.h"
#include "ameli/ameli_pdf.h"
#include "ameli/ameli_util.h"
#include "ameli/fiches_catalogue.h"
#include "ameli/fiches_complements.h"
#include "ameli/step_module.h"
#include "ameli_fixtures.h"
#include "drawn_content.h"

namespace velmora::ameli {
namespace stand_in_layout_test {

namespace fs = std::filesystem;
using fixtures::Box;

// Lower bound on the font size of a drawn line, read by the last test of the file; a line at
// exactly 6.0 passes.
constexpr double SMALLEST_SIZE = 6.0;

// Walks the whole shipped tree, so the vouchers come out along with the official forms; a test
// that wants the forms alone filters on the folder name.
std::vector<fs::path> shipped_pdfs()
{
    std::vector<fs::path> out;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fixtures::shipped_ameli())) {
        if (entry.is_regular_file() && entry.path().extension() == ".pdf") {
            out.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting makes failures come out in the same
    // order from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// Builds the identifier the catalogue and the tables below use from the last folder and the file
// name: fiches/avk/01_evaluation.pdf gives "avk/01_evaluation". It means something only for a file
// lying under fiches/<theme>/.
FormId form_id(const fs::path& pdf)
{
    return pdf.parent_path().filename().string() + "/" + pdf.stem().string();
}

// Takes the page index counted from zero, as the loops hold it, and prints it counted from one:
// index 0 reads "p.1".
std::string where(const fs::path& pdf, std::size_t page)
{
    return fs::relative(pdf, fixtures::shipped_ameli()).string() + " p." + std::to_string(page + 1);
}

// Prints left, bottom, right, top, the order of a PDF /Rect, so the numbers of a failure can be
// set against the form's own.
std::string shown(const Box& b)
{
    return "[" + apparence::deux_decimales(b.x0) + " " + apparence::deux_decimales(b.y0) + " "
        + apparence::deux_decimales(b.x1) + " " + apparence::deux_decimales(b.y1) + "]";
}

// What is printed on a page and what can be filled on it, kept apart: frames are strokes of the
// page's drawing, widgets are the rectangles of the fields. A label is tested against both, since
// a frame need not coincide with the field it surrounds.
struct PageLayout {
    std::vector<fixtures::DrawnText> labels;
    std::vector<Box> frames;
    std::vector<std::pair<std::string, Box>> widgets; // full field name, rectangle
};

// Reads the labels and frames from the page's drawing and the fields from its annotations. A field
// that has no widget in this page's /Annots is therefore absent from the result, which is how the
// callers recognise a field off the page.
PageLayout layout_of(QPDFObjectHandle page)
{
    const fixtures::Drawing drawing = fixtures::read_drawing(page);
    // Aggregate initialisation by position: the order must stay that of the members, with the
    // widgets empty until the loop below fills them.
    PageLayout out {drawing.texts, drawing.strokes, {}};
    QPDFObjectHandle annots = page.getKey("/Annots");
    // A page without annotations has no /Annots array; it keeps an empty widget list instead of
    // failing.
    if (annots.isArray()) {
        for (QPDFObjectHandle annot : annots.aitems()) {
            // Other annotations, links for instance, are not fields and must not take part in the
            // overlap checks.
            if (annot.getKey("/Subtype").isNameAndEquals("/Widget")) {
                out.widgets.emplace_back(_nom_complet(annot), fixtures::rect_of(annot));
            }
        }
    }
    return out;
}

// A label beside a field ends left of it within its height; a label above it starts no lower than its top.
bool above_or_beside(const Box& label, const Box& field)
{
    // PDF heights grow upwards, so y0 is the bottom edge and y1 the top. For a field spanning x
    // 100 to 300 and y 50 to 70, a label ending at x 95 between y 55 and 65 is beside it. Touching
    // edges are accepted.
    const bool beside = label.x1 <= field.x0 && label.y0 >= field.y0 && label.y1 <= field.y1;
    // Height alone decides this case: for the same field, a label whose bottom is at y 72 counts
    // as above it wherever it stands across the page.
    const bool above = label.y0 >= field.y1;
    return beside || above;
}

// The catalogue's printed label of every field of a form.
std::map<std::string, std::string> questions_of(const FormId& fiche)
{
    // The catalogue object is local, so the map below holds its own copies of the strings and
    // outlives it.
    const AmeliFiches fiches(fixtures::shipped_ameli(), compiled_step_modules());
    std::map<std::string, std::string> out;
    for (const CatalogueField& field : fiches.champs(fiche)) {
        // Keyed by the exact field name, blanks included, because the callers look it up with the
        // widget's full name. A field without a question is expected to be labelled with its own
        // name.
        out[*field.champ] = field.question.value_or(*field.champ);
    }
    return out;
}

// Goes through each file page by page for the geometry, gathering along the way the fields seen
// and the labels printed, then uses both gatherings once the pages are done to check the fields
// that no page shows.
TEST(StandInLayout, NoLabelCrossesABoxOrAnotherLabelAndEachSitsAboveOrBesideItsField)
{
    const std::vector<fs::path> pdfs = shipped_pdfs();
    // Without a minimum, a wrong folder or an empty one would leave nothing to loop over and the
    // test would pass having checked nothing.
    ASSERT_GE(pdfs.size(), 20u);
    for (const fs::path& pdf : pdfs) {
        QPDF doc;
        doc.processFile(pdf.string().c_str());
        // Two levels up from the file: fiches/avk/01_evaluation.pdf is a form of the catalogue.
        // Any other PDF gets an empty question map, so the search for each field's label is
        // skipped for it while the overlap checks still apply.
        const bool official_form = pdf.parent_path().parent_path().filename() == "fiches";
        const std::map<std::string, std::string> questions
            = official_form ? questions_of(form_id(pdf)) : std::map<std::string, std::string> {};
        // Both collections span the whole document: a field missing from page 1 may stand on page
        // 3, so whether it is off the page is known only after the last page.
        std::set<std::string> on_a_page;
        std::vector<std::string> printed;
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const PageLayout page = layout_of(pages[p].getObjectHandle());
            // If no text were read from a page, the label checks below would pass with nothing to
            // compare; this stops the test instead.
            ASSERT_FALSE(page.labels.empty()) << where(pdf, p);
            for (std::size_t i = 0; i < page.labels.size(); ++i) {
                const Box label = page.labels[i].box();
                printed.push_back(page.labels[i].text);
                // Starting at i + 1 compares each pair once and keeps a label from being compared
                // with itself.
                for (std::size_t j = i + 1; j < page.labels.size(); ++j) {
                    EXPECT_FALSE(fixtures::overlap(label, page.labels[j].box()))
                        << where(pdf, p) << ": \"" << page.labels[i].text << "\" crosses \"" << page.labels[j].text
                        << "\"";
                }
                for (const Box& frame : page.frames) {
                    EXPECT_FALSE(fixtures::overlap(label, frame))
                        << where(pdf, p) << ": \"" << page.labels[i].text << "\" " << shown(label)
                        << " crosses the frame " << shown(frame);
                }
                for (const auto& [name, rect] : page.widgets) {
                    EXPECT_FALSE(fixtures::overlap(label, rect))
                        << where(pdf, p) << ": \"" << page.labels[i].text << "\" crosses the field " << name;
                }
            }
            for (std::size_t i = 0; i < page.widgets.size(); ++i) {
                on_a_page.insert(page.widgets[i].first);
                for (std::size_t j = i + 1; j < page.widgets.size(); ++j) {
                    EXPECT_FALSE(fixtures::overlap(page.widgets[i].second, page.widgets[j].second))
                        << where(pdf, p) << ": the fields " << page.widgets[i].first << " and " << page.widgets[j].first
                        << " cross";
                }
            }
            for (const auto& [name, rect] : page.widgets) {
                // A field the catalogue does not describe has no expected label, and is held only
                // to the overlap rules.
                const auto question = questions.find(name);
                if (question == questions.end()) {
                    continue;
                }
                // The text must match the catalogue's question exactly and the position must suit
                // this field, both on the same label: a right text elsewhere, or another label
                // standing next to the field, is not enough.
                const bool placed = std::any_of(page.labels.begin(), page.labels.end(), [&](const auto& label) {
                    return label.text == question->second && above_or_beside(label.box(), rect);
                });
                EXPECT_TRUE(placed) << where(pdf, p) << ": no label \"" << question->second
                                    << "\" above or beside the field " << name;
            }
        }
        // A field on no page prints no label either.
        for (QPDFFormFieldObjectHelper& field : QPDFAcroFormDocumentHelper(doc).getFormFields()) {
            // The names come here from the form's field tree, which also lists fields without a
            // place on a page; those seen in the page loop are skipped.
            const std::string name = field.getFullyQualifiedName();
            if (on_a_page.contains(name)) {
                continue;
            }
            const auto question = questions.find(name);
            // Both the raw name and the question are looked for, since either could have been
            // printed. The set merges them when they are equal, so one stray label is not reported
            // twice.
            for (const std::string& text :
                 std::set<std::string> {name, question == questions.end() ? name : question->second}) {
                EXPECT_EQ(std::count(printed.begin(), printed.end(), text), 0)
                    << fs::relative(pdf, fixtures::shipped_ameli()) << ": the field off the page " << name
                    << " prints its label";
            }
        }
    }
}

// One box of a group as the page shows it: its rectangle, its export value and the caption printed beside it.
struct DrawnBox {
    Box rect;
    std::string value;
    std::string caption;
};

// A box's normal appearance holds one entry per state. The one that is not /Off is its export
// value, returned without the slash: keys /1 and /Off give "1". A box with no other state gives an
// empty string.
std::string export_value(QPDFObjectHandle widget)
{
    for (const std::string& key : widget.getKey("/AP").getKey("/N").getKeys()) {
        if (key != "/Off") {
            return key.substr(1);
        }
    }
    return {};
}

// The radio groups of a page by field name, each box with the caption that starts just right of it.
std::map<std::string, std::vector<DrawnBox>> box_groups(QPDFObjectHandle page)
{
    const std::vector<fixtures::DrawnText> texts = fixtures::read_drawing(page).texts;
    std::map<std::string, std::vector<DrawnBox>> out;
    QPDFObjectHandle annots = page.getKey("/Annots");
    // A page without an /Annots array yields an empty list, hence no group.
    for (QPDFObjectHandle annot : annots.isArray() ? annots.getArrayAsVector() : std::vector<QPDFObjectHandle> {}) {
        QPDFObjectHandle parent = annot.getKey("/Parent");
        // 32768 is bit 16 of the field flags, which PDF assigns to radio buttons. It is read on
        // the parent because the boxes of a group are children of one field; testing that the
        // parent is a dictionary first lets annotations without one fall through to the skip.
        const bool radio = parent.isDictionary() && parent.getKey("/Ff").isInteger()
            && (parent.getKey("/Ff").getIntValue() & 32768) != 0;
        if (!radio) {
            continue;
        }
        DrawnBox box {fixtures::rect_of(annot), export_value(annot), {}};
        for (const fixtures::DrawnText& text : texts) {
            const Box b = text.box();
            // The caption must start at most 4 units right of the box and share some height with
            // it. For a box spanning x 100 to 110, a text starting at 112 is taken and one
            // starting at 116 is not. When none fits, the caption stays empty and the column check
            // of the test fails.
            if (b.x0 >= box.rect.x1 && b.x0 <= box.rect.x1 + 4 && b.y1 > box.rect.y0 && b.y0 < box.rect.y1) {
                box.caption = text.text;
            }
        }
        out[_nom_complet(annot)].push_back(box);
    }
    for (auto& [name, boxes] : out) {
        // The annotations may be stored in another order than the one on the page; sorting on the
        // left edge gives the reading order that the test compares with the column orders.
        std::sort(boxes.begin(), boxes.end(),
                  [](const DrawnBox& a, const DrawnBox& b) { return a.rect.x0 < b.rect.x0; });
    }
    return out;
}

// Every box group of the official forms reads left to right in one of the forms' column orders, favourable
// answer first; a named state prints its own name and a bare export value its column's meaning. Which digit
// stands in which column is the steps' reading of the catalogue, checked against what they tick by
// `StandInsBoxes`.
TEST(StandInLayout, EveryBoxGroupReadsFavourableFirstWithTheMeaningOfEachValue)
{
    // A group must match one of these lists whole, in order, length and case: "NON" before "OUI"
    // fails, and so does a lone "Oui".
    const std::set<std::vector<std::string>> column_orders {
        {"A", "PA", "NA"}, {"OUI", "NON"}, {"Oui", "Non"}, {"Bonne", "Faible", "Non"}};
    // Export values that say nothing to a reader. Their boxes must print something else, while a
    // value such as "PA" must be its own caption.
    const std::set<std::string> digits {"0", "1", "2"};
    std::size_t groups = 0;
    std::size_t digit_groups = 0;
    for (const fs::path& pdf : shipped_pdfs()) {
        if (pdf.parent_path().parent_path().filename() != "fiches") {
            continue;
        }
        QPDF doc;
        doc.processFile(pdf.string().c_str());
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
        for (std::size_t p = 0; p < pages.size(); ++p) {
            for (const auto& [name, boxes] : box_groups(pages[p].getObjectHandle())) {
                const std::string label = where(pdf, p) + " / " + name;
                std::vector<std::string> captions;
                bool by_digit = false;
                for (const DrawnBox& box : boxes) {
                    captions.push_back(box.caption);
                    // This rejects only a caption repeating the digit; that it is a proper column
                    // heading is settled by the column order check after the loop.
                    if (digits.contains(box.value)) {
                        by_digit = true;
                        EXPECT_NE(box.caption, box.value)
                            << label << ": the box of \"" << box.value << "\" prints its export value, not its meaning";
                    } else {
                        EXPECT_EQ(box.caption, box.value) << label;
                    }
                }
                EXPECT_TRUE(column_orders.contains(captions))
                    << label << ": columns read " << ::testing::PrintToString(captions);
                ++groups;
                digit_groups += by_digit ? 1 : 0;
            }
        }
    }
    // These minimums make the test fail if the reading of the groups breaks and finds few or none;
    // the second does the same for the groups with digits.
    EXPECT_GT(groups, 100u);
    EXPECT_GT(digit_groups, 40u);
}

// Zones whose field name is not what the form prints there: the label each carries on its page.
TEST(StandInLayout, ZonesAreLabelledByWhatTheFormPrintsThere)
{
    struct Expected {
        const char* fiche;
        const char* field;
        const char* label;
    };
    // The two zones of anticancer/00_liaison are crossed: the field named after the exchanges
    // prints the points of attention, and the one named after the points of attention prints the
    // exchanges. Putting these labels back in line with the field names would break what a reader
    // sees.
    const std::vector<Expected> table {
        {"anticancer/00_liaison", "008 Echanges", "Points d'attention / alertes (effets indésirables signalés)"},
        {"anticancer/00_liaison", "008 Point attention/alertes 1", "Échanges avec le service hospitalier"},
        {"avk/00_adhesion", "Adresse_2", "Adresse de la pharmacie"},
        {"avk/00_adhesion", "Adresse_3", "Code postal et ville de la pharmacie"},
        {"aod/00_adhesion", "Adresse_2", "Adresse de la pharmacie"},
        {"aod/00_adhesion", "Adresse_3", "Code postal et ville de la pharmacie"},
        {"asthme/00_adhesion", "Adresse_2", "Adresse de la pharmacie"},
        {"asthme/00_adhesion", "Adresse_3", "Code postal et ville de la pharmacie"},
    };
    const AmeliFiches fiches(fixtures::shipped_ameli(), compiled_step_modules());
    for (const Expected& row : table) {
        const std::string label = std::string(row.fiche) + " / " + row.field;
        QPDF doc;
        doc.processFile(fiches.chemin_fiche(row.fiche).string().c_str());
        // Tells a field that is absent from the pages from one that is badly labelled: without it
        // a misspelt name in the table would pass. A field with several widgets must be labelled
        // at each of them.
        bool found = false;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
            const PageLayout layout = layout_of(page.getObjectHandle());
            for (const auto& [name, rect] : layout.widgets) {
                if (name != row.field) {
                    continue;
                }
                found = true;
                EXPECT_TRUE(std::any_of(
                    layout.labels.begin(), layout.labels.end(),
                    [&](const auto& drawn) { return drawn.text == row.label && above_or_beside(drawn.box(), rect); }))
                    << label << " is not labelled \"" << row.label << "\"";
            }
        }
        EXPECT_TRUE(found) << label << " on no page";
    }
}

// The names a reader can see on the form, as opposed to those that exist only in its field tree;
// the last test uses it to decide whether a value the writer left out matters.
std::set<std::string> fields_on_pages(const fs::path& pdf)
{
    QPDF doc;
    doc.processFile(pdf.string().c_str());
    std::set<std::string> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
        for (const auto& [name, rect] : layout_of(page.getObjectHandle()).widgets) {
            out.insert(name);
        }
    }
    return out;
}

// A text of `length` characters at most in ordinary French words, cut as the steps cut their zones.
std::string longest_text(int length)
{
    std::string text;
    // size() counts bytes while the cut counts characters. The characters of the sentence take at
    // most two bytes in UTF-8, so twice the length in bytes is always enough: for 82, at least 184
    // bytes hold at least 92 characters.
    while (text.size() < static_cast<std::size_t>(length) * 2 + 20) {
        text += "Le patient connaît les signes de surdosage et présente toujours sa carte aux soignants qu'il "
                "consulte, rappel fait au comptoir. ";
    }
    return util::court(text, length);
}

// The zones whose text the steps compose and cut, with their cut: the longest text each receives. A zone that
// prints a free input is sized by the input's own bound (`free_input_bound`).
struct Bounded {
    const char* fiche;
    int limit;
    // Names compared exactly: the curly apostrophe in one name of avk/04_effets and the trailing
    // blank in one of asthme/06_facteurs are part of them.
    std::vector<const char*> fields;
};

// Written by hand and not derived from the steps, so a change of a cut in a step has to be carried
// over here. A field belongs in one row only: the lookup stops at the first match, and the last
// test compares the sum of the fields with the zones it found.
const std::vector<Bounded>& BOUNDED()
{
    static const std::vector<Bounded> table {
        {"avk/01_evaluation", 240, {"Patient vit son traitement 1"}},
        {"avk/01_evaluation",
         400,
         {"Habitudes de vie 1", "Identification difficultés 3", "Vérification contre-indications 2",
          "Bilan entretien 2", "Remarques/Questions patient 2"}},
        {"avk/01_evaluation", 600, {"quoi faire en cas d'oubli"}},
        {"avk/02_surveillance", 300, {"Appréciation", "Synthèse"}},
        {"avk/02_surveillance", 400, {"Remarques"}},
        {"avk/02_surveillance", 140, {"Sujet de l'échange"}},
        {"avk/03_observance", 300, {"Appréciation", "Synthèse"}},
        {"avk/03_observance", 400, {"Remarques"}},
        {"avk/03_observance", 140, {"Sujet de l'échange"}},
        {"avk/04_effets", 230, {"SI oui, lesquels signes 2"}},
        {"avk/04_effets", 900, {"Remarques/Questions patien 2"}},
        {"avk/04_effets", 420, {"Synthèse de l\u2019entretien et duré 2"}},
        {"avk/04_effets", 460, {"Appréciation sur le niveau de connaissance du patient 2"}},
        {"avk/04_effets", 200, {"Sujet de l'echange 2"}},
        // A fixed sentence, written whole.
        {"avk/04_effets", 82, {"interactions medicamenteuses 2"}},
        {"avk/05_vie_quotidienne", 900, {"Remarques"}},
        {"avk/05_vie_quotidienne", 420, {"synthèse"}},
        {"avk/05_vie_quotidienne", 460, {"Appréciation"}},
        {"avk/05_vie_quotidienne", 200, {"echange"}},
        {"avk/06_conclusion", 230, {"Tx effets 2", "Tx vie 2", "Tx fin 2"}},
        {"avk/06_conclusion", 460, {"Synthèse entretien effet 2", "Synthèse entretien vie 2"}},
        {"avk/06_conclusion", 520, {"Appréciation connaissance effet 2", "Appréciation connaissance vie 2"}},
        {"aod/01_evaluation",
         300,
         {"Vérification contre-indications", "Habitudes de vie", "Identification difficultés", "Doc patient"}},
        {"aod/01_evaluation", 250, {"Autres compléments alimentaires"}},
        {"aod/01_evaluation", 170, {"Patient vit son traitement"}},
        {"aod/01_evaluation", 330, {"Bilan entretien", "Remarques/Questions patient"}},
        {"aod/02_observance", 300, {"Tx Conscience observance", "Appreciation des connaissances"}},
        {"aod/02_observance", 480, {"Remarques/Questions patient"}},
        {"aod/02_observance", 260, {"Synthese entretien"}},
        {"aod/02_observance", 230, {"Sujet de l'echange", "Sujet de l'echange 2"}},
        {"aod/03_surveillance", 300, {"Appréciation sur le niveau", "SUJET DE L'ECHANGE"}},
        {"aod/03_surveillance", 260, {"Synthèse de l'entretien"}},
        {"aod/03_surveillance", 480, {"Remarques/Questions patient"}},
        {"aod/04_effets", 240, {"interactions medicamenteuses"}},
        {"aod/04_effets",
         320,
         {"Remarques/Questions patien", "Synthèse de l'entretien et duré",
          "Appréciation sur le niveau de connaissance du patient"}},
        {"aod/04_effets", 200, {"Sujet de l'echange"}},
        {"aod/05_vie_quotidienne",
         320,
         {"Remarques/Questions patient", "Synthèse de l'entretien et durée",
          "Appréciation sur le niveau de connaissance du patient"}},
        {"aod/05_vie_quotidienne", 200, {"Sujet de l'echange"}},
        {"aod/06_conclusion", 240, {"Tx effets", "Tx vie", "Tx fin"}},
        {"aod/06_conclusion",
         320,
         {"Synthèse entretien effet", "Appréciation connaissance effet", "Synthèse entretien vie",
          "Appréciation connaissance vie"}},
        {"asthme/01_evaluation", 118, {"appréciation"}},
        {"asthme/01_evaluation", 150, {"synhèse"}},
        {"asthme/01_evaluation", 190, {"vivre son asthme", "Document", "Identification"}},
        {"asthme/01_evaluation", 330, {"Bilan", "Remarques"}},
        {"asthme/02_principes", 300, {"Synthèse de l'entretien", "Appréciation des connaissances"}},
        {"asthme/02_principes", 260, {"Conclusion"}},
        {"asthme/02_principes", 500, {"La raison de l'arrêt"}},
        {"asthme/02_principes", 150, {"Sujet de l'échange"}},
        {"asthme/03_inhalation", 300, {"Synthèse", "Appréciation"}},
        {"asthme/03_inhalation", 500, {"Remarques"}},
        {"asthme/03_inhalation", 150, {"Contact avec le médecin"}},
        {"asthme/05_observance", 300, {"Synthèse de l'entretien", "Appréciation"}},
        {"asthme/05_observance", 260, {"Conclusion"}},
        {"asthme/05_observance", 150, {"Sujet de l'échange"}},
        {"asthme/04_effets", 300, {"conseils", "lesquels"}},
        {"asthme/04_effets", 260, {"traitements", "Interagir", "échange"}},
        {"asthme/04_effets", 700, {"Conclusion", "entretien", "Appréciation"}},
        {"asthme/06_facteurs",
         700,
         {"Remarques/Questions du patient ", "Synthèse de l'entretien et durée", "Apréciation"}},
        {"asthme/06_facteurs", 260, {"Contact avec le médecin du patient"}},
        {"asthme/07_conclusion", 260, {"Tx effets 2", "Tx facteurs"}},
        {"asthme/07_conclusion",
         700,
         {"Synthèse entretien effet 2", "Appréciation connaissance effet 2", "Synthèse entretien facteurs",
          "Appréciation connaissance facteurs"}},
        {"anticancer/00_liaison", 70, {"006 Coordonnees officine"}},
        {"anticancer/00_liaison", 78, {"006 Coordonnes officine (2)", "007 Traitement prescrit 1"}},
        {"anticancer/00_liaison", 430, {"008 Echanges", "008 Point attention/alertes 1"}},
        {"anticancer/01_conclusion", 260, {"Champ de texte 1", "Champ de texte 2", "Champ de texte 3"}},
        {"anticancer/01_conclusion", 240, {"Champ de texte 4", "Champ de texte 5", "Champ de texte 6"}},
    };
    return table;
}

// Gives nothing for a zone outside the table, which the caller takes as no composed text there,
// not as a limit of zero.
std::optional<int> limit_of(const FormId& fiche, const std::string& champ)
{
    for (const Bounded& row : BOUNDED()) {
        if (fiche == row.fiche && std::find(row.fields.begin(), row.fields.end(), champ) != row.fields.end()) {
            return row.limit;
        }
    }
    return std::nullopt;
}

// The free inputs of the compiled steps, each with the bound its panel input enforces.
const std::vector<FreeInput>& FREE_INPUTS()
{
    // Built on first use and kept for the rest of the run, since it is searched once per field of
    // every form.
    static const std::vector<FreeInput> inputs = free_inputs(compiled_step_modules());
    return inputs;
}

// The most characters a free input writes into that zone, when one does.
std::optional<int> free_input_bound(const FormId& fiche, const std::string& champ)
{
    std::optional<int> out;
    for (const FreeInput& input : FREE_INPUTS()) {
        // Names are compared in their normalised form, because a module may write a field's name
        // with other case, accents or blanks than the form does.
        if (input.fiche == fiche && cle_nom_lisible(input.champ) == cle_nom_lisible(champ)) {
            // Several inputs may write into one zone, and the longest decides: bounds of 120 then
            // 300 give 300. With no matching input the result stays empty, distinct from a bound
            // of 0.
            out = std::max(out.value_or(0), input.longueur_max);
        }
    }
    return out;
}

// The complements every compiled step asks typed, none known beforehand.
std::vector<ComplementNeed> complement_needs(const AmeliFiches& fiches)
{
    std::vector<ComplementNeed> out;
    const StepModuleTable modules = compiled_step_modules();
    for (const std::string& nom : modules.noms()) {
        // The names come from the same table, so the lookup is dereferenced without a test; the
        // module is created just to build its step.
        for (ComplementNeed& need :
             complements_a_saisir(fiches, (*modules.trouver(nom))()->construire_etape(), "", {})) {
            out.push_back(std::move(need));
        }
    }
    return out;
}

// The most characters a typed complement writes into a zone, when one feeds it.
std::optional<int> complement_bound(const std::vector<ComplementNeed>& needs, const FormId& fiche,
                                    const std::string& champ)
{
    std::optional<int> out;
    for (const ComplementNeed& need : needs) {
        for (const auto& [form, name] : need.cibles) {
            // One complement may feed several zones, each listed as a form and a field. Unlike for
            // the free inputs, the field name is compared as it stands.
            if (form == fiche && name == champ) {
                out = std::max(out.value_or(0), need.longueur_max);
            }
        }
    }
    return out;
}

// Checks what the drawing test below relies on: an input or complement without a bound would have
// no longest text to try, and an input whose zone is not found would have its bound applied
// nowhere.
TEST(StandInLayout, EveryFreeInputHasABoundAndAZoneOnItsForm)
{
    const AmeliFiches fiches(fixtures::shipped_ameli(), compiled_step_modules());
    ASSERT_GE(FREE_INPUTS().size(), 12u);
    for (const FreeInput& input : FREE_INPUTS()) {
        const std::string label = input.module + " / " + input.cle;
        EXPECT_GT(input.longueur_max, 0) << label << " takes any length";
        const std::vector<CatalogueField>& fields = fiches.champs(input.fiche);
        EXPECT_TRUE(std::any_of(fields.begin(), fields.end(),
                                [&](const CatalogueField& field) {
                                    // A field with states is a box to tick and cannot receive
                                    // typed text, so a match by name alone is not enough.
                                    return cle_nom_lisible(*field.champ) == cle_nom_lisible(input.champ)
                                        && (!field.etats || field.etats->empty());
                                }))
            << label << ": no text zone " << input.champ << " on " << input.fiche;
    }
    const std::vector<ComplementNeed> needs = complement_needs(fiches);
    ASSERT_FALSE(needs.empty());
    for (const ComplementNeed& need : needs) {
        EXPECT_GT(need.longueur_max, 0) << "the complement " << need.cle << " takes any length";
    }
}

// What every other field receives: a name, a date or a count the program writes, never longer than this.
const std::string SHORT_VALUE = "3 place du Marché, 12345 Exempleville-sur";

// Cuts at blanks and line breaks so that two texts can be compared whatever the place of their
// line breaks; runs of separators give no empty word.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::string word;
    // The added blank closes the last word, which would otherwise never be pushed.
    for (const char c : text + " ") {
        if (c == ' ' || c == '\n') {
            if (!word.empty()) {
                out.push_back(word);
            }
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    return out;
}

// Fills each form of the catalogue with the longest text of each zone through the real writer,
// reopens the result and reads the appearance of each text field: size, position and words. A
// change to a limit, a box or the text layout can make it fail.
TEST(StandInLayout, EveryTextFieldDrawsItsLongestTextWholeInsideItsBox)
{
    const AmeliFiches fiches(fixtures::shipped_ameli(), compiled_step_modules());
    const std::vector<ComplementNeed> needs = complement_needs(fiches);
    // Read directly from the file so that its top-level keys give the list of forms to go through.
    const nlohmann::json catalogue
        = nlohmann::json::parse(std::ifstream(fixtures::shipped_ameli() / "questionnaires.json"));
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    std::size_t checked = 0;
    std::size_t bounded_found = 0;
    for (const auto& [fiche, entries] : catalogue.items()) {
        // The same texts under two keys: `values` uses the catalogue's names for the writer,
        // `filled` the normalised key with which the widgets are looked up once the form is
        // written.
        std::map<std::string, std::string> filled;
        FormValues values = FormValues::object();
        for (const nlohmann::json& entry : entries) {
            // Entries with states are boxes; they take a state and not a text, so they are left
            // out of the values.
            if (entry.contains("etats") && !entry.at("etats").empty()) {
                continue;
            }
            const std::string champ = entry.at("champ").get<std::string>();
            const std::optional<int> composed = limit_of(fiche, champ);
            std::optional<int> limit = composed;
            // A zone may receive a composed text, a free input and a complement, so the greatest
            // bound counts: a cut of 300 beside an input of 500 gives 500. With none of them the
            // limit stays empty and the short value is used.
            for (const std::optional<int> typed :
                 {free_input_bound(fiche, champ), complement_bound(needs, fiche, champ)}) {
                if (typed) {
                    limit = std::max(limit.value_or(0), *typed);
                }
            }
            const std::string text = limit ? longest_text(*limit) : SHORT_VALUE;
            // Counts the zones of the table alone, not those bounded by a typed text, to be
            // comparable with the table's own total at the end.
            bounded_found += composed ? 1 : 0;
            values[champ] = text;
            filled[_cle(champ)] = text;
        }
        std::string file_name = fiche;
        // The identifier holds a slash, which would name a subfolder that does not exist:
        // "avk/01_evaluation" is written as avk-01_evaluation.pdf.
        std::replace(file_name.begin(), file_name.end(), '/', '-');
        const fs::path destination = fs::path(out.path().toStdString()) / (file_name + ".pdf");
        const RemplirResult result = remplir(fiches.chemin_fiche(fiche), destination, values, fiches.decalages(fiche));
        // Only a field that no page shows is out of the writer's reach.
        const std::set<std::string> shown_on_pages = fields_on_pages(fiches.chemin_fiche(fiche));
        for (const std::string& ignored : result.ignores) {
            EXPECT_FALSE(shown_on_pages.contains(ignored)) << fiche << " / " << ignored << " not written";
        }
        QPDF doc;
        doc.processFile(destination.string().c_str());
        for (QPDFObjectHandle widget : _widgets(doc)) {
            // A field may have several widgets under one name; each is looked up and checked on
            // its own box.
            const auto it = filled.find(_cle(_nom_complet(widget)));
            if (it == filled.end() || _type_champ(widget) != "/Tx") {
                continue;
            }
            const std::string label = fiche + " / " + _nom_complet(widget);
            QPDFObjectHandle appearance = widget.getKey("/AP").getKey("/N");
            // Stops here with the field's name if the writer left no appearance, since the reading
            // below needs a stream.
            ASSERT_TRUE(appearance.isStream()) << label;
            const Box rect = fixtures::rect_of(widget);
            // The appearance is drawn from the box's own corner, not the page's, so the rectangle
            // is moved to the origin: x 100 to 300 and y 50 to 70 becomes 0 0 200 20.
            const Box own {0, 0, rect.x1 - rect.x0, rect.y1 - rect.y0};
            const fixtures::Drawing drawing = fixtures::read_drawing(appearance);
            std::string drawn;
            for (const fixtures::DrawnText& line : drawing.texts) {
                EXPECT_GE(line.size, SMALLEST_SIZE) << label;
                EXPECT_TRUE(fixtures::inside(line.box(), own))
                    << label << ": \"" << line.text << "\" at " << shown(line.box()) << " outside " << shown(own);
                // The blank keeps the last word of a line apart from the first word of the next.
                drawn += line.text + " ";
            }
            // Compares the words in order: a text cut short, a word split over two lines, repeated
            // or moved makes it fail, while the choice of line breaks does not.
            EXPECT_EQ(words(drawn), words(it->second)) << label;
            ++checked;
        }
    }
    // Every zone of the table is on its form, and the forms were filled and read.
    std::size_t bounded = 0;
    for (const Bounded& row : BOUNDED()) {
        bounded += row.fields.size();
    }
    // Equality catches a row whose form or field name is misspelt, listed twice, or described as a
    // box in the catalogue: it counts in the table's total but not among the zones found.
    EXPECT_EQ(bounded_found, bounded);
    // Strictly more, because the fields with short values are checked as well; a loop that skipped
    // most widgets would otherwise go unnoticed.
    EXPECT_GT(checked, bounded);
}

} // namespace stand_in_layout_test
} // namespace velmora::ameli
