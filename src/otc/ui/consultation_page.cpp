/*
 * Builds the frame of the consultation page and runs its background work. The constructor stacks
 * the three screens under the step bar, which follows the stack's current index through
 * currentChanged. activer() starts the catalogue load through _lancer_tache; the worker calls its
 * source and passes the answer to _livrer, which queues it so that _sur_catalogue runs on the GUI
 * thread. Code outside the GUI thread must reach the page only by that route. codes_retenus()
 * reads the blocks of the current sheet, which nouvelle_consultation() empties.
 */
#include "otc/ui/consultation_page.h"

#include <array>
#include <utility>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/exception_barrier.h"
#include "core/gui_handoff.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/threads.h"
#include "otc/ui/bloc_produit.h"
#include "otc/ui/motif_screen.h"
#include "otc/ui/page_blocks.h"
#include "ui/shell/plain_label.h"

namespace velmora::otc {

namespace consultation_page_detail {

using Json = nlohmann::ordered_json;

// Gives a local failure the same shape as a source's failure map, so that _sur_catalogue handles
// both by one path.
Json echec(const char* message)
{
    Json reponse = Json::object();
    reponse["status"] = "error";
    reponse["message"] = message;
    return reponse;
}

} // namespace consultation_page_detail

namespace cpd = consultation_page_detail;

// A missing scale becomes the identity and a missing print check answers false, so _s is called
// without a test. _lancer and _fabrique_pouces may stay empty and are tested where they are used.
ConsultationOtcPage::ConsultationOtcPage(ChargerCatalogue charger_catalogue, DemanderFiche demander_fiche,
                                         ConsultationOtcOptions options, QWidget* parent)
    : QWidget(parent)
    , ouvrir_trod(std::move(options.ouvrir_trod))
    , _charger(std::move(charger_catalogue))
    , _demander(std::move(demander_fiche))
    , _verifier_stock(std::move(options.verifier_stock))
    , _pal(palette_page(options.palette))
    , _s(options.scale ? std::move(options.scale) : Scale([](int taille) { return taille; }))
    , _print_available(options.print_available ? std::move(options.print_available)
                                               : std::function<bool()>([] { return false; }))
    , _fabrique_pouces(std::move(options.fabrique_pouces))
    , _lancer(std::move(options.lancer))
    , _style_cases(std::move(options.style_cases))
{
    setObjectName(QStringLiteral("ConsultationOtc"));
    setStyleSheet(QStringLiteral("#ConsultationOtc, #FondConsultation{background:") + QString::fromLatin1(FOND)
                  + QStringLiteral(";}"));

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    racine->addWidget(_barre_etapes());
    _pile = new QStackedWidget(this);
    // Connected before the first page goes in, because adding a page to an empty stack already
    // emits currentChanged(0).
    connect(_pile, &QStackedWidget::currentChanged, this, [this](int index) { _maj_etapes(index); });
    racine->addWidget(_pile, 1);

    // The order of insertion sets the indices and must match ECRAN_MOTIF, ECRAN_QUESTIONS and
    // ECRAN_FICHE. The two empty widgets hold places 1 and 2 until a real page is built.
    _pile->addWidget(_page_motif());
    _page_questions = new QWidget;
    _pile->addWidget(_page_questions);
    _page_fiche = new QWidget;
    _pile->addWidget(_page_fiche);
    _maj_etapes(ECRAN_MOTIF);
}

int ConsultationOtcPage::ecran() const
{
    return _pile->currentIndex();
}

QWidget* ConsultationOtcPage::_barre_etapes()
{
    auto* barre = new QWidget;
    barre->setObjectName(QStringLiteral("FondConsultation"));
    auto* rangee = new QHBoxLayout(barre);
    rangee->setContentsMargins(_s(12), _s(6), _s(12), _s(2));
    rangee->setSpacing(_s(4));
    // A label's position in _etapes is its screen's stack index; _maj_etapes relies on this.
    _etapes.clear();
    for (const char* texte : {"1 Motif", "2 Questions", "3 Fiche"}) {
        auto* etape = new QLabel(QString::fromUtf8(texte));
        etape->setTextFormat(Qt::PlainText);
        etape->setAlignment(Qt::AlignCenter);
        _etapes.push_back(etape);
        rangee->addWidget(etape, 1);
    }
    return barre;
}

// Restyles every label, so the step just left loses its mark. With index 1, "2 Questions" gets
// weight 700 and the accent underline, the other two weight 500 and the grey one.
void ConsultationOtcPage::_maj_etapes(int index)
{
    for (std::size_t i = 0; i < _etapes.size(); ++i) {
        const bool courante = static_cast<int>(i) == index;
        _etapes[i]->setStyleSheet(
            QStringLiteral("QLabel{color:") + (courante ? _pal.accent2 : _pal.muted) + QStringLiteral(";font-size:")
            + QString::number(_s(11)) + QStringLiteral("px;font-weight:") + (courante ? "700" : "500")
            + QStringLiteral(";background:transparent;border-bottom:") + QString::number(_s(2))
            + QStringLiteral("px solid ") + (courante ? _pal.accent : QStringLiteral("#d3dbdf"))
            + QStringLiteral(";padding-bottom:") + QString::number(_s(3)) + QStringLiteral("px;}"));
    }
}

QWidget* ConsultationOtcPage::_remplacer_page(int index, QWidget* ancienne, QWidget* nouvelle)
{
    // Inserting first pushes the old page one place on, and removing it brings the later pages
    // back. At index 1, [motif, old, sheet] becomes [motif, new, old, sheet], then [motif, new,
    // sheet].
    _pile->insertWidget(index, nouvelle);
    if (ancienne != nullptr) {
        _pile->removeWidget(ancienne);
        // removeWidget does not delete. The deferred deletion lets a handler of a button on the
        // old page finish before that button goes.
        ancienne->deleteLater();
    }
    return nouvelle;
}

void ConsultationOtcPage::_livrer(QPointer<ConsultationOtcPage> page, std::function<void(ConsultationOtcPage&)> action)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    // Posted to the application and not to the page, which may be gone already. The pointer is
    // tested inside the queued call, on the thread that destroys widgets, so the page cannot
    // vanish between the test and the action.
    core::post_to_gui(application, [page = std::move(page), action = std::move(action)] {
        if (page != nullptr) {
            executer_garde("réception", [&page, &action] { action(*page); });
        }
    });
}

