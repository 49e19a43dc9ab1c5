// What the pharmacist reads beside each ticked box of the written stand-ins: every step played with every toggle
// answered OUI and every list typed, with every toggle answered NON and with none answered (no list typed in
// either), every form written, and the caption that
// poppler's pdftotext finds just right of each ticked box (its widget rectangle) read as the answer the step
// recorded: A or OUI for a yes, NA or NON for a no and for an unanswered question, whatever the box's export
// value and wherever the catalogue lists it. The conclusions forms' lines of earlier interviews that the
// health-data record does not feed are left empty by every step, so they are never ticked here.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ameli/ameli_pdf.h"
#include "ameli/fiches_catalogue.h"
#include "ameli/fiches_production.h"
#include "ameli/step_module.h"
#include "ameli_fixtures.h"
#include "drawn_content.h"
#include "step_production.h"
#include "support/program_run.h"

namespace velmora::ameli {
namespace stand_ins_boxes_test {

namespace fs = std::filesystem;
using fixtures::Box;

enum class Play { oui, non, sans_reponse };

const char* play_name(Play play)
{
    switch (play) {
    case Play::oui:
        return "every toggle OUI, every list typed";
    case Play::non:
        return "every toggle NON";
    case Play::sans_reponse:
        return "no toggle answered";
    }
    return "";
}

struct Word {
    Box box; // in PDF user space, from the page's foot
    std::string text;
};

// The words of every page as "pdftotext -bbox" places them, each page's boxes turned to PDF user space.
std::optional<std::vector<std::vector<Word>>> words_of(const fs::path& pdf, const fs::path& work_dir)
{
    const fs::path out = work_dir / "bbox.html";
    testing::ProgramRun read(
        {.program = "pdftotext", .arguments = {"-bbox", "-enc", "UTF-8", pdf.string(), out.string()}});
    read.close_stdin();
    if (read.wait_for_exit(std::chrono::seconds(60)) != testing::exited_with(0)) {
        return std::nullopt;
    }
    std::ifstream file(out, std::ios::binary);
    std::ostringstream html;
    html << file.rdbuf();
    const QString text = QString::fromStdString(html.str());
    static const QRegularExpression page_re(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    static const QRegularExpression word_re(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<std::vector<Word>> pages;
    double height = 0;
    qsizetype from = 0;
    while (true) {
        const QRegularExpressionMatch page = page_re.match(text, from);
        const qsizetype end = page.hasMatch() ? page.capturedStart() : text.size();
        for (auto it = word_re.globalMatch(text.mid(from, end - from)); it.hasNext() && !pages.empty();) {
            const QRegularExpressionMatch w = it.next();
            pages.back().push_back({{w.captured(1).toDouble(), height - w.captured(4).toDouble(),
                                     w.captured(3).toDouble(), height - w.captured(2).toDouble()},
                                    w.captured(5).toStdString()});
        }
        if (!page.hasMatch()) {
            break;
        }
        height = page.captured(2).toDouble();
        pages.emplace_back();
        from = page.capturedEnd();
    }
    return pages;
}

// One radio group of a written form: where each box stands and which one is ticked.
struct Group {
    std::size_t page = 0;
    std::string question; // the catalogue's printed label
    std::optional<Box> ticked;
    std::size_t ticks = 0;
};

std::map<std::string, Group> radio_groups(const fs::path& pdf, const std::map<std::string, std::string>& questions)
{
    QPDF doc;
    doc.processFile(pdf.string().c_str());
    std::map<std::string, Group> out;
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
    for (std::size_t p = 0; p < pages.size(); ++p) {
        QPDFObjectHandle page = pages[p].getObjectHandle();
        QPDFObjectHandle annots = page.getKey("/Annots");
        for (QPDFObjectHandle annot : annots.isArray() ? annots.getArrayAsVector() : std::vector<QPDFObjectHandle> {}) {
            QPDFObjectHandle parent = annot.getKey("/Parent");
            const bool radio = parent.isDictionary() && parent.getKey("/Ff").isInteger()
                && (parent.getKey("/Ff").getIntValue() & 32768) != 0;
            if (!radio) {
                continue;
            }
            const std::string name = _nom_complet(annot);
            Group& group = out[name];
            group.page = p;
            const auto question = questions.find(name);
            group.question = question == questions.end() ? name : question->second;
            QPDFObjectHandle state = annot.getKey("/AS");
            if (state.isName() && state.getName() != "/Off") {
                group.ticked = fixtures::rect_of(annot);
                ++group.ticks;
            }
        }
    }
    return out;
}

// The word that starts just right of a box, within its height.
std::string caption_beside(const Box& box, const std::vector<Word>& words)
{
    for (const Word& word : words) {
        if (word.box.x0 >= box.x1 && word.box.x0 <= box.x1 + 6 && word.box.y1 > box.y0 && word.box.y0 < box.y1) {
            return word.text;
        }
    }
    return {};
}

// What a box ticked under `play` must read: the answer recorded, in the form's words. The Girerd total is the
// verdict of six OUI (no observance) or six NON (good observance).
std::set<std::string> expected_captions(Play play, const std::string& question)
{
    if (question.starts_with("Total réponses")) {
        return {play == Play::oui ? "Non" : "Bonne"};
    }
    if (play == Play::oui) {
        return {"A", "OUI", "Oui"};
    }
    return {"NA", "NON", "Non"};
}

StepFormData played(const StepSpec& step, Play play)
{
    StepFormData data = fixtures::full_context();
    std::map<QuestionKey, std::optional<bool>> given;
    std::map<QuestionKey, std::string> typed;
    for (std::size_t g = 0; g < step._ouinon.size(); ++g) {
        Checklist list {.title = step.groups[g].title, .labels = step.groups[g].labels};
        for (const StepItemRef& item : step._ouinon[g]) {
            list.coches.push_back(play == Play::oui);
            if (!item->ouvert) {
                given[item->cle] = play == Play::sans_reponse ? std::nullopt : std::optional(play == Play::oui);
            } else if (play == Play::oui) {
                typed[item->cle] = "Kardegic 75";
            }
        }
        data.checklists.push_back(std::move(list));
    }
    data._ouinon = given;
    data._ouverts = typed;
    const std::optional<bool> girerd = play == Play::sans_reponse ? std::nullopt : std::optional(play == Play::oui);
    data.scored = std::vector<std::optional<bool>>(6, girerd);
    // The earlier interviews' columns of the anticancer conclusions, as the health-data record gives them.
    if (play != Play::sans_reponse) {
        const char* answer = play == Play::oui ? "oui" : "non";
        data._conclusions_cycle = nlohmann::json::array();
        for (const char* etape : {"1", "2"}) {
            data._conclusions_cycle->push_back(
                {{"etape", etape}, {"accompagnant", answer}, {"orientation", answer}, {"contact", answer}});
        }
    }
    return data;
}

TEST(StandInsBoxes, TheCaptionBesideEveryTickedBoxReadsTheAnswerRecorded)
{
    const AmeliFiches fiches(fixtures::shipped_ameli(), compiled_step_modules());
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    std::map<std::string, std::size_t> checked; // "form / field" to the plays that ticked it
    for (const char* cle : {"avk", "aod", "asthme", "anticancer"}) {
        for (int num = 1; num <= 3; ++num) {
            const std::optional<StepSpec> step = fiches.etape(cle, num);
            ASSERT_TRUE(step) << cle << " " << num;
            for (const Play play : {Play::oui, Play::non, Play::sans_reponse}) {
                const fs::path out = root / (std::string(cle) + std::to_string(num)) / play_name(play);
                const auto cleaner = [](const std::optional<std::string>& name) { return name.value_or("anonyme"); };
                const std::vector<fs::path> paths
                    = produire(fiches, played(*step, play), out, cle, num, *step, cleaner);
                ASSERT_EQ(paths.size(), step->_ameli.size()) << cle << " " << num;
                for (std::size_t f = 0; f < paths.size(); ++f) {
                    const FormId fiche = *step->_ameli[f].fiche;
                    std::map<std::string, std::string> questions;
                    for (const CatalogueField& field : fiches.champs(fiche)) {
                        questions[*field.champ] = field.question.value_or(*field.champ);
                    }
                    const std::optional<std::vector<std::vector<Word>>> words = words_of(paths[f], root);
                    ASSERT_TRUE(words) << "pdftotext could not read " << fiche;
                    for (const auto& [name, group] : radio_groups(paths[f], questions)) {
                        const std::string where = std::string(cle) + " " + std::to_string(num) + ", " + play_name(play)
                            + ": " + fiche + " / " + name;
                        ASSERT_LE(group.ticks, 1u) << where;
                        if (!group.ticked) {
                            continue;
                        }
                        ASSERT_LT(group.page, words->size()) << where;
                        const std::string caption = caption_beside(*group.ticked, (*words)[group.page]);
                        EXPECT_TRUE(expected_captions(play, group.question).contains(caption))
                            << where << ": the ticked box reads \"" << caption << "\"";
                        ++checked[fiche + " / " + name];
                    }
                }
            }
        }
    }
    // The row the pharmacist saw ticked under "A" for a NON, in each of the three plays.
    EXPECT_EQ(checked["aod/01_evaluation / traitement présente des risques"], 3u);
    EXPECT_EQ(checked["aod/04_effets / citer des  contres indiqués"], 3u);
    EXPECT_EQ(checked["aod/04_effets / ressenti des signes"], 3u);
    EXPECT_EQ(checked["anticancer/01_conclusion / Prevoir présence entretien initial"], 2u);
    EXPECT_GT(checked.size(), 150u);
}

} // namespace stand_ins_boxes_test
} // namespace velmora::ameli