void ConsultationOtcPage::_lancer_tache(const char* nom, std::function<void()> tache)
{
    // A launcher given by the host replaces the detached thread entirely.
    if (_lancer) {
        _lancer(nom, std::move(tache));
        return;
    }
    core::run_detached(nom, std::move(tache), {.logger = core::logger(LOGGER_CONSULTATION)});
}

void ConsultationOtcPage::activer()
{
    // A null catalogue means none is loaded yet, and _chargement blocks a second load while one is
    // running. Either way the focus step below still runs.
    if (_catalogue.is_null() && !_chargement) {
        _chargement = true;
        ui::show_card_value(*_etat_motif, QString::fromUtf8(TEXTE_CHARGEMENT_MOTIFS), ui::CARD_SENTENCE_MAX_BYTES);
        QPointer<ConsultationOtcPage> page(this);
        // The worker gets its own copy of the source, so it never reads a member of the page.
        ChargerCatalogue source = _charger;
        const bool lance = executer_garde("catalogue", [&] {
            _lancer_tache("consultation-catalogue", [page = std::move(page), source]() mutable {
                nlohmann::ordered_json res;
                // A source that throws is turned into an error answer, so the page still hears
                // back instead of waiting on the loading text.
                try {
                    res = source();
                } catch (...) {
                    core::logger(LOGGER_CONSULTATION)
                        ->debug("[CONSULTATION] catalogue : {}",
                                core::capped_for_log(core::exception_text(std::current_exception())));
                    res = cpd::echec("Service indisponible.");
                }
                _livrer(std::move(page),
                        [res = std::move(res)](ConsultationOtcPage& cible) { cible._sur_catalogue(res); });
            });
        });
        // When the launch itself fails no worker will answer, so the failure is delivered here
        // directly, already on the GUI thread.
        if (!lance) {
            _sur_catalogue(cpd::echec("Service indisponible."));
        }
    }
    if (_pile->currentIndex() == ECRAN_MOTIF) {
        _recherche->setFocus();
    }
}

// The old questions and sheet pages stay in the stack, merely not shown. Clearing _blocs is what
// keeps their products out of codes_retenus().
void ConsultationOtcPage::nouvelle_consultation()
{
    _entree = nullptr;
    _profil = OtcProfile::object();
    _reponses = OtcAnswers::object();
    _fiche = nullptr;
    _blocs.clear();
    _recherche->clear();
    _pile->setCurrentIndex(ECRAN_MOTIF);
    _recherche->setFocus();
}

std::vector<nlohmann::ordered_json> ConsultationOtcPage::codes_retenus() const
{
    std::vector<nlohmann::ordered_json> codes;
    for (const QPointer<BlocProduit>& bloc : _blocs) {
        // A block destroyed with its page reads as null and is skipped. With three blocks, one
        // destroyed and one not retained, a single code comes back.
        if (bloc != nullptr && bloc->retenu()) {
            codes.push_back(bloc->code());
        }
    }
    return codes;
}

} // namespace velmora::otc
